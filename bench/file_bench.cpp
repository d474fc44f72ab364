// The host program on image files, whole process as a user runs it, on a 6000 × 4000
// photograph-like image made here in each format by that format's own library: PNG, JPEG
// (quality 92), TIFF (LZW) and WebP (quality 92) each to the same format, and batches of
// twelve JPEGs and twelve PNGs. Each run is printed with its peak memory and as ratios to
// what is measured in the same run: a plain read and write of the same file by the same
// libraries (bench/plain_codecs.h), `vips copy` where libvips-tools is installed, and for the
// batches twelve of those, or twelve runs of the program, at once. Every figure is the median
// of a few runs. `file_bench png` (or jpeg, tiff, webp, batch) runs one part alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/image_files/image_io.h"
#include "image_files/reference_codecs.h"
#include "plain_codecs.h"
#include "run_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using Command = std::vector<std::string>;

constexpr int kRepeats = 5;
constexpr int kBatchFiles = 12;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Measured {
    double seconds = 0, peakMb = 0;
    std::string timings; // what the program said with --timings
};

pid_t Start(const Command& command, const std::string& errorFile)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen(errorFile.c_str(), "w", stderr) == nullptr)
            _exit(127);
        std::vector<char*> argv;
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs the commands at once, each with standard error to a file of its own; the wall time
// until the last ended and the sum of their peak resident memories.
Measured RunTogetherOnce(const std::vector<Command>& commands, const ScratchFolder& folder)
{
    const auto started = Clock::now();
    std::vector<pid_t> pids;
    for (size_t i = 0; i < commands.size(); ++i)
        pids.push_back(Start(commands[i], folder.Path("stderr" + std::to_string(i))));
    Measured measured;
    for (size_t i = 0; i < pids.size(); ++i) {
        int status = 0;
        rusage usage{};
        wait4(pids[i], &status, 0, &usage);
        measured.peakMb += double(usage.ru_maxrss) / 1024;
        const std::string said = ReadFile(folder.Path("stderr" + std::to_string(i)));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "file_bench: %s failed: %s\n", commands[i][0].c_str(),
                         said.c_str());
            std::exit(1);
        }
        const size_t at = said.find("read ");
        if (at != std::string::npos)
            measured.timings = said.substr(at, said.find(';', at) - at);
    }
    measured.seconds = Seconds(started);
    return measured;
}

Measured RunTogether(const std::vector<Command>& commands, const ScratchFolder& folder)
{
    std::vector<double> seconds, peaks;
    std::vector<std::string> timings;
    for (int i = 0; i < kRepeats; ++i) {
        const Measured m = RunTogetherOnce(commands, folder);
        seconds.push_back(m.seconds);
        peaks.push_back(m.peakMb);
        timings.push_back(m.timings);
    }
    const double median = Median(seconds);
    const size_t middle =
        size_t(std::find(seconds.begin(), seconds.end(), median) - seconds.begin());
    return {median, Median(peaks), timings[middle]};
}

Measured Run(const Command& command, const ScratchFolder& folder)
{
    return RunTogether({command}, folder);
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " (5 min " + five + ")";
}

bool VipsInstalled()
{
    return std::system("command -v vips >/dev/null 2>&1") == 0;
}

double Megabytes(const std::string& path)
{
    return double(std::filesystem::file_size(path)) / 1e6;
}

using Against = std::vector<std::pair<std::string, double>>; // name, seconds

// The figures of one run, its ratios to what it is compared with, and what it noted.
void Print(const std::string& what, const Measured& m, double pixelsMb, const Against& against = {},
           const std::string& note = "")
{
    std::printf("  %-34s %7.3f s  peak %5.0f MiB (%.2f x pixels)", what.c_str(), m.seconds,
                m.peakMb, m.peakMb / pixelsMb);
    for (const auto& [name, seconds] : against)
        std::printf("  %.2f x %s", m.seconds / seconds, name.c_str());
    if (!note.empty())
        std::printf("  [%s]", note.c_str());
    std::printf("\n");
}

struct Setting {
    std::string program, self;
    bool vips = false;
    double pixelsMb = 0;
};

// The vips output name with the save options that match the plain writer.
std::string VipsOutput(PlainFormat format, const std::string& path, bool optimised)
{
    switch (format) {
    case PlainFormat::Jpeg:
        return path + (optimised ? "[Q=92,optimize_coding]" : "[Q=92]");
    case PlainFormat::Tiff:
        return path + "[compression=lzw,predictor=horizontal]";
    case PlainFormat::WebP:
        return path + "[Q=92]";
    case PlainFormat::Png:
        break;
    }
    return path;
}

