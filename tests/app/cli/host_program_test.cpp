// The host program as a user runs it: recorded actions, alpha, and bad input refused with
// one line, exit code 2 and nothing written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <set>
#include <unistd.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

// Runs the program through its command line and judges it by exit code, error text and the files
// it leaves. The tests of actions chain what goes in and out: a recorded or handwritten action is
// fed to a run, and that run's own record is then examined. For refusals, the large table of bad
// input first writes its fixtures, then takes a listing with FilesIn, and each run has to leave
// that listing unchanged. The remaining refusals depend on the machine, on folder permissions or a
// memory limit, and count files instead.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    // Folders are listed along with files, so an output folder created by a refused run would show
    // up too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().string());
    return names;
}

} // namespace

TEST(HostProgram, RecordedActionReplaysTheSameParametersAndPixels)
{
    ScratchFolder folder;
    Save(TestImage(64, 48, 3), folder.Path("in.png"));
    // 0.25 and 0.75 are exact in binary, so the record can be searched for the plain text 0.25.
    ProgramRun first = RunLensflare("--lens 35mm --center 0.25,0.75 --brightness 150 --record " +
                                    folder.Path("a.json") + " " + folder.Path("in.png") + " " +
                                    folder.Path("a.png"));
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    const std::string recorded = ReadFile(folder.Path("a.json"));
    EXPECT_NE(recorded.find("\"Brgh\""), std::string::npos);
    // The trailing space belongs to the key, since keys have four characters.
    EXPECT_NE(recorded.find("\"Nkn \""), std::string::npos);
    EXPECT_NE(recorded.find("0.25"), std::string::npos);

    ProgramRun replay =
        RunLensflare("--action " + folder.Path("a.json") + " --record " + folder.Path("b.json") +
                     " " + folder.Path("in.png") + " " + folder.Path("b.png"));
    ASSERT_EQ(replay.exitCode, 0) << replay.errorOutput;
    // The replay is given no lens, centre or brightness, so whatever it records must have come
    // from the action.
    EXPECT_EQ(ReadFile(folder.Path("b.json")), recorded);
    // Compares decoded pixels, not the bytes of the PNG files.
    EXPECT_EQ(Load(folder.Path("b.png")).pixels, Load(folder.Path("a.png")).pixels);
}

