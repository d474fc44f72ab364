// The memory one image may take: the free address space of this 32-bit process, and no more
// than the machine's physical memory.
#include <windows.h>

#include "app/image_files/image/image_limits.h"

uint64_t MemoryLimitBytes()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return UINT64_MAX;
    return status.ullAvailVirtual < status.ullTotalPhys ? status.ullAvailVirtual
                                                        : status.ullTotalPhys;
}
