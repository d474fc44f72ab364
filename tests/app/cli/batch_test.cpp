// Many files in one run: each written as a run of its own would write it, a bad file reported
// and skipped, and a run that could only go wrong refused before it starts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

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

// The files after the first rendered one go to render lanes with module instances of their
// own: with the first file damaged, the second is rendered first and gives the record, and
// every file still comes out as its own run writes it.
TEST(Batch, AfterADamagedFirstFileTheNextRecordsTheRunAndEveryFileIsAsItsOwnRun)
{
    ScratchFolder folder;
    WriteFile(folder.Path("in0.png"), std::string("\x89PNG\r\n\x1a\n", 8));
    std::string inputs = " " + folder.Path("in0.png");
    for (int i = 1; i < 6; ++i) {
        const std::string name = folder.Path("in" + std::to_string(i) + ".png");
        Save(TestImage(30 + 11 * i, 50 - 3 * i, 3), name);
        inputs += " " + name;
    }
    const std::string flare = "--quiet --lens 105mm --brightness 140 ";
    ProgramRun batch = RunLensflare(flare + "--record " + folder.Path("batch.json") +
                                    " --out-dir " + folder.Path("done") + inputs);
    EXPECT_EQ(batch.exitCode, 2) << batch.errorOutput;
    EXPECT_EQ(Lines(batch.errorOutput), 1u) << batch.errorOutput;
    ProgramRun single = RunLensflare(flare + "--record " + folder.Path("single.json") + " " +
                                     folder.Path("in1.png") + " " + folder.Path("single.png"));
    ASSERT_EQ(single.exitCode, 0) << single.errorOutput;
    EXPECT_EQ(ReadFile(folder.Path("batch.json")), ReadFile(folder.Path("single.json")));
    for (int i = 1; i < 6; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        const std::string own = folder.Path("own" + std::to_string(i) + ".png");
        ASSERT_EQ(RunLensflare(flare + folder.Path(name) + " " + own).exitCode, 0);
        EXPECT_EQ(ReadFile(folder.Path("done/" + name)), ReadFile(own)) << name;
    }
}

