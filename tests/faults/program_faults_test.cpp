// The host program meeting real failures of the module: every allocation failing in turn and
// aborts at polls spread over every lens. It reports them and leaves no file behind.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "app/image_files/image_io.h"
#include "lens_cases.h"
#include "run_program.h"

namespace {

// Each test first makes a run without faults to learn how many allocations and polls the chosen
// lens causes, then repeats the same command line with one environment variable naming the
// allocation to fail or the poll to abort at. All runs share one scratch folder, so the clean run
// deletes its own files before the faulted runs count what is left.
struct Counts {
    int allocations = 0, polls = 0;
};

class ProgramFaults : public testing::TestWithParam<LensCase> {
protected:
    void SetUp() override
    {
        const std::string module =
            std::string(std::getenv("LENSFLARE_OUTPUT_DIR")) + "/lib/LensFlare.so";
        setenv("LENSFLARE_FAULT_TARGET", module.c_str(), 1);
        setenv("LENSFLARE_THREADS", "4", 1);
        std::string error;
        ASSERT_TRUE(WriteImage(folder.Path("in.png"), TestImage(90, 60, 3), error)) << error;
        arguments = std::string("--module " FAULT_MODULE_PATH " --lens ") + GetParam().name +
                    " --brightness 140 --record " + folder.Path("action.json") + " " +
                    folder.Path("in.png") + " " + folder.Path("out.png");
    }
    void TearDown() override
    {
        // Variables set with setenv outlast the test, so one left behind would fault the next
        // lens's clean run.
        for (const char* name :
             {"LENSFLARE_FAULT_TARGET", "LENSFLARE_FAULT_ALLOCATION", "LENSFLARE_FAULT_ABORT",
              "LENSFLARE_FAULT_REPORT", "LENSFLARE_THREADS"})
            unsetenv(name);
    }

    Counts CleanRun()
    {
        const std::string report = folder.Path("report.txt");
        setenv("LENSFLARE_FAULT_REPORT", report.c_str(), 1);
        const ProgramRun run = RunLensflare(arguments);
        // Unset before the faulted runs, since a report written into the folder would upset their
        // file count.
        unsetenv("LENSFLARE_FAULT_REPORT");
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        Counts counts;
        // A field that does not convert keeps its 0, which the tests' ASSERT_GT then stops on.
        EXPECT_EQ(std::sscanf(ReadFile(report).c_str(), "allocations %d polls %d",
                              &counts.allocations, &counts.polls),
                  2);
        std::remove(report.c_str());
        std::remove(folder.Path("out.png").c_str());
        std::remove(folder.Path("action.json").c_str());
        return counts;
    }

    void ExpectNothingWritten(const ProgramRun& run, int exitCode, const std::string& message)
    {
        EXPECT_EQ(run.exitCode, exitCode) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(message), std::string::npos) << run.errorOutput;
        // The one file is in.png from SetUp, so a leftover out.png or action.json fails here.
        EXPECT_EQ(CountFiles(folder.root), 1) << "only the input remains";
    }

    ScratchFolder folder;
    std::string arguments;
};

} // namespace

TEST_P(ProgramFaults, EveryAllocationFailing)
{
    const Counts counts = CleanRun();
    ASSERT_GT(counts.allocations, 0);
    for (int k = 1; k <= counts.allocations; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << counts.allocations);
        setenv("LENSFLARE_FAULT_ALLOCATION", std::to_string(k).c_str(), 1);
        ExpectNothingWritten(RunLensflare(arguments), 3, "out of memory");
    }
}

// Every poll point is swept at the module's level; here the first, the last and ten between.
TEST_P(ProgramFaults, AbortsAcrossTheRun)
{
    const Counts counts = CleanRun();
    ASSERT_GT(counts.polls, 0);
    constexpr int kBetween = 10;
    for (int i = 0; i <= kBetween + 1; ++i) {
        // Integer division spreads the points: with 100 polls, i = 0 gives 1, i = 1 gives 10, i =
        // 10 gives 91 and i = 11 gives 100. With few polls some points repeat, but k stays within
        // 1 and the count.
        const int k = i == 0         ? 1
                      : i > kBetween ? counts.polls
                                     : 1 + counts.polls * i / (kBetween + 1);
        SCOPED_TRACE(testing::Message() << "abort at poll " << k << " of " << counts.polls);
        setenv("LENSFLARE_FAULT_ABORT", std::to_string(k).c_str(), 1);
        ExpectNothingWritten(RunLensflare(arguments), 1, "cancelled; nothing written");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLens, ProgramFaults, testing::ValuesIn(kLensCases), LensTestName);
