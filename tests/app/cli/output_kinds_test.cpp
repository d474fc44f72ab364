// What the output path leads to decides what a run does with it, in single runs and with
// --out-dir alike: files are replaced (through their links, keeping their mode), streams are
// written into, folders, read-only files, the input and the record path are refused.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "fixtures.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPngSignature = "\x89PNG\r\n\x1a\n";

// The program as an unprivileged user, so that a read-only file is read-only to it.
std::string Unprivileged()
{
    return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// While it lives, runs use a copy of the program and its libraries in `folder`: the build may
// lie in a folder that only its owner can enter, where an unprivileged user cannot load it.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& folder)
    {
        const char* built = std::getenv("LENSFLARE_OUTPUT_DIR");
        saved_ = built ? built : ".";
        fs::create_directories(folder);
        for (const char* part : {"bin", "lib"})
            fs::copy(saved_ + "/" + part, folder + "/" + part, fs::copy_options::recursive);
        setenv("LENSFLARE_OUTPUT_DIR", folder.c_str(), 1);
    }
    ~ProgramCopy()
    {
        setenv("LENSFLARE_OUTPUT_DIR", saved_.c_str(), 1);
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

private:
    std::string saved_;
};

bool IsPng(const std::string& bytes)
{
    return bytes.rfind(kPngSignature, 0) == 0;
}

struct Layout {
    std::string input, output, folder; // the folder that holds the output
};

struct OutputKind {
    const char* what;
    // Makes what the output path is before the run; false when this machine cannot (mknod
    // needs privileges).
    std::function<bool(const Layout&)> make;
    std::string options; // more options; INPUT, OUTPUT and --record take their places
    int exitCode;
    const char* message; // in the one error line; empty when the run succeeds
    std::function<void(const Layout&, const std::string& what)> check;
};

void MakeInput(const std::string& path)
{
    Save(TestImage(24, 16, 3), path);
}

const std::vector<OutputKind>& Kinds()
{
    static const std::vector<OutputKind> kinds = {
        {"a regular file keeps its mode",
         [](const Layout& l) {
             WriteFile(l.output, "old");
             return chmod(l.output.c_str(), 0600) == 0;
         },
         "", 0, "",
         [](const Layout& l, const std::string& what) {
             EXPECT_TRUE(IsPng(ReadFile(l.output))) << what;
             struct stat status {};
             ASSERT_EQ(stat(l.output.c_str(), &status), 0) << what;
             EXPECT_EQ(status.st_mode & 07777, 0600u) << what;
         }},
        {"a symlink: its target is replaced, the link kept",
         [](const Layout& l) {
             WriteFile(l.folder + "/target.bin", "old");
             fs::create_symlink("target.bin", l.output);
             return true;
         },
         "--format png", 0, "",
         [](const Layout& l, const std::string& what) {
             EXPECT_TRUE(fs::is_symlink(l.output)) << what;
             EXPECT_TRUE(IsPng(ReadFile(l.folder + "/target.bin"))) << what;
         }},
        {"a dangling symlink: its target is created",
         [](const Layout& l) {
             fs::create_symlink("made.bin", l.output);
             return true;
         },
         "--format png", 0, "",
         [](const Layout& l, const std::string& what) {
             EXPECT_TRUE(fs::is_symlink(l.output)) << what;
             EXPECT_TRUE(IsPng(ReadFile(l.folder + "/made.bin"))) << what;
         }},
        {"a character device is written into, never replaced",
         [](const Layout& l) {
             return mknod(l.output.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         "", 0, "",
         [](const Layout& l, const std::string& what) {
             EXPECT_TRUE(fs::is_character_file(l.output)) << what;
         }},
        {"a folder is refused", [](const Layout& l) { return fs::create_directory(l.output); }, "",
         2, "is a folder",
         [](const Layout& l, const std::string& what) {
             EXPECT_TRUE(fs::is_empty(l.output)) << what;
         }},
        {"a read-only file is refused",
         [](const Layout& l) {
             WriteFile(l.output, "old");
             return chmod(l.output.c_str(), 0444) == 0;
         },
         "", 2, "read-only",
         [](const Layout& l, const std::string& what) {
             EXPECT_EQ(ReadFile(l.output), "old") << what;
         }},
        {"the record path naming the output is refused",
         [](const Layout& l) {
             WriteFile(l.output, "old");
             return true;
         },
         "--record OUTPUT", 2, "--record names the output",
         [](const Layout& l, const std::string& what) {
             EXPECT_EQ(ReadFile(l.output), "old") << what;
         }},
        {"the record path naming the input is refused", [](const Layout&) { return true; },
         "--record INPUT", 2, "--record names the input",
         [](const Layout& l, const std::string& what) {
             EXPECT_TRUE(IsPng(ReadFile(l.input))) << what;
             EXPECT_FALSE(FileExists(l.output)) << what;
         }},
    };
    return kinds;
}

std::string Substitute(std::string options, const Layout& l)
{
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"INPUT", l.input}, {"OUTPUT", l.output}}) {
        const size_t at = options.find(name);
        if (at != std::string::npos)
            options.replace(at, name.size(), value);
    }
    return options;
}

