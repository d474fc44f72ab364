// The Windows heap's own policy is kept: the Windows build is not where batches are tuned.
#include "app/cli/process_memory.h"

void KeepFreedMemoryForReuse() {}
