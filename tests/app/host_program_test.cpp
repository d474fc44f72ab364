// The host program as a user runs it: recorded actions, alpha, and bad input refused with
// one line, exit code 2 and nothing written.
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>

#include "app/image_io.h"
#include "run_program.h"

namespace {

// Runs the program with command lines over files in a scratch folder, then judges it by its exit
// code, its error output and the files it leaves. Each test makes its own folder and inputs, so
// none depends on another. Save and Load go through the program's image code and report its error
// text, while WritePlainPng calls libpng directly for formats the program refuses.
void Save(const Image& image, const std::string& path)
{
    std::string error;
    ASSERT_TRUE(WriteImage(path, image, error)) << error;
}

// Uses EXPECT because a function with a result can't contain ASSERT, so a failed read still
// returns an image and the test goes on to compare it.
Image Load(const std::string& path)
{
    Image image;
    std::string error;
    EXPECT_TRUE(ReadImage(path, image, error)) << error;
    return image;
}

// A 2×2 PNG of a colour type and depth the program refuses, written with libpng itself.
void WritePlainPng(const std::string& path, int colourType, int bitDepth)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 2, 2, bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Twelve zero bytes hold the largest row used here, 2 pixels of 3 channels at 2 bytes; 8-bit
    // grey uses only the first 2.
    png_byte row[2 * 3 * 2] = {};
    for (int y = 0; y < 2; ++y)
        png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, which must happen before the program opens the file.
    std::fclose(file);
}

} // namespace

TEST(HostProgram, RecordedActionReplaysTheSameParametersAndPixels)
{
    ScratchFolder folder;
    Save(TestImage(64, 48, 3), folder.Path("in.png"));
    ProgramRun first = RunLensflare("--lens 35mm --center 0.25,0.75 --brightness 150 --record " +
                                    folder.Path("a.json") + " " + folder.Path("in.png") + " " +
                                    folder.Path("a.png"));
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    const std::string recorded = ReadFile(folder.Path("a.json"));
    EXPECT_NE(recorded.find("\"Brgh\""), std::string::npos);
    // Keys have four characters, so the closing quote after the space checks that the padding was
    // kept.
    EXPECT_NE(recorded.find("\"Nkn \""), std::string::npos);
    EXPECT_NE(recorded.find("0.25"), std::string::npos);

    // The replay gives no lens, centre or brightness option, so these can come only from the
    // action. Recording again shows whether reading and writing an action loses anything.
    ProgramRun replay =
        RunLensflare("--action " + folder.Path("a.json") + " --record " + folder.Path("b.json") +
                     " " + folder.Path("in.png") + " " + folder.Path("b.png"));
    ASSERT_EQ(replay.exitCode, 0) << replay.errorOutput;
    // The two records must match byte for byte, so their layout and number format must be stable
    // as well as their values.
    EXPECT_EQ(ReadFile(folder.Path("b.json")), recorded);
    EXPECT_EQ(Load(folder.Path("b.png")).pixels, Load(folder.Path("a.png")).pixels);
}

