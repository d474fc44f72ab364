// Ctrl-C, sent as SIGINT by the test while a large image is rendered or written: the program
// stops with exit code 1 and leaves neither the output nor a temporary file. How quickly it
// stops is measured by bench/cancel_bench.cpp; here a hang guard only.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

bool HoldsTemporaryFile(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

} // namespace

TEST(Interrupt, CtrlCStopsAndLeavesNoFile)
{
    // One thread makes the render of this canvas last seconds, and its PNG longer; with four,
    // the PNG's bands are written in parallel.
    struct Case {
        const char* during;
        std::vector<std::string> flare; // the write cases render quickly and write long
        bool duringWrite;
        bool toStandardOutput;
        const char* threads;
    };
    const std::vector<std::string> slowRender = {"--lens", "105mm", "--brightness", "300"};
    const std::vector<std::string> quickRender = {"--lens", "zoom", "--brightness", "10"};
    const Case cases[] = {
        {"the render", slowRender, false, false, "1"},
        {"the write", quickRender, true, false, "1"},
        {"the parallel write", quickRender, true, false, "4"},
        {"the render, written to standard output", slowRender, false, true, "1"},
    };
    for (const Case& c : cases) {
        setenv("LENSFLARE_THREADS", c.threads, 1);
        ScratchFolder folder;
        const std::string piped = folder.Path("piped.png");
        std::vector<std::string> arguments = c.flare;
        for (const std::string& argument :
             {std::string("--canvas"), std::string("12000x8000"),
              c.toStandardOutput ? std::string("-") : folder.Path("out.png")})
            arguments.push_back(argument);
        TerminalRun run(arguments, c.toStandardOutput ? piped : "");
        if (c.duringWrite) {
            // The signal follows the sighting at once; the file may be renamed a moment later.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool writing = false;
            while (!(writing = HoldsTemporaryFile(folder.root)) &&
                   std::chrono::steady_clock::now() < until)
                run.WaitFor("\n", 0.01);
            ASSERT_TRUE(writing) << run.Seen();
        } else {
            ASSERT_TRUE(run.WaitFor("rendering", 60)) << run.Seen();
        }
        run.Signal(SIGINT);
        EXPECT_EQ(run.Wait(), 1) << c.during << ": " << run.Seen();
        EXPECT_NE(run.Seen().find("cancelled; nothing written"), std::string::npos)
            << c.during << ": " << run.Seen();
        EXPECT_EQ(CountFiles(folder.root), c.toStandardOutput ? 1 : 0) << c.during;
        if (c.toStandardOutput) {
            EXPECT_EQ(ReadFile(piped), "") << "nothing reaches standard output";
        }
    }
    unsetenv("LENSFLARE_THREADS");
}
