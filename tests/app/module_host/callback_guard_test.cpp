// The exception boundary of the host side: a callback that throws (an allocation failing in
// the descriptor reader, an abort or progress callback of the host) answers what its
// contract allows, the module ends the run as it would on an error, and the run reports a
// clear failure instead of a crash, with the picture left as it was.
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

#include "app/module_host/callback_guard.h"
#include "app/module_host/flare_descriptor.h"
#include "app/module_host/flare_renderer.h"

// The sanitizers keep operator new for themselves and pair every block with their own delete,
// so the failing allocation is tested in the plain builds only; GCC cannot tell that the
// replaced new and delete below pair malloc with free.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define REPLACES_OPERATOR_NEW
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#ifdef REPLACES_OPERATOR_NEW
namespace {

// Armed, the next allocation on this thread fails, as memory running out would.
thread_local bool failNextAllocation = false;

} // namespace

void* operator new(size_t size)
{
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size > 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
#endif

namespace {

uint8_t NeverAbort()
{
    return 0;
}

uint8_t AbortOutOfMemory()
{
    throw std::bad_alloc();
}

void NoProgress(int32_t, int32_t) {}

void ProgressGone(int32_t, int32_t)
{
    throw std::runtime_error("the progress bar is gone");
}

class CallbackGuardTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(renderer.Load(LENSFLARE_MODULE_PATH, error)) << error;
        picture.Allocate(64, 48, 3);
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = uint8_t(i % 199);
    }
    FlareRenderer renderer;
    FlareRequest request{0, 0.5, 0.5, 150};
    PixelBuffer picture;
};

#ifdef REPLACES_OPERATOR_NEW
TEST_F(CallbackGuardTest, AnAllocationFailingInTheDescriptorReaderEndsTheRunUntouched)
{
    LoadedModule module;
    std::string error;
    ASSERT_TRUE(LoadModule(LENSFLARE_MODULE_PATH, module, error)) << error;
    const PixelBuffer before = picture;
    {
        FilterHost host(module.entry);
        FilterRequest filter;
        filter.view = picture.View();
        filter.descriptor = std::make_shared<Descriptor>();
        SetFlareBrightness(*filter.descriptor, 150);
        filter.abort = NeverAbort;
        filter.progress = NoProgress;
        failNextAllocation = true; // the reader's first: opening the descriptor
        const FilterOutcome outcome = host.Run(filter);
        failNextAllocation = false;
        EXPECT_EQ(outcome.failure, "not enough memory in a host callback");
        EXPECT_EQ(outcome.recorded, nullptr);
        EXPECT_EQ(picture.pixels, before.pixels);
        // The failure was this run's: the next one draws.
        EXPECT_EQ(host.Run(filter).failure, "");
        EXPECT_NE(picture.pixels, before.pixels);
    }
    UnloadModule(module);
}
#endif

TEST_F(CallbackGuardTest, ThrowingHostCallbacksBecomeTheRunsError)
{
    struct Case {
        HostAbortProc abort;
        HostProgressProc progress;
        const char* error;
    };
    const Case cases[] = {
        {AbortOutOfMemory, NoProgress, "not enough memory in a host callback"},
        {NeverAbort, ProgressGone, "a host callback failed: the progress bar is gone"},
    };
    for (const Case& c : cases) {
        const RenderOutcome outcome = renderer.Render(picture.View(), request, c.abort, c.progress);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(outcome.cancelled) << c.error;
    }
}

int ThrowingCount(int)
{
    throw 42;
}

TEST(CallbackGuard, AnswersTheFallbackAndKeepsTheFirstFailure)
{
    auto* guarded = LENSFLARE_GUARDED(ThrowingCount, -108);
    EXPECT_FALSE(CallbackFailed());
    EXPECT_EQ(guarded(1), -108);
    EXPECT_TRUE(CallbackFailed());
    EXPECT_EQ(guarded(2), -108);
    EXPECT_EQ(TakeCallbackFailure(), "a host callback failed");
    EXPECT_FALSE(CallbackFailed());
    EXPECT_EQ(TakeCallbackFailure(), "");
}

} // namespace
