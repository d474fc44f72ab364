// Parameters, prepare and the descriptor callbacks.
#include <cstring>
#include <gtest/gtest.h>

#include "support/plugin_testing.h"
#include "test_host.h"

namespace {

// Follows the parameter record from its creation to its return to the host. The parameters
// selector makes it with defaults, prepare lays brightness, centre and lens from the descriptor
// over it in that order, and finish writes the three values to a new descriptor. A key that is
// absent leaves its field alone, so tests preset the record and see exactly what changed.
// FloatBits() lets the default centre be compared bit for bit.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

TEST(Parameters, NewHandleGetsTheDefaults)
{
    TestHost host(10, 10);
    ASSERT_EQ(host.Call(kSelectorParameters), kResultNoError);
    const FlareParameters* p = host.Parameters();
    // These are the bits of the single-precision value nearest 0.4.
    EXPECT_EQ(FloatBits(p->centreX), 0x3ECCCCCDu);
    EXPECT_EQ(FloatBits(p->centreY), 0x3ECCCCCDu);
    EXPECT_EQ(p->brightness, 100);
    EXPECT_EQ(p->lensType, 0);
    EXPECT_EQ(host.Globals()->dialogPending, 1);
}

TEST(Parameters, AnExistingRecordIsLeftAlone)
{
    TestHost host(10, 10);
    ASSERT_EQ(host.Call(kSelectorParameters), kResultNoError);
    *host.Parameters() = FlareParameters{0.1f, 0.9f, 250, 3};
    // The handle exists now, so the second call must not fill in the defaults 0.4, 0.4, 100 and 0
    // again; the values set above differ from all of them.
    ASSERT_EQ(host.Call(kSelectorParameters), kResultNoError);
    EXPECT_EQ(host.Parameters()->brightness, 250);
    EXPECT_EQ(host.Parameters()->lensType, 3);
    EXPECT_EQ(host.Parameters()->centreX, 0.1f);
}

TEST(Parameters, HandleAllocationFailureIsOutOfMemory)
{
    TestHost host(10, 10);
    host.Call(6); // creates the globals first
    PITestingFailAllocation(1);
    EXPECT_EQ(host.Call(kSelectorParameters), kResultOutOfMemory);
    EXPECT_EQ(host.block.parameters, nullptr);
    // Prepare cannot read into a record that does not exist; it reports the same.
    host.Record().Set(IntegerEntry("Brgh", 150));
    // The failure set earlier is used up. The globals exist already, so the handle is once more
    // the first allocation.
    PITestingFailAllocation(1);
    EXPECT_EQ(host.Call(kSelectorPrepare), kResultOutOfMemory);
    EXPECT_EQ(host.block.parameters, nullptr);
}

TEST(Prepare, ReadsKeysInAnyOrder)
{
    TestHost host(100, 100);
    Descriptor& d = host.Record();
    // Appended directly to fix the order as lens, centre, brightness, the reverse of the order in
    // which prepare asks for them.
    d.entries.push_back(EnumEntry("Lns ", "Nkn "));
    d.entries.push_back(PointEntry(FourCC("FlrC"), 0.25, 0.75));
    d.entries.push_back(IntegerEntry("Brgh", 150));
    EXPECT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    const FlareParameters* p = host.Parameters();
    EXPECT_EQ(p->lensType, 2);
    EXPECT_EQ(p->centreX, 0.25f);
    EXPECT_EQ(p->centreY, 0.75f);
    EXPECT_EQ(p->brightness, 150);
    // The descriptor came with dialog request 0, which clears the pending flag.
    EXPECT_EQ(host.Globals()->dialogPending, 0);
}

TEST(Prepare, LensCodesMapToTypes)
{
    struct Case {
        char code[5];
        int16_t lensType;
    };
    // A code that is not known, such as 'Xyz ', is no error: it gives type 3, just as 'Nkn1' does.
    const Case cases[] = {{"Zm  ", 0}, {"PnVs", 1}, {"Nkn ", 2}, {"Nkn1", 3}, {"Xyz ", 3}};
    for (const Case& c : cases) {
        TestHost host(10, 10);
        DescriptorEntry entry;
        entry.key = FourCC("Lns ");
        entry.kind = DescriptorEntry::Kind::Enumerated;
        ParseFourCC(c.code, &entry.enumValue);
        host.Record().Set(entry);
        ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
        EXPECT_EQ(host.Parameters()->lensType, c.lensType) << c.code;
    }
}

TEST(Prepare, BrightnessIsAskedWithinTenToThreeHundred)
{
    // The host's reader holds values within the range it is asked for.
    const int32_t cases[][2] = {{5, 10}, {10, 10}, {150, 150}, {300, 300}, {1000, 300}};
    for (const auto& c : cases) {
        TestHost host(10, 10);
        host.Record().Set(IntegerEntry("Brgh", c[0]));
        // Values outside the range are not refused: 5 becomes 10 and 1000 becomes 300, and prepare
        // still succeeds. Both ends belong to the range.
        ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
        EXPECT_EQ(host.Parameters()->brightness, c[1]) << c[0];
    }
}

TEST(Prepare, OnlyBrightnessKeepsCentreAndLens)
{
    TestHost host(10, 10);
    // The record must exist before it can be preset; prepare then finds it and does not start from
    // defaults.
    ASSERT_EQ(host.Call(kSelectorParameters), kResultNoError);
    *host.Parameters() = FlareParameters{0.2f, 0.3f, 100, 2};
    host.Record().Set(IntegerEntry("Brgh", 250));
    ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    EXPECT_EQ(host.Parameters()->brightness, 250);
    EXPECT_EQ(host.Parameters()->centreX, 0.2f);
    EXPECT_EQ(host.Parameters()->centreY, 0.3f);
    EXPECT_EQ(host.Parameters()->lensType, 2);
}

TEST(Prepare, UnreadablePointFailsWithoutPreviewRequest)
{
    auto pointWithoutY = PointEntry(FourCC("FlrC"), 0.5, 0.5);
    // Removes the y entry, leaving a point object with only its x.
    pointWithoutY.object->entries.pop_back();
    struct Case {
        const char* what;
        DescriptorEntry centre;
        int16_t result;
    };
    // A reader error passes through; a point that simply is not there is −30100.
    const Case cases[] = {
        {"a centre recorded as an integer", IntegerEntry("FlrC", 5), kDescriptorWrongType},
        {"a point without its y", pointWithoutY, kResultBadParameters},
    };
    for (const Case& c : cases) {
        TestHost host(100, 100);
        // Asks for the dialog, so that a preview would be requested if prepare got past the
        // failure.
        Descriptor& d = host.Record(1);
        d.Set(IntegerEntry("Brgh", 200));
        d.Set(c.centre);
        d.Set(EnumEntry("Lns ", "Nkn1"));
        // A marker rectangle: its right edge of 4 survives only if prepare writes no preview area.
        host.block.outRect = HostRect{1, 2, 3, 4};
        EXPECT_EQ(host.Call(kSelectorPrepare), c.result) << c.what;
        EXPECT_EQ(host.Parameters()->brightness, 200) << c.what; // read before the failure
        EXPECT_EQ(host.Parameters()->lensType, 0) << c.what;     // never reached
        EXPECT_EQ(host.block.outRect.right, 4) << c.what;        // no preview requested
    }
}

TEST(Prepare, DialogRequestDecidesTheDialog)
{
    for (uint16_t request : {0, 1, 2}) {
        TestHost host(1000, 800);
        host.Record(request);
        ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
        // Only request 1 brings up the dialog; 2 behaves like 0.
        const bool pending = request == 1;
        EXPECT_EQ(host.Globals()->dialogPending, pending) << request;
        if (pending) { // the preview, delivered as input and output at a whole reduction
            // The rate is a fixed-point number, so no remainder means a whole reduction factor,
            // and the next check keeps it at 1 or more.
            EXPECT_EQ(host.block.inputRate % kFixedOne, 0);
            EXPECT_GE(host.block.inputRate, kFixedOne);
            EXPECT_EQ(std::memcmp(&host.block.inRect, &host.block.outRect, 8), 0);
            EXPECT_FALSE(EmptyRect(&host.block.outRect));
        }
    }
}

TEST(Prepare, WithoutDescriptorTheDialogStaysPending)
{
    TestHost host(100, 100);
    // No parameters call came first, so prepare itself must create the record with its defaults,
    // which the brightness of 100 shows.
    EXPECT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    EXPECT_EQ(host.Globals()->dialogPending, 1);
    EXPECT_EQ(host.Parameters()->brightness, 100);
}

TEST(Finish, WritesBrightnessCentreAndLensInOrder)
{
    struct Case {
        int16_t lensType;
        char code[5];
    };
    // Lens type 1 is written back as 'PnVs'; anything outside 0 … 2 as 'Nkn1'.
    const Case cases[] = {{0, "Zm  "}, {1, "PnVs"}, {2, "Nkn "}, {3, "Nkn1"}, {7, "Nkn1"}};
    // Types outside the known range do not survive a round trip: 7 is written as 'Nkn1', which
    // prepare reads back as 3.
    for (const Case& c : cases) {
        TestHost host(10, 10);
        ASSERT_EQ(host.Call(kSelectorParameters), kResultNoError);
        *host.Parameters() = FlareParameters{0.25f, 0.75f, 150, c.lensType};
        // A marker value, so that the 0 expected below must have been written by finish.
        host.scripting.recordingOption = 9;
        ASSERT_EQ(host.Call(kSelectorFinish), kResultNoError);
        EXPECT_EQ(host.scripting.recordingOption, 0);
        auto written = TakeWrittenDescriptor(host.scripting.descriptor);
        ASSERT_NE(written, nullptr);
        ASSERT_EQ(written->entries.size(), 3u);
        EXPECT_EQ(written->entries[0].key, FourCC("Brgh"));
        EXPECT_EQ(written->entries[0].integer, 150);
        double x = 0, y = 0;
        EXPECT_EQ(written->entries[1].key, FourCC("FlrC"));
        ASSERT_TRUE(PointOf(written->entries[1], &x, &y));
        // The record holds floats, so the descriptor's doubles are exactly those floats widened.
        // 0.25 and 0.75 have exact binary forms and lose nothing on the way.
        EXPECT_EQ(x, double(0.25f));
        EXPECT_EQ(y, double(0.75f));
        EXPECT_EQ(written->entries[2].key, FourCC("Lns "));
        EXPECT_EQ(written->entries[2].enumType, FourCC("Lns "));
        EXPECT_EQ(FourCCText(written->entries[2].enumValue), c.code) << c.lensType;
    }
}

namespace {

// Replaces the writer's function for enumerated values with one that stores nothing and returns a
// code easy to recognise in the result.
int16_t FailEnumerated(void*, uint32_t, uint32_t, uint32_t)
{
    return -1719;
}

} // namespace

TEST(Finish, WriterErrorOnTheLensBecomesTheResult)
{
    TestHost host(10, 10);
    ASSERT_EQ(host.Call(kSelectorParameters), kResultNoError);
    // A copy, so that the table shared with the other tests keeps its working function.
    HostDescriptorWriter failing = *DescriptorWriterTable();
    failing.putEnumerated = FailEnumerated;
    // The scripting record keeps only this address, so the copy must live until finish has
    // returned.
    host.scripting.writer = &failing;
    EXPECT_EQ(host.Call(kSelectorFinish), -1719);
    TakeWrittenDescriptor(host.scripting.descriptor);
}
