// The process's one pool of encoding threads, sized once from the machine or the setting.
#include "app/image_files/encoding/encoder_pool.h"

int EncoderThreadCount()
{
    static const int count = ConfiguredThreadCount();
    return count;
}

WorkerPool& EncoderPool()
{
    static WorkerPool pool(EncoderThreadCount());
    return pool;
}
