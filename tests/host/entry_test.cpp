// The calling contract: FlareGlobals in the data slot, the selector table, result codes and
// the Windows version flags.
#include <gtest/gtest.h>

#include "host/module_state.h"
#include "support/plugin_testing.h"
#include "test_host.h"

// Most tests here call the module through a fresh TestHost, so the data slot starts at 0 and the
// first call that can allocate the globals fills it. Later calls on that host find the same block
// through the slot, and the tests read it to see what a call left behind. The about test passes
// its own record and slot to the entry point, and the version test works directly on the shared
// gModule.
TEST(EntryPoint, UnknownSelectorsAreBadParameters)
{
    for (int16_t selector : {int16_t(6), int16_t(-1), int16_t(100)}) {
        TestHost host(10, 10);
        EXPECT_EQ(host.Call(selector), kResultBadParameters) << selector;
        ASSERT_NE(host.Globals(), nullptr);
        EXPECT_EQ(host.Globals()->hostBlock, &host.block);
        EXPECT_EQ(host.block.parameters, nullptr);
    }
}

TEST(EntryPoint, GlobalsAreRetriedAfterAFailedAllocation)
{
    TestHost host(10, 10);
    // Counting starts here, so the first allocation of the next call fails, which is the one for
    // the globals.
    PITestingFailAllocation(1);
    EXPECT_EQ(host.Call(kSelectorParameters), kResultOutOfMemory);
    EXPECT_EQ(host.dataSlot, 0);
    // The slot stayed 0, so this call allocates anew instead of using a block that was never made.
    EXPECT_EQ(host.Call(kSelectorParameters), kResultNoError);
    ASSERT_NE(host.Globals(), nullptr);
    EXPECT_EQ(host.Globals()->dialogPending, 1);
}

TEST(EntryPoint, GlobalsPersistAndTheResultResetsOnEveryCall)
{
    TestHost host(10, 10);
    EXPECT_EQ(host.Call(6), kResultBadParameters);
    FlareGlobals* first = host.Globals();
    EXPECT_EQ(host.Call(kSelectorParameters), kResultNoError);
    EXPECT_EQ(host.Globals(), first);
    // The first call ended in an error; a result kept in the lasting globals would otherwise leak
    // into this one.
    EXPECT_EQ(first->result, kResultNoError);
}

TEST(EntryPoint, StartRefusesOtherImageModesBeforeAllocating)
{
    for (int16_t mode : {int16_t(1), int16_t(4)}) {
        TestHost host(10, 10);
        host.Record();
        ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
        host.block.imageMode = mode;
        // Counted after prepare, so that an allocation made by start itself would show.
        const int32_t allocations = PITestingAllocationCount();
        EXPECT_EQ(host.Call(kSelectorStart), kResultWrongMode) << mode;
        EXPECT_EQ(PITestingAllocationCount(), allocations);
        EXPECT_EQ(host.Globals()->screenTable, nullptr);
        EXPECT_EQ(host.Globals()->threads, nullptr);
        EXPECT_EQ(host.Call(kSelectorFinish), kResultNoError); // finish after a failed start
    }
}

TEST(EntryPoint, CapabilityBelowOneIsTooOld)
{
    // The byte is signed: 0 and -1 are below 1.
    for (int8_t capability : {int8_t(0), int8_t(-1)}) {
        TestHost host(10, 10);
        host.block.hostCapability = capability;
        EXPECT_EQ(host.Call(kSelectorParameters), kResultHostTooOld);
    }
}

TEST(EntryPoint, UnusableDisplayCallbackCancelsTheParametersSelector)
{
    TestHost host(10, 10);
    host.block.displayPixels = nullptr;
    EXPECT_EQ(host.Call(kSelectorParameters), kResultCancelled);
    // The parameter record exists although the call was cancelled: the callback check does not
    // prevent its creation.
    EXPECT_NE(host.block.parameters, nullptr);
}

TEST(EntryPoint, AboutAsTheFirstCallCreatesTheGlobals)
{
    HostPlatformData platform{};
    HostAboutRecord about{&platform};
    intptr_t slot = 0;
    // A marker that no success would leave, so reading kResultNoError proves that the entry point
    // wrote the result.
    int16_t result = 77;
    ENTRYPOINT1(kSelectorAbout, &about, &slot, &result);
    EXPECT_EQ(result, kResultNoError);
    ASSERT_NE(slot, 0);
    // No TestHost owns this slot, so the test frees the globals itself.
    DisposePtr(reinterpret_cast<void*>(slot));
}

TEST(WindowsVersion, FlagsFollowTheVersionWord)
{
    struct Case {
        const char* system;
        uint32_t version;
        uint8_t windows9x, win32s, version4;
    };
    // The low byte is the major version; the top bit marks the non-NT family.
    const Case cases[] = {
        {"Windows NT 3.51", 0x04213303u, 0, 0, 0}, {"Windows 95", 0xC3B60004u, 1, 0, 1},
        {"Windows NT 4", 0x05650004u, 0, 0, 1},    {"Windows XP", 0x0A280105u, 0, 0, 1},
        {"Win32s", 0x80000A03u, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a flag set by the one before cannot pass for this one's.
        gModule = ModuleState{};
        // For 0xC3B60004 the top bit is set and the major version is 4, giving windows9x and
        // version4; 0x80000A03 has the same top bit but major version 3, giving win32s alone.
        // 0x0A280105 has major version 5 and still sets version4.
        ApplyWindowsVersion(c.version);
        EXPECT_EQ(gModule.windows9x, c.windows9x) << c.system;
        EXPECT_EQ(gModule.win32s, c.win32s) << c.system;
        EXPECT_EQ(gModule.version4, c.version4) << c.system;
    }
    gModule = ModuleState{};
}
