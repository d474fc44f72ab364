// Ctrl-C, sent as SIGINT by the test while a large image is rendered or written: the program
// stops within a second with exit code 1 and leaves neither the output nor a temporary file.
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

TEST(Interrupt, CtrlCStopsWithinASecondAndLeavesNoFile)
{
    // One render thread makes the render of this canvas last seconds; its PNG takes longer.
    setenv("LENSFLARE_THREADS", "1", 1);
    struct Case {
        const char* during;
        std::vector<std::string> flare; // the write case renders quickly and writes long
        bool duringWrite;
        bool toStandardOutput;
    };
    const std::vector<std::string> slowRender = {"--lens", "105mm", "--brightness", "300"};
    const std::vector<std::string> quickRender = {"--lens", "zoom", "--brightness", "10"};
    const Case cases[] = {
        {"the render", slowRender, false, false},
        {"the write", quickRender, true, false},
        {"the render, written to standard output", slowRender, false, true},
    };
    for (const Case& c : cases) {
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
        const auto sent = std::chrono::steady_clock::now();
        run.Signal(SIGINT);
        const int exitCode = run.Wait();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(exitCode, 1) << c.during << ": " << run.Seen();
        EXPECT_LT(seconds, 1.0) << c.during;
        EXPECT_NE(run.Seen().find("cancelled; nothing written"), std::string::npos)
            << c.during << ": " << run.Seen();
        EXPECT_EQ(CountFiles(folder.root), c.toStandardOutput ? 1 : 0) << c.during;
        if (c.toStandardOutput) {
            EXPECT_EQ(ReadFile(piped), "") << "nothing reaches standard output";
        }
    }
    unsetenv("LENSFLARE_THREADS");
}
