// Many files in one run: each written as a run of its own would write it, a bad file reported
// and skipped, and a run that could only go wrong refused before it starts.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

size_t Lines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(Batch, ThreeFilesOneCorruptGiveTwoOutputsOneErrorLineAndExitCodeTwo)
{
    ScratchFolder folder;
    Save(TestImage(64, 48, 3), folder.Path("a.png"));
    Save(TestImage(40, 60, 3), folder.Path("c.jpg"), AsJpeg());
    WriteFile(folder.Path("b.png"), ReadFile(folder.Path("a.png")).substr(0, 100));
    ProgramRun run =
        RunLensflare("--quiet --out-dir " + folder.Path("done") + " " + folder.Path("a.png") + " " +
                     folder.Path("b.png") + " " + folder.Path("c.jpg"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(Lines(run.errorOutput), 1u) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.rfind("lensflare: " + folder.Path("b.png") + ": damaged PNG", 0), 0u)
        << run.errorOutput;
    EXPECT_EQ(CountFiles(folder.Path("done")), 2);
    EXPECT_TRUE(FileExists(folder.Path("done/a.png")));
    EXPECT_TRUE(FileExists(folder.Path("done/c.jpg")));
}

TEST(Batch, EveryFileComesOutAsItsOwnRunWouldWriteIt)
{
    ScratchFolder folder;
    std::string inputs;
    for (int i = 0; i < 6; ++i) {
        const std::string name = folder.Path("in" + std::to_string(i) + ".png");
        Save(TestImage(50 + 7 * i, 40 + 3 * i, i % 2 ? 4 : 3), name);
        inputs += " " + name;
    }
    const std::string flare = "--lens 35mm --center 0.3,0.6 --brightness 170 ";
    ProgramRun batch = RunLensflare(flare + "--format jpeg --convert --quality 95 --out-dir " +
                                    folder.Path("done") + inputs);
    ASSERT_EQ(batch.exitCode, 0) << batch.errorOutput;
    EXPECT_EQ(batch.errorOutput, "");
    for (int i = 0; i < 6; ++i) {
        const std::string name = "in" + std::to_string(i);
        ProgramRun single =
            RunLensflare(flare + "--convert --quality 95 " + folder.Path(name + ".png") + " " +
                         folder.Path(name + ".jpg"));
        ASSERT_EQ(single.exitCode, 0) << single.errorOutput;
        EXPECT_EQ(ReadFile(folder.Path("done/" + name + ".jpg")),
                  ReadFile(folder.Path(name + ".jpg")))
            << name;
    }
}

TEST(Batch, RunsThatWouldOverwriteAreRefusedBeforeAnyWork)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("other"));
    Save(TestImage(16, 16, 3), folder.Path("a.png"));
    Save(TestImage(16, 16, 3), folder.Path("other/a.png"));
    struct Case {
        const char* what;
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"two inputs of one name",
         "--out-dir " + folder.Path("done") + " " + folder.Path("a.png") + " " +
             folder.Path("other/a.png"),
         "would be written to"},
        {"output over its input", "--out-dir " + folder.root + " " + folder.Path("a.png"),
         "would replace the input"},
        {"standard input", "--out-dir " + folder.Path("done") + " -", "standard input"},
    };
    for (const Case& c : cases) {
        ProgramRun run = RunLensflare(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.what;
        EXPECT_EQ(Lines(run.errorOutput), 1u) << c.what << ": " << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos)
            << c.what << ": " << run.errorOutput;
        EXPECT_EQ(CountFiles(folder.root), 1) << c.what;
        EXPECT_TRUE(!FileExists(folder.Path("done")) || CountFiles(folder.Path("done")) == 0)
            << c.what;
    }
}