void BenchFormat(const Setting& s, PlainFormat format, const Image& photo)
{
    ScratchFolder folder;
    const std::string extension = PlainExtension(format);
    const std::string input = folder.Path("in." + extension);
    const std::string plainOut = folder.Path("plain." + extension);
    const std::string oursOut = folder.Path("ours." + extension);
    if (!PlainWrite(format, photo, input)) {
        std::fprintf(stderr, "file_bench: cannot write %s\n", input.c_str());
        std::exit(1);
    }
    std::printf("%s -> %s (input %.1f MB, by its library):\n", PlainFormatName(format),
                PlainFormatName(format), Megabytes(input));
    const Measured plain =
        Run({s.self, "--plain", PlainFormatName(format), input, plainOut}, folder);
    Print(std::string("plain ") + PlainFormatName(format) + " read + write", plain, s.pixelsMb);
    Against against = {{"plain", plain.seconds}};
    if (s.vips) {
        const std::string vipsOut = folder.Path("vips." + extension);
        const Measured vips =
            Run({"vips", "copy", input, VipsOutput(format, vipsOut, false)}, folder);
        Print("vips copy", vips, s.pixelsMb);
        against.emplace_back("vips", vips.seconds);
        if (format == PlainFormat::Jpeg) {
            const Measured optimised =
                Run({"vips", "copy", input, VipsOutput(format, vipsOut, true)}, folder);
            Print("vips copy, optimised tables", optimised, s.pixelsMb);
            against.emplace_back("vips optimised", optimised.seconds);
        }
    }
    const Measured ours = Run({s.program, "--quiet", "--timings", input, oursOut}, folder);
    char note[160];
    std::snprintf(note, sizeof note, "%s; file %.3f x plain", ours.timings.c_str(),
                  Megabytes(oursOut) / Megabytes(plainOut));
    Print("lensflare", ours, s.pixelsMb, against, note);
    if (format != PlainFormat::Jpeg)
        return;
    // The program's own JPEG has restart markers, as many cameras write them: read in strips.
    const std::string again = folder.Path("again.jpg");
    const Measured restarts = Run({s.program, "--quiet", "--timings", oursOut, again}, folder);
    Print("lensflare, input with restart markers", restarts, s.pixelsMb, against, restarts.timings);
}

void BenchBatch(const Setting& s, PlainFormat format, const Image& photo)
{
    ScratchFolder folder;
    const std::string extension = PlainExtension(format);
    const std::string first = folder.Path("in0." + extension);
    PlainWrite(format, photo, first);
    std::vector<std::string> inputs = {first};
    for (int i = 1; i < kBatchFiles; ++i) {
        inputs.push_back(folder.Path("in" + std::to_string(i) + "." + extension));
        std::filesystem::copy_file(first, inputs.back());
    }
    std::filesystem::create_directory(folder.Path("out"));
    std::printf("%d %s files:\n", kBatchFiles, PlainFormatName(format));
    std::vector<Command> vipsRuns, oursRuns;
    Command batch = {s.program, "--quiet", "--timings", "--out-dir", folder.Path("out")};
    for (int i = 0; i < kBatchFiles; ++i) {
        const std::string output = folder.Path("out/each" + std::to_string(i) + "." + extension);
        vipsRuns.push_back({"vips", "copy", inputs[size_t(i)],
                            VipsOutput(format, output, format == PlainFormat::Jpeg)});
        oursRuns.push_back({s.program, "--quiet", inputs[size_t(i)], output});
        batch.push_back(inputs[size_t(i)]);
    }
    Against against;
    const std::string count = std::to_string(kBatchFiles);
    if (s.vips) {
        const Measured vips = RunTogether(vipsRuns, folder);
        Print(count + " vips copy at once", vips, s.pixelsMb);
        against.emplace_back("vips at once", vips.seconds);
    }
    const Measured each = RunTogether(oursRuns, folder);
    Print(count + " lensflare runs at once", each, s.pixelsMb);
    against.emplace_back("lensflare runs at once", each.seconds);
    const Measured ours = Run(batch, folder);
    Print("lensflare --out-dir", ours, s.pixelsMb, against,
          ours.timings + ", summed over the files");
}

// The bench run as its own baseline: a plain read and write in a process of its own.
int PlainCopy(const std::string& name, const std::string& input, const std::string& output)
{
    PlainFormat format;
    if (!PlainFormatNamed(name, format))
        return 2;
    const Image image = PlainRead(format, input);
    return !image.pixels.empty() && PlainWrite(format, image, output) ? 0 : 1;
}

// Where zlib's longer search pays: a drawing's PNG against libpng's at its defaults.
void CompareFlatSizes()
{
    ScratchFolder folder;
    const Image flat = FlatSyntheticImage(6000, 4000, 3);
    const std::string ours = folder.Path("ours.png"), theirs = folder.Path("libpng.png");
    std::string error;
    if (!WriteImage(ours, flat, error) || !WriteWithLibpng(flat, theirs)) {
        std::fprintf(stderr, "file_bench: %s\n", error.c_str());
        std::exit(1);
    }
    std::printf("flat synthetic 6000 x 4000 PNG: libpng %.2f MB, ours %.2f MB (%+.2f %%)\n",
                Megabytes(theirs), Megabytes(ours),
                100 * (Megabytes(ours) / Megabytes(theirs) - 1));
}

bool Wanted(const std::string& only, const std::string& part)
{
    return only.empty() || only == part;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--plain")
        return PlainCopy(argv[2], argv[3], argv[4]);
    const std::string only = argc > 1 ? argv[1] : "";
    const char* outputDir = std::getenv("LENSFLARE_OUTPUT_DIR");
    Setting s;
    s.program = std::string(outputDir ? outputDir : "dist/linux") + "/bin/lensflare";
    s.self = std::filesystem::canonical("/proc/self/exe").string();
    s.vips = VipsInstalled();
    const Image photo = PhotographLikeImage(6000, 4000, 3);
    s.pixelsMb = double(photo.pixels.size()) / (1 << 20);
    std::printf("6000 x 4000 photograph-like image, %.0f MiB of pixels; %u cores, load average "
                "%s; each figure the median of %d runs%s\n",
                s.pixelsMb, std::thread::hardware_concurrency(), LoadAverage().c_str(), kRepeats,
                s.vips ? "" : "; vips is not installed");
    for (PlainFormat format :
         {PlainFormat::Png, PlainFormat::Jpeg, PlainFormat::Tiff, PlainFormat::WebP})
        if (Wanted(only, PlainFormatName(format)))
            BenchFormat(s, format, photo);
    if (Wanted(only, "batch")) {
        BenchBatch(s, PlainFormat::Jpeg, photo);
        BenchBatch(s, PlainFormat::Png, photo);
    }
    if (Wanted(only, "png"))
        CompareFlatSizes();
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
