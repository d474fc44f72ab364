// The host program on image files, whole process as a user runs it, on a 6000 × 4000
// photograph-like image made here: PNG → PNG, JPEG → JPEG and batches of six and twelve PNGs,
// with the peak memory of each run. Each is printed as a ratio to baselines measured in the same
// run: libpng's single-threaded writer at its defaults on the same pixels, and ImageMagick's
// `convert in.png out.png` where it is installed. Every figure is the median of a few runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/image_files/image_io.h"
#include "image_files/reference_codecs.h"
#include "run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 5;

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
    double seconds = 0, peakMb = 0, writeSeconds = 0;
};

// Runs the command with standard error to a file; the wall time, the peak resident memory
// of the process, and the write time it reported with --timings.
Measured RunOnce(const std::vector<std::string>& command, const std::string& errorFile)
{
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(errorFile.c_str(), "w", stderr);
        std::vector<char*> argv;
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measured measured;
    measured.seconds = Seconds(started);
    measured.peakMb = double(usage.ru_maxrss) / 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "file_bench: %s failed: %s\n", command[0].c_str(),
                     ReadFile(errorFile).c_str());
        std::exit(1);
    }
    const std::string said = ReadFile(errorFile);
    const size_t at = said.find("write ");
    if (at != std::string::npos)
        measured.writeSeconds = std::atof(said.c_str() + at + 6);
    return measured;
}

Measured Run(const std::vector<std::string>& command, const std::string& errorFile)
{
    std::vector<double> seconds, peaks, writes;
    for (int i = 0; i < kRepeats; ++i) {
        const Measured m = RunOnce(command, errorFile);
        seconds.push_back(m.seconds);
        peaks.push_back(m.peakMb);
        writes.push_back(m.writeSeconds);
    }
    return {Median(seconds), Median(peaks), Median(writes)};
}

template <typename Action> double TimeInProcess(Action action)
{
    std::vector<double> seconds;
    for (int i = 0; i < kRepeats; ++i) {
        const auto started = Clock::now();
        action();
        seconds.push_back(Seconds(started));
    }
    return Median(seconds);
}

double Megabytes(const std::string& path)
{
    return double(std::filesystem::file_size(path)) / 1e6;
}

bool ConvertInstalled()
{
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

void WriteOurs(const Image& image, const std::string& path, const WriteOptions& options = {})
{
    std::string error;
    if (!WriteImage(path, image, error, options)) {
        std::fprintf(stderr, "file_bench: %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
}

void CompareSizes(const char* what, const Image& image, const ScratchFolder& folder)
{
    const std::string ours = folder.Path("size-ours.png"), theirs = folder.Path("size-libpng.png");
    WriteOurs(image, ours);
    WriteWithLibpng(image, theirs);
    std::printf("  %-28s libpng %8.2f MB   ours %8.2f MB   %+.2f %%\n", what, Megabytes(theirs),
                Megabytes(ours), 100 * (Megabytes(ours) / Megabytes(theirs) - 1));
}

void Row(const char* what, const Measured& m, const std::string& ratios)
{
    std::printf("  %-28s %7.3f s   peak %6.0f MB   %s\n", what, m.seconds, m.peakMb,
                ratios.c_str());
}

std::string Ratio(const char* against, double base, double ours)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2f x %s", ours / base, against);
    return text;
}

} // namespace

int main()
{
    const char* outputDir = std::getenv("LENSFLARE_OUTPUT_DIR");
    const std::string program =
        std::string(outputDir ? outputDir : "dist/linux") + "/bin/lensflare";
    ScratchFolder folder;
    const std::string errors = folder.Path("stderr.txt");
    std::printf("6000 x 4000 photograph-like image; each figure the median of %d runs\n", kRepeats);
    const Image photo = PhotographLikeImage(6000, 4000, 3);
    const std::string png = folder.Path("photo.png"), jpeg = folder.Path("photo.jpg");
    WriteOurs(photo, png);
    WriteOptions asJpeg;
    asJpeg.format = ImageFormat::Jpeg;
    WriteOurs(photo, jpeg, asJpeg);

    std::printf("file size against libpng's default writer (level 6, adaptive filters):\n");
    CompareSizes("photograph-like 6000 x 4000", photo, folder);
    CompareSizes("flat synthetic 6000 x 4000", FlatSyntheticImage(6000, 4000, 3), folder);

    std::printf("writing the pixels in one process:\n");
    const double libpngWrite = TimeInProcess([&] { WriteWithLibpng(photo, folder.Path("w.png")); });
    const double oursWrite = TimeInProcess([&] { WriteOurs(photo, folder.Path("w.png")); });
    std::printf("  libpng, one thread           %7.3f s\n", libpngWrite);
    std::printf("  ours                         %7.3f s   %.3f x libpng\n", oursWrite,
                oursWrite / libpngWrite);

    std::printf("whole process:\n");
    const bool convert = ConvertInstalled();
    Measured magick;
    if (convert) {
        magick = Run({"convert", png, folder.Path("magick.png")}, errors);
        Row("convert in.png out.png", magick, "");
    }
    const Measured pngRun =
        Run({program, "--quiet", "--timings", png, folder.Path("out.png")}, errors);
    // The same run with libpng's writer in place of ours: its write swapped for libpng's.
    const double withLibpng = pngRun.seconds - pngRun.writeSeconds + libpngWrite;
    Row("lensflare PNG -> PNG", pngRun,
        Ratio("the same with libpng's writer", withLibpng, pngRun.seconds) +
            (convert ? ", " + Ratio("convert", magick.seconds, pngRun.seconds) : ""));
    const Measured jpegRun =
        Run({program, "--quiet", "--timings", jpeg, folder.Path("out.jpg")}, errors);
    Row("lensflare JPEG -> JPEG", jpegRun,
        convert ? Ratio("convert PNG -> PNG", magick.seconds, jpegRun.seconds) : "");

    // Twelve files hold no more than six: the batch's budget does not grow with the files.
    std::filesystem::create_directory(folder.Path("batch"));
    for (int files : {6, 12}) {
        std::vector<std::string> batch = {program, "--quiet", "--out-dir", folder.Path("batch")};
        for (int i = 0; i < files; ++i) {
            const std::string name = folder.Path("photo" + std::to_string(i) + ".png");
            if (!std::filesystem::exists(name))
                std::filesystem::copy_file(png, name);
            batch.push_back(name);
        }
        const Measured batchRun = Run(batch, errors);
        const std::string what = "lensflare --out-dir, " + std::to_string(files) + " PNGs";
        Row(what.c_str(), batchRun,
            convert ? Ratio("one convert PNG -> PNG", magick.seconds, batchRun.seconds) : "");
    }
    std::printf("  image in memory: %.0f MB\n", double(photo.pixels.size()) / 1e6);
    return 0;
}