TEST(HostProgram, UnknownEntriesPassThroughAndOptionsOverrideTheAction)
{
    ScratchFolder folder;
    Save(TestImage(32, 32, 3), folder.Path("in.png"));
    // Brgh is the entry that --brightness sets: 120 here against 200 on the command line, and the
    // option must win. Xtra and Note must come back out in the record.
    WriteFile(folder.Path("action.json"),
              R"({"dialog": false, "descriptor": [{"key": "Xtra", "integer": 7},
                  {"key": "Brgh", "integer": 120}, {"key": "Note", "string": "golden hour"}]})");
    ProgramRun run = RunLensflare("--action " + folder.Path("action.json") +
                                  " --brightness 200 --record " + folder.Path("out.json") + " " +
                                  folder.Path("in.png") + " " + folder.Path("out.png"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string recorded = ReadFile(folder.Path("out.json"));
    // The action holds only the integers 7 and 120, so a 200 can come only from the option.
    EXPECT_NE(recorded.find("\"integer\": 200"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"Xtra\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"string\": \"golden hour\""), std::string::npos) << recorded;
}

TEST(HostProgram, AlphaTravelsUntouched)
{
    ScratchFolder folder;
    const Image input = TestImage(40, 30, 4);
    Save(input, folder.Path("in.png"));
    // 300 is the highest brightness accepted, 301 being refused below, so the colours get the
    // strongest change while alpha must stay as it was.
    ProgramRun run =
        RunLensflare("--brightness 300 " + folder.Path("in.png") + " " + folder.Path("out.png"));
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const Image output = Load(folder.Path("out.png"));
    // Must come before the loop, which takes every fourth byte, 3, 7, 11 and so on, as alpha; with
    // three channels it would compare colours.
    ASSERT_EQ(output.channels, 4);
    for (size_t i = 3; i < input.pixels.size(); i += 4)
        ASSERT_EQ(output.pixels[i], input.pixels[i]) << "pixel " << i / 4;
}

TEST(HostProgram, BadInputIsRefusedWithOneLineAndNothingWritten)
{
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("good.png"));
    Save(TestImage(16, 16, 4), folder.Path("rgba.png"));
    Save(TestImage(48, 32, 3), folder.Path("good.jpg"), AsJpeg());
    const std::string png = ReadFile(folder.Path("good.png"));
    const std::string jpeg = ReadFile(folder.Path("good.jpg"));
    // The first half still holds the signature, so the file is recognised as a PNG and fails as a
    // damaged one, not as an unknown format.
    WriteFile(folder.Path("truncated.png"), png.substr(0, png.size() / 2));
    WriteFile(folder.Path("truncated.jpg"), jpeg.substr(0, jpeg.size() / 2));
    WriteFile(folder.Path("text.png"), "this is not an image\n");
    WritePlainPng(folder.Path("grey.png"), PNG_COLOR_TYPE_GRAY, 8);
    WritePlainPng(folder.Path("indexed.png"), PNG_COLOR_TYPE_PALETTE, 8);
    WritePlainPng(folder.Path("deep.png"), PNG_COLOR_TYPE_GRAY, 16);
    WriteGreyJpeg(folder.Path("grey.jpg"), 8, 8);
    // One pixel past the limit of 32767, in one direction at a time. A header is enough, as the
    // size is refused before pixel data matters.
    WritePngHeader(folder.Path("wide.png"), 32768, 4);
    WritePngHeader(folder.Path("tall.png"), 4, 32768);
    WriteFile(folder.Path("malformed.json"), "{\"descriptor\": [");
    // Valid JSON with a value of the wrong type, where malformed.json already fails to parse.
    WriteFile(folder.Path("mistyped.json"), R"({"descriptor": [{"key": "Brgh", "integer": "x"}]})");
    WriteFile(folder.Path("badkey.json"),
              R"({"descriptor": [{"key": "Brightness", "integer": 1}]})");
    // An ordinary file that the cases below name where a folder is needed.
    WriteFile(folder.Path("a-file"), "");
    // Has to follow the last fixture and precede the first run, or the comparison in the loop
    // would report the test's own files.
    const std::set<std::string> fixtures = FilesIn(folder.root);

    struct Case {
        const char* what;
        std::string arguments;
        const char* message;
    };
    // good ends in a space and out begins with one, so the cases can be joined in either order;
    // the shell ignores a doubled space.
    const std::string good = folder.Path("good.png") + " ";
    const std::string out = " " + folder.Path("out.png");
    // The /proc cases hold for root as well, because files cannot be created there whatever the
    // user's rights. The area 10,10,8,4 reaches x = 18 in a picture 16 wide, although its height
    // fits.
    const Case cases[] = {
        {"missing file", folder.Path("none.png") + out, "cannot open"},
        {"not an image", folder.Path("text.png") + out, "not a PNG, JPEG, TIFF or WebP"},
        {"truncated PNG", folder.Path("truncated.png") + out, "damaged PNG"},
        {"truncated JPEG", folder.Path("truncated.jpg") + out, "damaged JPEG"},
        {"greyscale PNG", folder.Path("grey.png") + out, "greyscale images are not supported"},
        {"indexed PNG", folder.Path("indexed.png") + out, "indexed-colour images"},
        {"16-bit greyscale PNG", folder.Path("deep.png") + out,
         "16-bit greyscale images are not supported"},
        {"greyscale JPEG", folder.Path("grey.jpg") + out, "greyscale images are not supported"},
        {"32,768 pixels wide", folder.Path("wide.png") + out, "at most 32767"},
        {"32,768 pixels tall", folder.Path("tall.png") + out, "at most 32767"},
        {"alpha into JPEG", folder.Path("rgba.png") + " " + folder.Path("out.jpg"),
         "JPEG has no alpha channel"},
        {"unknown output format", good + folder.Path("out.bmp"), "cannot tell the format"},
        {"output folder is a file", good + folder.Path("a-file/out.png"), "not a folder"},
        {"output folder missing", good + folder.Path("none/out.png"), "no such folder"},
        {"--out-dir is a file", "--out-dir " + folder.Path("a-file") + " " + good, "not a folder"},
        {"unwritable output folder", good + "/proc/out.png", "cannot create files in this folder"},
        {"unwritable --out-dir", "--out-dir /proc " + good, "cannot create files in this folder"},
        {"area outside the image", "--area 10,10,8,4 " + good + out, "lies outside"},
        {"malformed action", "--action " + folder.Path("malformed.json") + " " + good + out,
         "not valid JSON"},
        {"mistyped action", "--action " + folder.Path("mistyped.json") + " " + good + out,
         "whole number"},
        {"bad key", "--action " + folder.Path("badkey.json") + " " + good + out, "four-character"},
        {"brightness out of range", "--brightness 301 " + good + out, "--brightness"},
        {"unknown lens", "--lens fisheye " + good + out, "--lens"},
        {"centre not a pair", "--center 0.5 " + good + out, "--center"},
        {"area not four numbers", "--area 1,2,3 " + good + out, "--area"},
        {"quality out of range", "--quality 0 " + good + out, "--quality"},
        {"unknown format", "--format bmp " + good + out, "--format"},
        {"canvas too large", "--canvas 32768x10" + out, "--canvas"},
        {"missing output", good, "expected INPUT and OUTPUT"},
        {"--out-dir without files", "--out-dir " + folder.Path("done"), "expected FILE"},
    };
    for (const Case& c : cases) {
        ProgramRun run = RunLensflare(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.what;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos)
            << c.what << ": " << run.errorOutput;
        // One newline means a single line of error, with no progress or usage text around it.
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << c.what;
        EXPECT_EQ(run.errorOutput.rfind("lensflare: ", 0), 0u) << c.what;
        EXPECT_EQ(FilesIn(folder.root), fixtures) << c.what << ": nothing may be written";
    }
}

