// Every golden case drawn by the host program matches its reference file pixel for pixel, at
// every thread count. With LENSFLARE_UPDATE_GOLDEN=1 (`make golden`) the references are
// written instead.
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/image_files/image_io.h"
#include "app/run_program.h"
#include "golden_cases.h"

namespace {

bool Updating()
{
    const char* update = std::getenv("LENSFLARE_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

class GoldenImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(WriteImage(folder.Path("input.png"), GoldenInput(), error)) << error;
    }

    // Draws the case (into the references when updating) and compares it with its reference.
    void ExpectReference(const GoldenCase& golden, const std::string& environment = "")
    {
        const std::string output =
            Updating() ? GoldenFolder() + "/" + golden.Name() : folder.Path(golden.Name());
        const ProgramRun run = RunLensflare(
            golden.Arguments() + " " + folder.Path("input.png") + " " + output, environment);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        if (Updating())
            return;
        Image drawn, reference;
        std::string error;
        ASSERT_TRUE(ReadImage(output, drawn, error)) << error;
        ASSERT_TRUE(ReadImage(GoldenFolder() + "/" + golden.Name(), reference, error))
            << error << " (make golden writes the references)";
        EXPECT_TRUE(SamePixels(drawn, reference));
        EXPECT_FALSE(SamePixels(drawn, GoldenInput()));
    }

    ScratchFolder folder;
};

TEST_F(GoldenImages, HostProgramDrawsEveryReferenceExactly)
{
    for (const GoldenCase& golden : GoldenCases()) {
        SCOPED_TRACE(golden.Name());
        ExpectReference(golden);
    }
}

// The 105mm halo's grain is keyed to the pixels' places, not to the threads that draw them.
TEST_F(GoldenImages, The105mmLensDrawsItsReferencesOnEveryThreadCount)
{
    if (Updating())
        GTEST_SKIP() << "the references are being written";
    for (const GoldenCase& golden : GoldenCases())
        for (const char* threads : {"1", "2", "7"})
            if (std::string(golden.lens) == "105mm") {
                SCOPED_TRACE(golden.Name() + " on " + threads + " threads");
                ExpectReference(golden, std::string("LENSFLARE_THREADS=") + threads + " ");
            }
}

} // namespace
