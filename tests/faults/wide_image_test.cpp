// The widest image a host record can describe, 32,767 × 64, rendered with every lens into a
// buffer with a guard band all round: quarter-pixel distances run far past 32,767 without
// wrapping (a wrapped one would index before the profile arrays), nothing outside the image's
// colour bytes is touched, and the thread count changes no byte.
#include <gtest/gtest.h>

#include "engine_rig.h"
#include "lens_cases.h"
#include "support/plugin_testing.h"
#include "test_host.h"

namespace {

constexpr int16_t kWidth = 32767, kHeight = 64;
constexpr uint8_t kFill = 0x20;

struct WideCase {
    int32_t brightness;
    double centreX, centreY;
};

// Brightest and plain, the flare near either end of the row.
const WideCase kCases[] = {{100, 0.02, 0.5}, {300, 0.98, 0.1}, {300, 0.5, 0.9}};

std::vector<uint8_t> RenderWide(uint32_t lens, const WideCase& c, int32_t threads)
{
    PITestingSetThreadCount(threads);
    TestHost host(1, 1, 4);
    host.block.filterRect = HostRect{0, 0, kHeight, kWidth};
    Descriptor& recorded = host.Record();
    recorded.entries.push_back(IntegerEntry("Brgh", c.brightness));
    recorded.entries.push_back(PointEntry(FourCC("FlrC"), c.centreX, c.centreY));
    DescriptorEntry lensEntry = EnumEntry("Lns ", "Zm  ");
    lensEntry.enumValue = lens;
    recorded.entries.push_back(lensEntry);

    GuardedImage image(kWidth, kHeight, 4, kFill);
    EXPECT_EQ(host.Call(kSelectorPrepare), kResultNoError);
    EXPECT_EQ(host.Call(kSelectorStart), kResultNoError);
    host.block.outData = image.spec.pixels;
    host.block.outRowBytes = image.spec.rowBytes;
    host.block.outColumnBytes = image.spec.pixelBytes;
    EXPECT_EQ(host.Call(kSelectorContinue), kResultNoError);
    EXPECT_TRUE(EmptyRect(&host.block.outRect));
    EXPECT_EQ(host.Call(kSelectorFinish), kResultNoError);
    TakeWrittenDescriptor(host.scripting.descriptor);
    PITestingSetThreadCount(0);

    EXPECT_FALSE(image.GuardTouched());
    return image.Colours();
}

class WideImage : public testing::TestWithParam<LensCase> {};

} // namespace

TEST_P(WideImage, RendersWithinTheBufferOnEveryThreadCount)
{
    for (const WideCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "brightness " << c.brightness << ", centre ("
                                        << c.centreX << ", " << c.centreY << ")");
        const std::vector<uint8_t> many = RenderWide(GetParam().code, c, 0);
        const std::vector<uint8_t> blank(many.size(), kFill);
        EXPECT_NE(many, blank);
        // The grain of the 105mm lens follows each thread's random stream.
        if (GetParam().code != FourCC("Nkn1")) {
            EXPECT_EQ(RenderWide(GetParam().code, c, 1), many);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLens, WideImage, testing::ValuesIn(kLensCases), LensTestName);