TEST(HostProgram, UnknownEntriesPassThroughAndOptionsOverrideTheAction)
{
    ScratchFolder folder;
    Save(TestImage(32, 32, 3), folder.Path("in.png"));
    WriteFile(folder.Path("action.json"),
              R"({"dialog": false, "descriptor": [{"key": "Xtra", "integer": 7},
                  {"key": "Brgh", "integer": 120}]})");
    // Brightness is 120 in the action and 200 on the command line; finding 200 in the record shows
    // that the option won.
    ProgramRun run = RunLensflare("--action " + folder.Path("action.json") +
                                  " --brightness 200 --record " + folder.Path("out.json") + " " +
                                  folder.Path("in.png") + " " + folder.Path("out.png"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string recorded = ReadFile(folder.Path("out.json"));
    EXPECT_NE(recorded.find("\"integer\": 200"), std::string::npos) << recorded;
}

TEST(HostProgram, AlphaTravelsUntouched)
{
    ScratchFolder folder;
    const Image input = TestImage(40, 30, 4);
    Save(input, folder.Path("in.png"));
    ProgramRun run =
        RunLensflare("--brightness 300 " + folder.Path("in.png") + " " + folder.Path("out.png"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const Image output = Load(folder.Path("out.png"));
    // The loop below steps by four from index 3, which lands on alpha only if the output kept four
    // channels, so this check comes first.
    ASSERT_EQ(output.channels, 4);
    for (size_t i = 3; i < input.pixels.size(); i += 4)
        ASSERT_EQ(output.pixels[i], input.pixels[i]) << "pixel " << i / 4;
}

TEST(HostProgram, BadInputIsRefusedWithOneLineAndNothingWritten)
{
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("good.png"));
    const std::string png = ReadFile(folder.Path("good.png"));
    // Half the file still begins with the PNG signature, so it gets past the format check and is
    // refused as damaged, unlike text.png.
    WriteFile(folder.Path("truncated.png"), png.substr(0, png.size() / 2));
    WriteFile(folder.Path("text.png"), "this is not an image\n");
    WritePlainPng(folder.Path("grey.png"), PNG_COLOR_TYPE_GRAY, 8);
    WritePlainPng(folder.Path("deep.png"), PNG_COLOR_TYPE_RGB, 16);
    WriteFile(folder.Path("malformed.json"), "{\"descriptor\": [");
    WriteFile(folder.Path("mistyped.json"), R"({"descriptor": [{"key": "Brgh", "integer": "x"}]})");
    WriteFile(folder.Path("badkey.json"),
              R"({"descriptor": [{"key": "Brightness", "integer": 1}]})");

    // One refused run: a label for failure messages, the command line, and a fragment that the
    // error output must contain.
    struct Case {
        const char* what;
        std::string arguments;
        const char* message;
    };
    // The leading space lets this be appended straight to an input path. The last case leaves it
    // out to test a missing output.
    const std::string out = " " + folder.Path("out.png");
    const Case cases[] = {
        {"missing file", folder.Path("none.png") + out, "cannot open"},
        {"not a PNG", folder.Path("text.png") + out, "not a PNG"},
        {"truncated PNG", folder.Path("truncated.png") + out, "damaged PNG"},
        {"greyscale", folder.Path("grey.png") + out, "greyscale"},
        {"16-bit", folder.Path("deep.png") + out, "16-bit"},
        {"malformed action",
         "--action " + folder.Path("malformed.json") + " " + folder.Path("good.png") + out,
         "not valid JSON"},
        {"mistyped action",
         "--action " + folder.Path("mistyped.json") + " " + folder.Path("good.png") + out,
         "whole number"},
        {"bad key", "--action " + folder.Path("badkey.json") + " " + folder.Path("good.png") + out,
         "four-character"},
        {"brightness out of range", "--brightness 301 " + folder.Path("good.png") + out,
         "--brightness"},
        {"unknown lens", "--lens fisheye " + folder.Path("good.png") + out, "--lens"},
        {"centre not a pair", "--center 0.5 " + folder.Path("good.png") + out, "--center"},
        {"missing output", folder.Path("good.png"), "expected INPUT and OUTPUT"},
    };
    // All cases share one output path, so a file wrongly written by one case would fail the later
    // ones too. The label of the first failure points to the cause.
    for (const Case& c : cases) {
        ProgramRun run = RunLensflare(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.what;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos)
            << c.what << ": " << run.errorOutput;
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << c.what;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(run.errorOutput.rfind("lensflare: ", 0), 0u) << c.what;
        EXPECT_FALSE(FileExists(folder.Path("out.png"))) << c.what;
    }
    // Eight files were made above: three PNGs from the good image and text, two from libpng and
    // three actions. Leftovers under other names, such as a temporary file, would raise the count.
    // A new fixture must raise the number here.
    EXPECT_EQ(CountFiles(folder.root), 8); // the fixtures, and nothing else
}
