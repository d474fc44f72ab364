// How the program behaves at a terminal and in a pipe: help that fits, the version, a
// progress line only on a terminal and never in the image data, and no image data written
// to a terminal.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

#include "fixtures.h"
#include "run_program.h"

// The shell redirects the help into a file, which is then read back line by line. Both limits are
// inclusive: a line of exactly 80 and a text of exactly 40 lines still pass.
TEST(Manners, HelpFitsATerminalAndShowsExamples)
{
    ScratchFolder folder;
    ProgramRun run = RunLensflare("--help > " + folder.Path("help.txt"));
    ASSERT_EQ(run.exitCode, 0);
    const std::string help = ReadFile(folder.Path("help.txt"));
    std::istringstream lines(help);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // size() counts bytes, so a character outside ASCII would use up more than one of the 80.
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_LE(count, 40);
    for (const char* shown : {"usage: lensflare", "--out-dir", "--area", "--canvas", "--quality",
                              "--convert", "--quiet", "examples:", "exit codes"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
}

// Takes the option names from the help text itself, so an option added there is looked for in the
// manual page without a change here.
TEST(Manners, ManualPageDescribesEveryOptionOfTheHelp)
{
    ScratchFolder folder;
    ASSERT_EQ(RunLensflare("--help > " + folder.Path("help.txt")).exitCode, 0);
    const std::string help = ReadFile(folder.Path("help.txt"));
    // groff writes "-" as "\-" in option names.
    std::string manual = ReadFile(ManualPagePath());
    // The search restarts at the beginning after each replacement; it ends because each round
    // removes one backslash.
    for (size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.replace(at, 2, "-");
    ASSERT_FALSE(manual.empty());
    std::istringstream words(help);
    std::string word;
    while (words >> word)
        if (word.rfind("--", 0) == 0 && word.size() > 2) {
            // Cuts what follows the name: "--quiet," becomes "--quiet". The search starts at 2,
            // and when neither sign occurs the whole word is kept.
            const std::string option = word.substr(0, word.find_first_of(",=", 2));
            EXPECT_NE(manual.find(option), std::string::npos) << option;
        }
}

TEST(Manners, VersionIsOneLine)
{
    ScratchFolder folder;
    ASSERT_EQ(RunLensflare("--version > " + folder.Path("version.txt")).exitCode, 0);
    const std::string version = ReadFile(folder.Path("version.txt"));
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(version.rfind("lensflare ", 0), 0u) << version;
    // Exactly one newline: a second line fails, and so does a version without its line end.
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1);
}

TEST(Manners, ProgressOnlyOnATerminalAndNeverInTheImageData)
{
    ScratchFolder folder;
    Save(TestImage(600, 400, 3), folder.Path("in.png"));
    const std::string in = folder.Path("in.png");

    // The output "-" is standard output, which goes to piped.png here, while the progress line
    // still reaches the terminal.
    TerminalRun atTerminal({"--brightness", "300", in, "-"}, folder.Path("piped.png"));
    EXPECT_EQ(atTerminal.Wait(), 0) << atTerminal.Seen();
    EXPECT_NE(atTerminal.Seen().find("rendering 100%"), std::string::npos) << atTerminal.Seen();
    // Progress text mixed into the stream would corrupt the PNG, so decoding it at its full width
    // shows that the two were kept apart.
    EXPECT_EQ(Load(folder.Path("piped.png")).width, 600) << "the image data is intact";

    // Also on a terminal, so the silence comes from --quiet and not from a missing terminal.
    TerminalRun quiet({"--quiet", in, folder.Path("quiet.png")});
    EXPECT_EQ(quiet.Wait(), 0);
    EXPECT_EQ(quiet.Seen(), "");

    // No --quiet here: with the error output captured instead of shown on a terminal, the progress
    // line must stay away by itself.
    ProgramRun notATerminal = RunLensflare(in + " " + folder.Path("out.png"));
    EXPECT_EQ(notATerminal.exitCode, 0);
    EXPECT_EQ(notATerminal.errorOutput, "");
}

TEST(Manners, ProgressCoversReadingRenderingAndWritingAndCountsTheFilesOfABatch)
{
    ScratchFolder folder;
    const std::string in = folder.Path("in.png");
    Save(TestImage(300, 200, 3), in);
    TerminalRun single({in, folder.Path("out.png")});
    EXPECT_EQ(single.Wait(), 0) << single.Seen();
    // The stages are looked for after the run has ended, so Seen() must hold the earlier states of
    // the progress line too, not just its last one.
    for (const char* stage : {"reading 100%", "rendering 100%", "writing 100%"}) {
        EXPECT_NE(single.Seen().find(std::string("lensflare: ") + stage), std::string::npos)
            << stage << " in " << single.Seen();
    }

    // With a record to keep, the first file renders alone before the lanes open, so the
    // second file's render is the only one on the line.
    Save(TestImage(300, 200, 3), folder.Path("in.jpg"), AsJpeg());
    TerminalRun batch({"--record", folder.Path("run.json"), "--out-dir", folder.Path("done"), in,
                       folder.Path("in.jpg")});
    EXPECT_EQ(batch.Wait(), 0) << batch.Seen();
    // The numbers follow the order of the arguments: #1 is in.png and #2 is in.jpg.
    for (const char* shown : {"0 of 2 done, reading #1", "rendering #2", "2 of 2 done"}) {
        EXPECT_NE(batch.Seen().find(shown), std::string::npos) << shown << " in " << batch.Seen();
    }
}

TEST(Manners, ImageDataIsNotWrittenToATerminal)
{
    ScratchFolder folder;
    Save(TestImage(16, 16, 3), folder.Path("in.png"));
    // No file is given for standard output this time, so "-" leads to the terminal itself and the
    // run must end with exit code 2.
    TerminalRun run({folder.Path("in.png"), "-"});
    EXPECT_EQ(run.Wait(), 2);
    EXPECT_NE(run.Seen().find("lensflare: standard output: image data is not written to a "
                              "terminal"),
              std::string::npos)
        << run.Seen();
}
