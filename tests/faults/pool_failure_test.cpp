// A thread pool the support library cannot create (it returns none without memory): start
// fails with out of memory and leaves nothing allocated, nothing is drawn, and the instance
// renders once the pool can be made again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fault_run.h"

namespace {

bool refusePool = false;

} // namespace

// Stands in for the support library's PIThreadsInit in this program (the module's objects are
// linked into it), refusing while refusePool is set.
extern "C" PIThreadPool* PIThreadsInit(int32_t blockSize)
{
    using Init = PIThreadPool* (*)(int32_t);
    static const auto library = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "PIThreadsInit"));
    return refusePool ? nullptr : library(blockSize);
}

TEST(PoolFailure, StartReportsOutOfMemoryAndTheNextRunRenders)
{
    const FlareSettings settings;
    const std::vector<uint8_t> reference = ReferencePixels(60, 40, settings);
    AbortingHost host(60, 40);
    AbortAtPoll(0);
    refusePool = true;
    EXPECT_EQ(host.Run(settings), kResultOutOfMemory);
    refusePool = false;
    EXPECT_EQ(host.pixels, host.pattern);
    EXPECT_EQ(host.Globals()->threads, nullptr);
    EXPECT_EQ(host.Globals()->screenTable, nullptr);

    EXPECT_EQ(host.Run(settings), kResultNoError);
    EXPECT_EQ(host.pixels, reference);
}
