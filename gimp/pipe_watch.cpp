// A poll of the pipe that returns at once.
#include "gimp/pipe_watch.h"

#include <poll.h>

bool PipeHasInput(int descriptor)
{
    if (descriptor < 0)
        return false;
    pollfd pipe{descriptor, POLLIN, 0};
    return poll(&pipe, 1, 0) > 0;
}
