// Every signal that would end the program (Ctrl-C's INT, TERM, a closed terminal's HUP, QUIT,
// PIPE), sent by the test while an image is read, rendered or written, ends the run as a
// cancel: exit code 1, one "cancelled" line, neither the output nor a temporary file left.
// A reader of standard output that went away cancels the same way. How quickly the program
// stops is measured by bench/cancel_bench.cpp; here a hang guard only.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "run_program.h"

namespace {

bool HoldsTemporaryFile(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

enum class Phase { Reading, Rendering, Writing, ParallelWriting, RenderingToStandardOutput };

const char* PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::Reading:
        return "reading";
    case Phase::Rendering:
        return "rendering";
    case Phase::Writing:
        return "writing";
    case Phase::ParallelWriting:
        return "writing the PNG's bands in parallel";
    case Phase::RenderingToStandardOutput:
        break;
    }
    return "rendering to standard output";
}

// Opens the FIFO for writing once the program has opened it for reading.
int OpenWhenRead(const std::string& fifo)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int writer = -1;
    while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return writer;
}

} // namespace

TEST(Interrupt, EverySignalInEveryPhaseCancelsAndLeavesNoFile)
{
    // One thread makes the render of this canvas last seconds, and its PNG longer; with four,
    // the PNG's bands are written in parallel.
    const std::vector<std::string> slowRender = {"--lens", "105mm", "--brightness", "300"};
    const std::vector<std::string> quickRender = {"--lens", "zoom", "--brightness", "10"};
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        for (const Phase phase : {Phase::Reading, Phase::Rendering, Phase::Writing,
                                  Phase::ParallelWriting, Phase::RenderingToStandardOutput}) {
            const bool writing = phase == Phase::Writing || phase == Phase::ParallelWriting;
            setenv("LENSFLARE_THREADS", phase == Phase::ParallelWriting ? "4" : "1", 1);
            const std::string what =
                std::string(strsignal(signalNumber)) + " while " + PhaseName(phase);
            ScratchFolder folder;
            const bool toStandardOutput = phase == Phase::RenderingToStandardOutput;
            const std::string piped = folder.Path("piped.png"), fifo = folder.Path("in.fifo");
            std::vector<std::string> arguments = writing ? quickRender : slowRender;
            if (phase == Phase::Reading) {
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                arguments.push_back(fifo);
            } else {
                arguments.push_back("--canvas");
                arguments.push_back("12000x8000");
            }
            arguments.push_back(toStandardOutput ? "-" : folder.Path("out.png"));
            TerminalRun run(arguments, toStandardOutput ? piped : "");
            int writer = -1;
            if (phase == Phase::Reading) {
                // The header of a large image and no pixels: the program waits in its read.
                writer = OpenWhenRead(fifo);
                ASSERT_GE(writer, 0) << what << ": " << run.Seen();
                Save(TestImage(8, 8, 3), folder.Path("small.png"));
                const std::string head = ReadFile(folder.Path("small.png")).substr(0, 33);
                ASSERT_EQ(write(writer, head.data(), head.size()), ssize_t(head.size()));
                std::filesystem::remove(folder.Path("small.png"));
            } else if (writing) {
                // The signal follows the sighting at once; the file may be renamed a moment later.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                bool seen = false;
                while (!(seen = HoldsTemporaryFile(folder.root)) &&
                       std::chrono::steady_clock::now() < until)
                    run.WaitFor("\n", 0.01);
                ASSERT_TRUE(seen) << what << ": " << run.Seen();
            } else {
                ASSERT_TRUE(run.WaitFor("rendering", 60)) << what << ": " << run.Seen();
            }
            run.Signal(signalNumber);
            EXPECT_EQ(run.Wait(), 1) << what << ": " << run.Seen();
            if (writer >= 0)
                close(writer);
            EXPECT_NE(run.Seen().find("cancelled; nothing written"), std::string::npos)
                << what << ": " << run.Seen();
            EXPECT_EQ(CountFiles(folder.root), toStandardOutput ? 1 : 0) << what;
            EXPECT_FALSE(HoldsTemporaryFile(folder.root)) << what;
            if (toStandardOutput) {
                EXPECT_EQ(ReadFile(piped), "") << what << ": nothing reaches standard output";
            }
        }
    unsetenv("LENSFLARE_THREADS");
}

// Standard output is a pipe whose reader has gone: the write fails and the run cancels,
// instead of the program dying of SIGPIPE.
TEST(Interrupt, AClosedPipeAsStandardOutputCancels)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const ProgramRun run = RunLensflare("--quiet --canvas 64x48 - 1>&" + std::to_string(ends[1]));
    close(ends[1]);
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "lensflare: standard output: cancelled; nothing written\n");
}
