// How quickly Ctrl-C ends the host program, in each phase of a large canvas run: the time from
// SIGINT to the program's exit, as a ratio to the time the program takes to start and end at
// once (--version), measured in the same run. Five samples each; the median is printed.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

bool HoldsTemporaryFile(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

struct Phase {
    const char* name;
    std::vector<std::string> flare;
    bool duringWrite; // signal once the temporary file appears, else once rendering shows
};

// Seconds from the signal to the exit, or a negative value when the phase was not reached.
double CancelLatency(const Phase& phase)
{
    ScratchFolder folder;
    std::vector<std::string> arguments = phase.flare;
    arguments.insert(arguments.end(), {"--canvas", "12000x8000", folder.Path("out.png")});
    TerminalRun run(arguments);
    bool reached = false;
    if (phase.duringWrite) {
        const auto start = Clock::now();
        while (!(reached = HoldsTemporaryFile(folder.root)) && Seconds(start) < 60)
            run.WaitFor("\n", 0.005);
    } else {
        reached = run.WaitFor("rendering", 60);
    }
    if (!reached)
        return -1;
    const auto sent = Clock::now();
    run.Signal(SIGINT);
    return run.Wait() == 1 ? Seconds(sent) : -1;
}

} // namespace

int main()
{
    constexpr int kSamples = 5;
    std::vector<double> floor;
    for (int i = 0; i < kSamples; ++i) {
        const auto start = Clock::now();
        TerminalRun run({"--version"});
        run.Wait();
        floor.push_back(Seconds(start));
    }
    const double startAndEnd = Median(floor);
    std::printf("start and end (--version): %.1f ms\n", startAndEnd * 1e3);

    const Phase phases[] = {
        {"rendering", {"--lens", "105mm", "--brightness", "300"}, false},
        {"writing", {"--lens", "zoom", "--brightness", "10"}, true},
    };
    for (const Phase& phase : phases) {
        std::vector<double> samples;
        for (int i = 0; i < kSamples; ++i) {
            const double latency = CancelLatency(phase);
            if (latency >= 0)
                samples.push_back(latency);
        }
        if (samples.empty()) {
            std::printf("cancel while %s: phase not reached\n", phase.name);
            continue;
        }
        const double median = Median(samples);
        std::printf("cancel while %-10s %7.1f ms  %5.1f x start and end\n", phase.name,
                    median * 1e3, median / startAndEnd);
    }
    return 0;
}
