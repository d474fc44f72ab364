// Test controls of the support library. Products never call these; tests and the host
// program's test modes do, to make failures and thread counts repeatable.
#pragma once

#include "plugin.h"

// The n-th allocation from now (n >= 1) fails once; 0 disarms.
PLUGIN_API void PITestingFailAllocation(int32_t n);
// Allocations made since the process started (NewPtr, NewPtrClear, NewHandle).
PLUGIN_API int32_t PITestingAllocationCount();
// Blocks and handles allocated and not yet disposed: exact, whatever the C library keeps.
PLUGIN_API int32_t PITestingLiveBlocks();
// Number of threads of pools created from now on; 0 restores the machine's count.
PLUGIN_API void PITestingSetThreadCount(int32_t count);
