// The threads that PNG bands are compressed on, one pool for the whole process: files written
// at the same time share the cores instead of each starting threads of its own.
#pragma once

#include "app/image_files/encoding/worker_pool.h"

// ConfiguredThreadCount() threads, started on first use. [any thread]
WorkerPool& EncoderPool();
int EncoderThreadCount();
