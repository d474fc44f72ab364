// Memory blocks and handles, with a test control that fails a chosen allocation.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "plugin_testing.h"

namespace {

std::atomic<int32_t> allocationCount{0};
std::atomic<int32_t> failAtCount{0}; // allocation number that fails; 0 = none
std::atomic<int32_t> liveBlocks{0};  // allocated and not yet disposed

template <typename Block> Block Counted(Block block)
{
    if (block != nullptr)
        liveBlocks.fetch_add(1);
    return block;
}

bool AllocationAllowed()
{
    const int32_t number = allocationCount.fetch_add(1) + 1;
    int32_t target = number;
    return !failAtCount.compare_exchange_strong(target, 0);
}

} // namespace

PLUGIN_API Ptr NewPtr(int32_t size)
{
    if (size < 0 || !AllocationAllowed())
        return nullptr;
    return Counted(std::malloc(size > 0 ? size_t(size) : 1));
}

PLUGIN_API Ptr NewPtrClear(int32_t size)
{
    if (size < 0 || !AllocationAllowed())
        return nullptr;
    return Counted(std::calloc(size > 0 ? size_t(size) : 1, 1));
}

PLUGIN_API void DisposePtr(Ptr block)
{
    if (block != nullptr)
        liveBlocks.fetch_sub(1);
    std::free(block);
}

// The master pointer and the block are one allocation: the block follows the pointer.
PLUGIN_API Handle NewHandle(int32_t size)
{
    if (size < 0 || !AllocationAllowed())
        return nullptr;
    constexpr size_t header = alignof(std::max_align_t);
    auto* memory = static_cast<uint8_t*>(std::calloc(header + size_t(size), 1));
    if (memory == nullptr)
        return nullptr;
    auto handle = reinterpret_cast<Handle>(memory);
    *handle = memory + header;
    return Counted(handle);
}

PLUGIN_API void DisposeHandle(Handle handle)
{
    if (handle != nullptr)
        liveBlocks.fetch_sub(1);
    std::free(handle);
}

PLUGIN_API void PITestingFailAllocation(int32_t n)
{
    failAtCount.store(n > 0 ? allocationCount.load() + n : 0);
}

PLUGIN_API int32_t PITestingAllocationCount()
{
    return allocationCount.load();
}

PLUGIN_API int32_t PITestingLiveBlocks()
{
    return liveBlocks.load();
}