// Leftovers of a run: temporary files anywhere in the scratch folder.
int TemporaryFiles(const std::string& root)
{
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        count += entry.path().extension() == ".tmp";
    return count;
}

void RunKinds(bool folderRun)
{
    for (const OutputKind& kind : Kinds()) {
        const std::string what = std::string(folderRun ? "--out-dir: " : "single: ") + kind.what;
        ScratchFolder scratch;
        Layout l;
        l.folder = scratch.Path("out");
        fs::create_directory(l.folder);
        fs::permissions(scratch.root, fs::perms::all);
        fs::permissions(l.folder, fs::perms::all);
        l.input = scratch.Path("in.png");
        l.output = l.folder + "/in.png";
        MakeInput(l.input);
        if (!kind.make(l)) {
            std::cout << "skipped (needs privileges): " << what << "\n";
            continue;
        }
        const std::string files =
            folderRun ? "--out-dir " + l.folder + " " + l.input : l.input + " " + l.output;
        const bool readOnly = kind.exitCode == 2 && std::string(kind.message) == "read-only";
        std::optional<ProgramCopy> copy;
        if (readOnly && geteuid() == 0)
            copy.emplace(scratch.Path("program"));
        const ProgramRun run = RunLensflare("--quiet " + Substitute(kind.options, l) + " " + files,
                                            readOnly ? Unprivileged() : "");
        EXPECT_EQ(run.exitCode, kind.exitCode) << what << ": " << run.errorOutput;
        if (kind.exitCode == 0) {
            EXPECT_EQ(run.errorOutput, "") << what;
        } else {
            EXPECT_NE(run.errorOutput.find(kind.message), std::string::npos)
                << what << ": " << run.errorOutput;
            EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1)
                << what << ": " << run.errorOutput;
        }
        kind.check(l, what);
        EXPECT_TRUE(IsPng(ReadFile(l.input))) << what << ": the input is untouched";
        EXPECT_EQ(TemporaryFiles(scratch.root), 0) << what;
    }
}

} // namespace

TEST(OutputKinds, SingleRun)
{
    RunKinds(false);
}

TEST(OutputKinds, OutDir)
{
    RunKinds(true);
}

// A FIFO gets the image whole, as standard output does, and stays a FIFO.
TEST(OutputKinds, FifoIsWrittenAsAStream)
{
    for (const bool folderRun : {false, true}) {
        ScratchFolder scratch;
        fs::create_directory(scratch.Path("out"));
        const std::string input = scratch.Path("in.png"), output = scratch.Path("out/in.png");
        MakeInput(input);
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        auto received = std::async(std::launch::async, [&] { return ReadFile(output); });
        const ProgramRun run =
            RunLensflare("--quiet " + (folderRun ? "--out-dir " + scratch.Path("out") + " " + input
                                                 : input + " " + output));
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        // A run that never opened the FIFO must not leave the reader waiting for a writer.
        const int release = open(output.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0)
            close(release);
        const std::string bytes = received.get();
        EXPECT_TRUE(IsPng(bytes)) << folderRun;
        EXPECT_TRUE(fs::is_fifo(output)) << folderRun;
    }
}

// Writing over the input is one rule for both kinds of run: refused unless --in-place asks.
TEST(OutputKinds, TheInputIsReplacedOnlyWithInPlace)
{
    for (const bool folderRun : {false, true})
        for (const bool inPlace : {false, true}) {
            ScratchFolder scratch;
            const std::string input = scratch.Path("in.png");
            MakeInput(input);
            const std::string before = ReadFile(input);
            const ProgramRun run = RunLensflare(
                std::string("--quiet --brightness 300 ") + (inPlace ? "--in-place " : "") +
                (folderRun ? "--out-dir " + scratch.root + " " + input : input + " " + input));
            const std::string what =
                std::string(folderRun ? "--out-dir" : "single") + (inPlace ? " --in-place" : "");
            EXPECT_EQ(run.exitCode, inPlace ? 0 : 2) << what << ": " << run.errorOutput;
            if (inPlace) {
                EXPECT_NE(ReadFile(input), before) << what;
                EXPECT_TRUE(IsPng(ReadFile(input))) << what;
            } else {
                EXPECT_NE(run.errorOutput.find("give --in-place"), std::string::npos)
                    << what << ": " << run.errorOutput;
                EXPECT_EQ(ReadFile(input), before) << what;
            }
            EXPECT_EQ(CountFiles(scratch.root), 1) << what;
        }
}