// Permissions do not stop root, so this one needs an ordinary user.
TEST(HostProgram, UnwritableOutputFolderIsRefusedBeforeAnyWork)
{
    // GTEST_SKIP returns from the test, so no locked folder is made for root.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("in.png"));
    std::filesystem::create_directory(folder.Path("locked"));
    // Read and execute without write: the folder can be entered and its files counted, but nothing
    // can be created in it.
    std::filesystem::permissions(folder.Path("locked"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
    // Both ways of naming the destination, an output path and --out-dir, must meet the same check.
    for (const std::string& arguments :
         {folder.Path("in.png") + " " + folder.Path("locked/out.png"),
          "--out-dir " + folder.Path("locked") + " " + folder.Path("in.png")}) {
        ProgramRun run = RunLensflare(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.errorOutput.find("cannot create files in this folder"), std::string::npos)
            << run.errorOutput;
        EXPECT_EQ(CountFiles(folder.Path("locked")), 0);
    }
    // The checks in the loop are EXPECT, which carry on after a failure, so this line is still
    // reached and the folder does not stay locked.
    std::filesystem::permissions(folder.Path("locked"), std::filesystem::perms::owner_all);
}

// A header asking for more memory than the process may use is refused before decoding.
TEST(HostProgram, ImageTooLargeForMemoryIsRefusedFromItsHeader)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves far more address space for its shadow memory than the limit below
    // allows.
    GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
#endif
    ScratchFolder folder;
    // 30000 is within the limit of 32767 per side, so the refusal has to come from the memory
    // needed: 30000 * 30000 * 3 bytes.
    WritePngHeader(folder.Path("huge.png"), 30000, 30000); // 2.7 GB of RGB
    // ulimit -v counts in units of 1024 bytes, so the process gets about 1 GB of address space,
    // less than half of what the pixels need.
    ProgramRun run = RunLensflare(
        "--quiet " + folder.Path("huge.png") + " " + folder.Path("out.png"), "ulimit -v 1000000; ");
    EXPECT_EQ(run.exitCode, 2) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("of memory, more than"), std::string::npos) << run.errorOutput;
    // The one file left is huge.png itself.
    EXPECT_EQ(CountFiles(folder.root), 1);
}
