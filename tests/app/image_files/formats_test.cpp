// Image formats through the host program: what each round trip keeps (alpha, the colour
// profile, EXIF, progressive coding), standard input and output, and --convert.
#include <gtest/gtest.h>
#include <png.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

// The image is taken by value, so the caller's own picture stays as it was. Both blocks come from
// fixtures that give the same bytes at each call, which lets a test compare what it reads from the
// output with a fresh TestIccProfile() or TestExif().
Image WithMetadata(Image image)
{
    image.metadata.iccProfile = TestIccProfile();
    image.metadata.iccName = "test profile";
    image.metadata.exif = TestExif();
    return image;
}

// The reader is chosen by the last four characters alone: ".png" goes to the PNG reader and
// anything else to the JPEG one. A path shorter than four characters would make substr throw, so
// pass names with an extension.
StoredImage ReadAsStored(const std::string& path)
{
    return path.substr(path.size() - 4) == ".png" ? ReadPngAsStored(path) : ReadJpegAsStored(path);
}

} // namespace

// Each case writes a tagged 40 x 30 picture in the input's format, runs the program on it, and
// reads the output's header and metadata, not its pixels. The two mixed pairs matter most, since
// there the blocks must move from one format's containers to the other's.
TEST(ImageFormats, ProfileAndExifTravelBetweenEveryPairOfFormats)
{
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"in.png", "out.png"}, {"in.jpg", "out.jpg"}, {"in.jpg", "out.png"}, {"in.png", "out.jpg"}};
    for (const Case& c : cases) {
        // Made inside the loop because the cases share names: two of them write out.png and two
        // out.jpg, so each needs a folder object of its own.
        ScratchFolder folder;
        const std::string input = folder.Path(c.input), output = folder.Path(c.output);
        // Only the input's format has to be chosen here; the output's is left to the program,
        // which is given nothing but the two paths.
        const bool jpeg = std::string(c.input).find(".jpg") != std::string::npos;
        Save(WithMetadata(TestImage(40, 30, 3)), input, jpeg ? AsJpeg() : WriteOptions{});
        ProgramRun run = RunLensflare(input + " " + output);
        // An assertion and not an expectation, because after a failed run there may be no output
        // for ReadAsStored to open.
        ASSERT_EQ(run.exitCode, 0) << c.input << " → " << c.output << ": " << run.errorOutput;
        const StoredImage stored = ReadAsStored(output);
        EXPECT_EQ(stored.width, 40) << c.output;
        EXPECT_EQ(stored.channels, 3) << c.output;
        EXPECT_EQ(stored.iccProfile, TestIccProfile()) << c.input << " → " << c.output;
        EXPECT_EQ(stored.exif, TestExif()) << c.input << " → " << c.output;
    }
}

// The output is compared with the input as read from disk, not with constants, so the check runs
// both ways: the progressive JPEG must stay progressive and the baseline one must not become so.
TEST(ImageFormats, PngKeepsAlphaAndJpegKeepsProgressiveCoding)
{
    ScratchFolder folder;
    Save(TestImage(24, 16, 4), folder.Path("alpha.png"));
    Save(TestImage(48, 32, 3), folder.Path("progressive.jpg"), AsJpeg(92, true));
    Save(TestImage(48, 32, 3), folder.Path("baseline.jpg"), AsJpeg());
    for (const char* name : {"alpha.png", "progressive.jpg", "baseline.jpg"}) {
        const std::string output = folder.Path(std::string("out-") + name);
        ProgramRun run = RunLensflare(folder.Path(name) + " " + output);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.errorOutput;
        // Reading the input back also catches a fixture that was not stored as meant on the same
        // terms as the output, since both pass through the same reader.
        const StoredImage before = ReadAsStored(folder.Path(name));
        const StoredImage after = ReadAsStored(output);
        EXPECT_EQ(after.channels, before.channels) << name;
        EXPECT_EQ(after.progressive, before.progressive) << name;
    }
}

