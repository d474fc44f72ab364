// How quickly Ctrl-C ends the host program in each phase of a run: reading a large PNG,
// allocating and clearing the largest canvas, rendering a large one and writing a large
// photograph-like image, whose noise keeps each phase long enough to be caught on a fast, quiet
// machine. The time from
// SIGINT to the program's exit is printed with its ratio to the time the program takes to start
// and end at once (--version), measured in the same run; the goal is a fifth of a second. Five
// samples each; the median is printed.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/image_files/image_io.h"
#include "image_files/reference_codecs.h"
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

enum class Cue { Rendering, Reading, TemporaryFile, Started };

struct Phase {
    const char* name;
    std::vector<std::string> arguments; // OUTPUT follows
    Cue cue;                            // what shows that the phase is under way
};

// Seconds from the signal to the exit, or a negative value when the phase was not reached;
// `ended` tells how the program ended instead.
double CancelLatency(const Phase& phase, std::string& ended)
{
    ScratchFolder folder;
    std::vector<std::string> arguments = phase.arguments;
    arguments.push_back(folder.Path("out.png"));
    TerminalRun run(arguments);
    bool reached = false;
    const auto start = Clock::now();
    switch (phase.cue) {
    case Cue::TemporaryFile:
        while (!(reached = HoldsTemporaryFile(folder.root)) && Seconds(start) < 60)
            run.WaitFor("\n", 0.005);
        break;
    case Cue::Reading:
        reached = run.WaitFor("reading", 60);
        break;
    case Cue::Rendering:
        reached = run.WaitFor("rendering", 60);
        break;
    case Cue::Started: // clearing 3.2 GB takes about a second; a tenth in, it is under way
        run.WaitFor("never shown", 0.1);
        reached = true;
        break;
    }
    if (!reached) {
        ended = "the program ended first with exit " + std::to_string(run.Wait());
        return -1;
    }
    const auto sent = Clock::now();
    run.Signal(SIGINT);
    const int exitCode = run.Wait();
    if (exitCode == 1)
        return Seconds(sent);
    ended = "the program ended with exit " + std::to_string(exitCode) + ": " + run.Seen();
    return -1;
}

} // namespace

int main()
{
    // Where `make bench` puts the program, when no folder is named.
    setenv("LENSFLARE_OUTPUT_DIR", "dist/linux", 0);
    constexpr int kSamples = 5;
    std::vector<double> floor;
    for (int i = 0; i < kSamples; ++i) {
        const auto start = Clock::now();
        TerminalRun run({"--version"});
        if (run.Wait() != 0) {
            std::fprintf(stderr, "cancel_bench: cannot run %s/bin/lensflare\n",
                         std::getenv("LENSFLARE_OUTPUT_DIR"));
            return 1;
        }
        floor.push_back(Seconds(start));
    }
    const double startAndEnd = Median(floor);
    std::printf("start and end (--version): %.1f ms\n", startAndEnd * 1e3);

    // A large photograph-like PNG to read and write, made once.
    ScratchFolder source;
    const std::string large = source.Path("large.png");
    std::string error;
    if (!WriteImage(large, PhotographLikeImage(12000, 8000, 3), error)) {
        std::fprintf(stderr, "cancel_bench: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> quick = {"--lens", "zoom", "--brightness", "10"};
    const std::vector<std::string> slow = {"--lens", "105mm", "--brightness", "300"};
    auto with = [](std::vector<std::string> flare, std::initializer_list<std::string> more) {
        flare.insert(flare.end(), more);
        return flare;
    };
    const Phase phases[] = {
        {"reading", with(quick, {large}), Cue::Reading},
        {"allocating", with(quick, {"--canvas", "32767x32767"}), Cue::Started},
        {"rendering", with(slow, {"--canvas", "12000x8000"}), Cue::Rendering},
        {"writing", with(quick, {large}), Cue::TemporaryFile},
    };
    for (const Phase& phase : phases) {
        std::vector<double> samples;
        std::string ended;
        for (int i = 0; i < kSamples; ++i) {
            const double latency = CancelLatency(phase, ended);
            if (latency >= 0)
                samples.push_back(latency);
        }
        if (samples.empty()) {
            std::printf("cancel while %s: phase not reached (%s)\n", phase.name, ended.c_str());
            continue;
        }
        const double median = Median(samples);
        std::printf("cancel while %-10s %7.1f ms  %5.1f x start and end  %s\n", phase.name,
                    median * 1e3, median / startAndEnd,
                    median <= 0.2 ? "within a fifth of a second"
                                  : "SLOWER than a fifth of a second");
    }
    return 0;
}
