// Every golden case drawn by the host program matches its reference file pixel for pixel.
// With LENSFLARE_UPDATE_GOLDEN=1 (`make golden`) the references are written instead.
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

TEST(GoldenImages, HostProgramDrawsEveryReferenceExactly)
{
    UseRepeatableStreams();
    ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(WriteImage(folder.Path("input.png"), GoldenInput(), error)) << error;
    for (const GoldenCase& golden : GoldenCases()) {
        SCOPED_TRACE(golden.Name());
        const std::string output =
            Updating() ? GoldenFolder() + "/" + golden.Name() : folder.Path(golden.Name());
        const ProgramRun run =
            RunLensflare(golden.Arguments() + " " + folder.Path("input.png") + " " + output);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        if (Updating())
            continue;
        Image drawn, reference;
        ASSERT_TRUE(ReadImage(output, drawn, error)) << error;
        ASSERT_TRUE(ReadImage(GoldenFolder() + "/" + golden.Name(), reference, error))
            << error << " (make golden writes the references)";
        EXPECT_TRUE(SamePixels(drawn, reference));
        EXPECT_FALSE(SamePixels(drawn, GoldenInput()));
    }
}

} // namespace
