// Deep pictures through the host program: 16-bit PNG and TIFF and float TIFF, written and read
// back with libpng and libtiff themselves, come back at their depth, and every sample keeps to
// the rules against the 8-bit run of the same picture and the flare on black (the 8-bit run's
// input rounded one way where the program's copy rounds the nearest: two levels).
#include <gtest/gtest.h>

#include "app/fixtures.h"
#include "app/image_files/deep_fixtures.h"
#include "app/run_program.h"

namespace {

const std::string kFlare = "--lens 35mm --center 0.4,0.45 --brightness 140 ";

class DeepFiles : public testing::Test {
protected:
    // The flare on black, drawn by the program.
    void SetUp() override
    {
        onBlack = FlareOnBlack(kFlare, folder);
    }
    ScratchFolder folder;
    Image onBlack;
};

TEST_F(DeepFiles, KeepTheirDepthInEveryFormatThatHoldsIt)
{
    struct Case {
        const char* what;
        int32_t channels;
        bool floats;
        const char *input, *output;
    };
    const Case cases[] = {
        {"16-bit PNG", 3, false, "in.png", "out.png"},
        {"16-bit PNG with alpha", 4, false, "in.png", "out.png"},
        {"16-bit TIFF", 3, false, "in.tif", "out.tif"},
        {"16-bit PNG into TIFF", 4, false, "in.png", "out.tif"},
        {"16-bit TIFF into PNG", 3, false, "in.tif", "out.png"},
        {"float TIFF with alpha", 4, true, "in.tif", "out.tif"},
        {"float TIFF", 3, true, "in.tif", "out.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeepPicture input = MakeDeepPicture(c.channels, c.floats);
        const std::string in = folder.Path(c.input), out = folder.Path(c.output);
        const bool png = std::string(c.input).find(".png") != std::string::npos;
        png ? WritePng16(in, input) : WriteDeepTiff(in, input);
        const ProgramRun run = RunLensflare(kFlare + in + " " + out);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(run.errorOutput, "");
        const bool pngOut = std::string(c.output).find(".png") != std::string::npos;
        ExpectDeepRules(input, pngOut ? ReadPng16(out) : ReadDeepTiff(out),
                        EightBitRun(kFlare, input, folder), onBlack, 2);
    }
}

// A batch into a folder keeps each file's depth too.
TEST_F(DeepFiles, KeepTheirDepthInABatch)
{
    const DeepPicture sixteen = MakeDeepPicture(3, false), floats = MakeDeepPicture(4, true);
    WritePng16(folder.Path("a.png"), sixteen);
    WriteDeepTiff(folder.Path("b.tif"), floats);
    const ProgramRun run = RunLensflare(kFlare + "--out-dir " + folder.Path("done") + " " +
                                        folder.Path("a.png") + " " + folder.Path("b.tif"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    ExpectDeepRules(sixteen, ReadPng16(folder.Path("done/a.png")),
                    EightBitRun(kFlare, sixteen, folder), onBlack, 2);
    ExpectDeepRules(floats, ReadDeepTiff(folder.Path("done/b.tif")),
                    EightBitRun(kFlare, floats, folder), onBlack, 2);
}

// Formats that hold less get the picture converted, and the program says so.
TEST_F(DeepFiles, FormatsThatHoldLessConvertAndSaySo)
{
    WritePng16(folder.Path("in.png"), MakeDeepPicture(3, false));
    WriteDeepTiff(folder.Path("in.tif"), MakeDeepPicture(3, true));
    struct Case {
        const char *input, *output, *note;
    };
    const Case cases[] = {
        {"in.png", "out.jpg",
         "JPEG holds 8-bit samples at most: the 16-bit picture is written "
         "as 8-bit\n"},
        {"in.tif", "out.webp",
         "WebP holds 8-bit samples at most: the 32-bit float picture is "
         "written as 8-bit, values above 1.0 as white\n"},
        {"in.tif", "out.png",
         "PNG holds 16-bit samples at most: the 32-bit float picture is "
         "written as 16-bit, values above 1.0 as white\n"},
    };
    for (const Case& c : cases) {
        const std::string out = folder.Path(c.output);
        const ProgramRun run = RunLensflare(kFlare + folder.Path(c.input) + " " + out);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(run.errorOutput, "lensflare: " + out + ": " + c.note);
        EXPECT_TRUE(FileExists(out)) << c.output;
    }
    EXPECT_EQ(ReadPng16(folder.Path("out.png")).channels, 3); // 16-bit RGB
}

} // namespace
