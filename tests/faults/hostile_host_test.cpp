// What a careless or hostile host may put in its records, found by fuzzing, and how the
// module meets it.
#include <gtest/gtest.h>

#include "fault_run.h"

// The red, green and blue bytes need three planes; an "RGB" image with fewer is refused at
// start like any image that is not RGB, before anything is allocated or drawn.
TEST(HostileHost, RgbImageWithFewerThanThreePlanesIsNotRgb)
{
    const struct {
        int16_t planes;
        int16_t result;
    } cases[] = {{-1, kResultWrongMode}, {0, kResultWrongMode}, {1, kResultWrongMode},
                 {2, kResultWrongMode},  {3, kResultNoError},   {4, kResultNoError}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planes << " planes");
        AbortingHost host(24, 16, 4);
        host.block.planes = c.planes;
        host.Record();
        ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
        EXPECT_EQ(host.Call(kSelectorStart), c.result);
        EXPECT_EQ(host.Globals()->screenTable == nullptr, c.result != kResultNoError);
        EXPECT_EQ(host.Globals()->threads == nullptr, c.result != kResultNoError);
        host.Call(kSelectorFinish);
    }
}

namespace {

// Runs prepare and start, then one rendering continue over the host's pixels.
int16_t RenderOnce(AbortingHost& host)
{
    host.pixels = host.pattern;
    EXPECT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    EXPECT_EQ(host.Call(kSelectorStart), kResultNoError);
    host.DeliverOutput();
    const int16_t result = host.Call(kSelectorContinue);
    host.Call(kSelectorFinish);
    return result;
}

} // namespace

// The host keeps the parameter record; a brightness outside 10 … 300 is none that a reader or
// the dialog gives, so the record is refused as unreadable: nothing allocated or drawn, and
// the requests emptied as after a render, so the host asks nothing more.
TEST(HostileHost, BrightnessOutsideItsRangeIsRefused)
{
    const struct {
        int16_t brightness;
        int16_t result;
    } cases[] = {{-32768, kResultBadParameters}, {-100, kResultBadParameters},
                 {0, kResultBadParameters},      {9, kResultBadParameters},
                 {10, kResultNoError},           {300, kResultNoError},
                 {301, kResultBadParameters},    {30000, kResultBadParameters}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "brightness " << c.brightness);
        AbortingHost host(40, 30);
        host.block.parameters = NewHandle(sizeof(FlareParameters));
        *host.Parameters() = FlareParameters{0.5f, 0.5f, c.brightness, 0};
        host.Record();
        EXPECT_EQ(RenderOnce(host), c.result);
        if (c.result != kResultNoError) {
            EXPECT_EQ(host.pixels, host.pattern);
            EXPECT_TRUE(EmptyRequests(host.block.inRect));
            EXPECT_TRUE(EmptyRequests(host.block.outRect));
            EXPECT_TRUE(ProfilesReleased(host.Globals()));
        }
    }
}

namespace {

int16_t GetIntegerIgnoringRange(void* token, int32_t, int32_t, int32_t* value)
{
    return DescriptorReaderTable()->getInteger(token, value);
}

} // namespace

// A host reader that does not hold the brightness within the range it is asked for.
TEST(HostileHost, ReaderIgnoringTheBrightnessRange)
{
    HostDescriptorReader careless = *DescriptorReaderTable();
    careless.getIntegerInRange = GetIntegerIgnoringRange;
    AbortingHost host(40, 30);
    host.Record().entries.push_back(IntegerEntry("Brgh", 5000));
    host.scripting.reader = &careless;
    EXPECT_EQ(RenderOnce(host), kResultBadParameters);
    EXPECT_EQ(host.pixels, host.pattern);
}

// The filter rectangle's size goes into the render request's 16-bit fields. An empty one,
// out of order included (whose 32-bit height would wrap to a positive 16-bit one), draws
// nothing into the nothing the host delivers for it; one running through the ends of the
// 16-bit range is larger than the request can hold and is refused.
TEST(HostileHost, FilterRectanglesThatDoNotFitTheRenderRequest)
{
    const struct {
        const char* what;
        HostRect filter;
        int16_t result;
    } cases[] = {
        {"no rows", {4, 0, 4, 30}, kResultNoError},
        {"no columns", {0, 7, 20, 7}, kResultNoError},
        {"out of order, wrapping to 33 rows", {32741, 10, -32762, 12}, kResultNoError},
        {"40,000 rows", {-20000, 0, 20000, 10}, kResultBadParameters},
        {"40,000 columns", {0, -20000, 10, 20000}, kResultBadParameters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AbortingHost host(40, 30);
        host.block.filterRect = c.filter;
        host.Record();
        ASSERT_EQ(host.Call(kSelectorPrepare), kResultNoError);
        ASSERT_EQ(host.Call(kSelectorStart), kResultNoError);
        host.block.outData = nullptr; // nothing to deliver for these areas
        EXPECT_EQ(host.Call(kSelectorContinue), c.result);
        EXPECT_TRUE(ProfilesReleased(host.Globals()));
        EXPECT_TRUE(EmptyRequests(host.block.inRect));
        EXPECT_TRUE(EmptyRequests(host.block.outRect));
        host.Call(kSelectorFinish);
    }
}