// The same picture goes through the program three ways: by file names, by redirected files, and
// through a real pipe. The first two must agree in decoded pixels; the files' bytes are not
// compared.
TEST(ImageFormats, StandardInputAndOutputGiveTheSameImageAsFiles)
{
    ScratchFolder folder;
    Save(TestImage(40, 30, 3), folder.Path("in.png"));
    const std::string in = folder.Path("in.png");
    ASSERT_EQ(RunLensflare("--lens 35mm " + in + " " + folder.Path("file.png")).exitCode, 0);
    // The redirections are part of the argument string, so the command has to reach a shell. The
    // two dashes stand for standard input and standard output.
    ProgramRun piped = RunLensflare("--lens 35mm - - < " + in + " > " + folder.Path("pipe.png"));
    ASSERT_EQ(piped.exitCode, 0) << piped.errorOutput;
    EXPECT_EQ(Load(folder.Path("pipe.png")).pixels, Load(folder.Path("file.png")).pixels);

    // The second argument is put in front of the program's name, giving "cat in.png | program
    // ...". Unlike the redirected file above, a pipe cannot be rewound or asked for its size. The
    // output has no file name to show its format, so --format names it.
    ProgramRun throughCat = RunLensflare(
        "--lens 35mm --format jpeg - - > " + folder.Path("pipe.jpg"), "cat " + in + " | ");
    ASSERT_EQ(throughCat.exitCode, 0) << throughCat.errorOutput;
    EXPECT_EQ(ReadJpegAsStored(folder.Path("pipe.jpg")).width, 40);
}

TEST(ImageFormats, ConvertTakesGreyIndexedAndDeepInputAsRgb)
{
    // Every sample 0x60: after conversion each is the RGB pixel (0x60, 0x60, 0x60), so each must
    // render exactly as that RGB image does.
    ScratchFolder folder;
    // This one is already 8-bit RGB, so it runs without --convert and its result is the yardstick
    // for the other four.
    WritePlainPng(folder.Path("rgb.png"), PNG_COLOR_TYPE_RGB, 8, 0x60);
    WritePlainPng(folder.Path("grey.png"), PNG_COLOR_TYPE_GRAY, 8, 0x60);
    WritePlainPng(folder.Path("indexed.png"), PNG_COLOR_TYPE_PALETTE, 8, 0x60);
    WritePlainPng(folder.Path("deep.png"), PNG_COLOR_TYPE_RGB, 16, 0x60);
    WritePlainPng(folder.Path("deep-grey.png"), PNG_COLOR_TYPE_GRAY, 16, 0x60);
    ASSERT_EQ(RunLensflare(folder.Path("rgb.png") + " " + folder.Path("expected.png")).exitCode, 0);
    const Image expected = Load(folder.Path("expected.png"));
    for (const char* name : {"grey.png", "indexed.png", "deep.png", "deep-grey.png"}) {
        const std::string output = folder.Path(std::string("out-") + name);
        ProgramRun run = RunLensflare("--convert " + folder.Path(name) + " " + output);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.errorOutput;
        const Image converted = Load(output);
        // Checked apart from the pixels, so that an output left grey is reported as a wrong
        // channel count and not just as a difference in samples.
        EXPECT_EQ(converted.channels, 3) << name;
        EXPECT_EQ(converted.pixels, expected.pixels) << name;
    }
    // The grey JPEG is checked for its channel count only; its pixels are not compared with the
    // PNG yardstick.
    WriteGreyJpeg(folder.Path("grey.jpg"), 16, 8);
    ProgramRun run =
        RunLensflare("--convert " + folder.Path("grey.jpg") + " " + folder.Path("out-grey.jpg"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(ReadJpegAsStored(folder.Path("out-grey.jpg")).channels, 3);
}

TEST(ImageFormats, ConvertDropsAlphaForJpegAndQualityChoosesTheSize)
{
    ScratchFolder folder;
    Save(TestImage(64, 48, 4), folder.Path("in.png"));
    // The trailing space parts the input from the output name that is appended to it in both
    // commands.
    const std::string in = folder.Path("in.png") + " ";
    ASSERT_EQ(RunLensflare("--convert " + in + folder.Path("default.jpg")).exitCode, 0);
    ASSERT_EQ(RunLensflare("--convert --quality 30 " + in + folder.Path("low.jpg")).exitCode, 0);
    EXPECT_EQ(ReadJpegAsStored(folder.Path("default.jpg")).channels, 3);
    // Both files hold the same picture at the same size, so quality is the only thing that can
    // make one smaller. The test thus needs the default quality to give a larger file than 30
    // does.
    EXPECT_LT(ReadFile(folder.Path("low.jpg")).size(), ReadFile(folder.Path("default.jpg")).size());
}
