// Command-line conventions: --option=value as well as --option value, lenses by number, and
// the action read from standard input or recorded to standard output.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "fixtures.h"
#include "run_program.h"

namespace {

// The action that a run with these options records, written to standard output.
std::string RecordedBy(const ScratchFolder& folder, const std::string& options)
{
    // --record - leaves the JSON on standard output, and the shell's redirection catches it. Each
    // call overwrites recorded.json, so the text is returned rather than the path.
    ProgramRun run = RunLensflare(options + " --record - " + folder.Path("in.png") + " " +
                                  folder.Path("out.png") + " >" + folder.Path("recorded.json"));
    EXPECT_EQ(run.exitCode, 0) << options << ": " << run.errorOutput;
    return ReadFile(folder.Path("recorded.json"));
}

} // namespace

TEST(Conventions, EqualsFormsAndLensNumbersMeanTheSame)
{
    ScratchFolder folder;
    Save(TestImage(40, 30, 3), folder.Path("in.png"));
    // The help's order: zoom, movie, 35mm, 105mm are lenses 0 to 3.
    const struct {
        // In the last pair the area's corner comes off first: (10 - 5) / 20 = 0.25 and (10 - 5) /
        // 10 = 0.5.
        std::string given, meant;
    } cases[] = {
        {"--lens 0", "--lens zoom"},
        {"--lens 1", "--lens movie"},
        {"--lens=2", "--lens 35mm"},
        {"--lens 3", "--lens 105mm"},
        {"--center=0.3,0.7 --brightness=150", "--center 0.3,0.7 --brightness 150"},
        {"--centre=10,10px --area=5,5,20,10", "--center 0.25,0.5 --area 5,5,20,10"},
    };
    for (const auto& c : cases) {
        const std::string meant = RecordedBy(folder, c.meant);
        // Guards the comparison below: two runs that both recorded nothing would otherwise count
        // as equal.
        EXPECT_NE(meant.find("\"descriptor\""), std::string::npos) << meant;
        EXPECT_EQ(RecordedBy(folder, c.given), meant) << c.given;
    }
}

TEST(Conventions, ActionFromStandardInputAndRecordToStandardOutput)
{
    ScratchFolder folder;
    Save(TestImage(40, 30, 3), folder.Path("in.png"));
    const std::string files = " " + folder.Path("in.png") + " " + folder.Path("out.png");
    // Makes the reference picture and the action through ordinary files, before either goes
    // through a pipe.
    ASSERT_EQ(RunLensflare("--lens 35mm --center 0.2,0.3 --record " + folder.Path("look.json") +
                           " " + folder.Path("in.png") + " " + folder.Path("expected.png"))
                  .exitCode,
              0);
    const std::string look = ReadFile(folder.Path("look.json"));
    // The image goes to a named file, so standard output carries the JSON alone and can be
    // compared whole with the action that was fed in.
    ProgramRun piped = RunLensflare("--action - --record -" + files + " <" +
                                    folder.Path("look.json") + " >" + folder.Path("again.json"));
    ASSERT_EQ(piped.exitCode, 0) << piped.errorOutput;
    EXPECT_EQ(ReadFile(folder.Path("again.json")), look);
    EXPECT_TRUE(ReadFile(folder.Path("out.png")) == ReadFile(folder.Path("expected.png")));
}

TEST(Conventions, MisusesAreRefusedWithOneLineAndNothingWritten)
{
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("in.png"));
    // A well-formed action with no entries, so the case that feeds it to standard input is refused
    // for the clash with the image and not for the action's content.
    WriteFile(folder.Path("look.json"), R"({"descriptor": []})");
    const std::string in = " " + folder.Path("in.png"), out = " " + folder.Path("out.png");
    const struct {
        const char* name;
        // message is the start of the expected line, after the program's name; the rest of the
        // wording is left open.
        std::string arguments, message;
    } cases[] = {
        {"a value for a switch", "--quiet=yes" + in + out, "option --quiet takes no value"},
        {"a value for no option", "--=x" + in + out, "unknown option --=x"},
        {"a lens number past 3", "--lens 4" + in + out, "--lens must be"},
        {"an empty value", "--brightness=" + in + out, "--brightness must be"},
        {"an empty action file", "--action=" + in + out, "--action must be a file"},
        {"a centre with a unit it does not know", "--center 3,4cm" + in + out, "--center must be"},
        {"the action and the image both on standard input",
         "--action - -" + out + " <" + folder.Path("look.json"),
         "--action - and the image would both come from standard input"},
        {"the record and the image both on standard output",
         "--record -" + in + " - >" + folder.Path("stdout.png"),
         "--record - and the image would both go to standard output"},
    };
    for (const auto& c : cases) {
        ProgramRun run = RunLensflare(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.name;
        // rfind from position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(run.errorOutput.rfind("lensflare: " + c.message, 0), 0u)
            << c.name << ": " << run.errorOutput;
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << c.name;
        EXPECT_FALSE(FileExists(folder.Path("out.png"))) << c.name;
        // Only the last case redirects into stdout.png. In the earlier ones the file is not there,
        // and this check counts on ReadFile giving an empty string for it.
        EXPECT_EQ(ReadFile(folder.Path("stdout.png")), "") << c.name;
    }
}
