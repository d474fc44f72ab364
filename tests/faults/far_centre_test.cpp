// A recorded centre that lies nowhere on the image, or is not a number at all, renders
// nothing and succeeds: every element of every lens lies on the flare axis through it.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "fault_run.h"

namespace {

constexpr int16_t kWidth = 64, kHeight = 40;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class FarCentre : public testing::TestWithParam<LensCase> {};

} // namespace

TEST_P(FarCentre, DrawsNothing)
{
    // Fractions of the image: not numbers, infinite, beyond single precision (so infinite once
    // stored), beyond 32-bit integers, and far out but within them.
    const double fractions[] = {std::nan(""), kInfinity, -kInfinity, 1e300, 1e30, -1e30, 1e6, -1e6};
    AbortingHost host(kWidth, kHeight);
    AbortAtPoll(0);
    for (double x : fractions)
        for (double y : {0.5, x}) {
            SCOPED_TRACE(testing::Message() << "centre (" << x << ", " << y << ")");
            FlareSettings settings;
            settings.lens = GetParam().code;
            settings.centreX = x;
            settings.centreY = y;
            EXPECT_EQ(host.Run(settings), kResultNoError);
            EXPECT_EQ(host.pixels, host.pattern);
        }
}

INSTANTIATE_TEST_SUITE_P(EveryLens, FarCentre, testing::ValuesIn(kLensCases), LensTestName);