// A file slow to read (here a pipe whose data comes late) holds up no other: the files after
// it are rendered and written meanwhile.
TEST(Batch, AFileSlowToReadHoldsUpNoOther)
{
    ScratchFolder folder;
    const std::string slow = folder.Path("slow.png"), quick = folder.Path("quick.png");
    Save(TestImage(64, 48, 3), quick);
    ASSERT_EQ(mkfifo(slow.c_str(), 0600), 0);
    TerminalRun run({"--quiet", "--out-dir", folder.Path("done"), slow, quick});
    bool quickWritten = false;
    for (int wait = 0; wait < 400 && !quickWritten; ++wait) { // a hang guard of 20 s
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        quickWritten = FileExists(folder.Path("done/quick.png"));
    }
    WriteFile(slow, ReadFile(quick));
    EXPECT_EQ(run.Wait(), 0) << run.Seen();
    EXPECT_TRUE(quickWritten) << "the quick file waited for the slow one";
    EXPECT_EQ(Load(folder.Path("done/slow.png")).pixels,
              Load(folder.Path("done/quick.png")).pixels);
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

// Through one reader, each file is read into the memory the file before it left: larger and
// smaller pictures, alpha, 16 bits and a file that fails in between come out as their own runs
// write them.
TEST(Batch, FilesReadIntoTheMemoryOfFinishedOnesComeOutAsTheirOwnRunsWriteThem)
{
    ScratchFolder folder;
    std::vector<uint16_t> deep(size_t(70) * 52 * 3);
    for (size_t i = 0; i < deep.size(); ++i)
        deep[i] = uint16_t(i * 2654435761u >> 16);
    WriteRgb16Png(folder.Path("b-deep.png"), 70, 52, deep);
    Save(TestImage(96, 72, 3), folder.Path("a-large.png"));
    Save(TestImage(90, 70, 3), folder.Path("c-photo.jpg"), AsJpeg());
    Save(TestImage(64, 48, 4), folder.Path("d-alpha.png"));
    WriteFile(folder.Path("e-damaged.png"), ReadFile(folder.Path("a-large.png")).substr(0, 900));
    Save(TestImage(80, 60, 4), folder.Path("f-alpha.png"));
    Save(TestImage(120, 90, 3), folder.Path("g-larger.png"));
    Save(TestImage(110, 84, 3), folder.Path("h-photo.jpg"), AsJpeg());
    const std::vector<std::string> names = {"a-large.png",  "b-deep.png",    "c-photo.jpg",
                                            "d-alpha.png",  "e-damaged.png", "f-alpha.png",
                                            "g-larger.png", "h-photo.jpg"};
    std::string inputs;
    for (const std::string& name : names)
        inputs += " " + folder.Path(name);
    const std::string oneReader = "LENSFLARE_THREADS=1 ";
    const std::string flare = "--quiet --lens 105mm --center 0.6,0.4 ";
    ProgramRun batch = RunLensflare(flare + "--out-dir " + folder.Path("done") + inputs, oneReader);
    EXPECT_EQ(batch.exitCode, 2);
    EXPECT_EQ(Lines(batch.errorOutput), 1u) << batch.errorOutput;
    EXPECT_EQ(batch.errorOutput.rfind("lensflare: " + folder.Path("e-damaged.png") + ":", 0), 0u)
        << batch.errorOutput;
    EXPECT_EQ(CountFiles(folder.Path("done")), int(names.size()) - 1);
    std::filesystem::create_directory(folder.Path("single"));
    for (const std::string& name : names) {
        if (name == "e-damaged.png")
            continue;
        ProgramRun single = RunLensflare(
            flare + folder.Path(name) + " " + folder.Path("single/" + name), oneReader);
        ASSERT_EQ(single.exitCode, 0) << name << ": " << single.errorOutput;
        EXPECT_TRUE(ReadFile(folder.Path("done/" + name)) ==
                    ReadFile(folder.Path("single/" + name)))
            << name;
    }
}

// Under a data limit (ulimit -d, which the program takes as its memory), pictures too large for
// the next one to be read ahead still all come out, read one after another; with more threads
// than the limit holds, files fail with a line naming them, the program never aborts, and no
// output is left partial.
TEST(Batch, UnderAMemoryLimitFilesCompleteOneAfterAnotherOrFailCleanly)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a small data limit";
#endif
    ScratchFolder folder;
    Save(TestImage(3700, 3500, 3), folder.Path("in0.png")); // 37 MB: two exceed half of 146 MB
    std::string inputs = " " + folder.Path("in0.png");
    for (int i = 1; i < 4; ++i) {
        const std::string name = folder.Path("in" + std::to_string(i) + ".png");
        std::filesystem::copy_file(folder.Path("in0.png"), name);
        inputs += " " + name;
    }
    const std::string flare = "--quiet --format jpeg "; // quicker than PNG on one thread
    ProgramRun single = RunLensflare(flare + folder.Path("in0.png") + " " + folder.Path("a.jpg"));
    ASSERT_EQ(single.exitCode, 0) << single.errorOutput;
    const std::string expected = ReadFile(folder.Path("a.jpg"));
    const struct {
        const char* threads;
        int kilobytes;
        bool completes;
    } cases[] = {{"1", 150000, true},
                 {"2", 120000, false},
                 {"4", 200000, false},
                 {"8", 250000, false},
                 {"15", 300000, false}};
    int index = 0;
    for (const auto& c : cases) {
        const std::string into = folder.Path("out" + std::to_string(index++));
        const std::string limit =
            "ulimit -d " + std::to_string(c.kilobytes) + "; LENSFLARE_THREADS=" + c.threads + " ";
        ProgramRun run = RunLensflare(flare + "--out-dir " + into + inputs, limit);
        const std::string what = std::string(c.threads) + " threads, " +
                                 std::to_string(c.kilobytes) + " kB: " + run.errorOutput;
        if (c.completes) {
            EXPECT_EQ(run.exitCode, 0) << what;
            EXPECT_EQ(CountFiles(into), 4) << what;
        } else {
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2 || run.exitCode == 3) << what;
        }
        EXPECT_EQ(run.errorOutput.find("unexpected"), std::string::npos) << what;
        if (!std::filesystem::exists(into))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(into))
            EXPECT_TRUE(ReadFile(entry.path().string()) == expected)
                << what << ": " << entry.path().filename() << " is not a whole output";
    }
}

// --timings says, for a batch, how long the rendering stalled behind the reads and for room to
// read: parts of the run's own time.
TEST(Batch, TimingsTellHowLongTheRenderingWaitedForReadsAndForRoom)
{
    ScratchFolder folder;
    std::string inputs;
    for (int i = 0; i < 3; ++i) {
        inputs += " " + folder.Path("in" + std::to_string(i) + ".png");
        Save(TestImage(40 + 9 * i, 30, 3), folder.Path("in" + std::to_string(i) + ".png"));
    }
    ProgramRun batch = RunLensflare("--quiet --timings --out-dir " + folder.Path("done") + inputs);
    ASSERT_EQ(batch.exitCode, 0) << batch.errorOutput;
    double read = -1, filter = -1, write = -1, wall = -1, forReads = -1, forRoom = -1;
    int files = 0, length = 0;
    ASSERT_EQ(std::sscanf(batch.errorOutput.c_str(),
                          "lensflare: read %lf s, filter %lf s, write %lf s; %d files in %lf s; "
                          "rendering waited %lf s for reads, %lf s for room\n%n",
                          &read, &filter, &write, &files, &wall, &forReads, &forRoom, &length),
              7)
        << batch.errorOutput;
    EXPECT_EQ(size_t(length), batch.errorOutput.size()) << batch.errorOutput;
    EXPECT_EQ(files, 3);
    EXPECT_GE(forReads, 0);
    EXPECT_GE(forRoom, 0);
    EXPECT_LE(forReads + forRoom, wall) << batch.errorOutput;

    ProgramRun single = RunLensflare("--quiet --timings" + inputs.substr(0, inputs.find(' ', 1)) +
                                     " " + folder.Path("one.png"));
    ASSERT_EQ(single.exitCode, 0) << single.errorOutput;
    EXPECT_EQ(single.errorOutput.find("waited"), std::string::npos) << single.errorOutput;
}
