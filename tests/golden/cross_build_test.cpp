// The Windows build, run under Wine, draws the same pixels as the Linux build for every
// golden case. Runs when LENSFLARE_WINDOWS_DIR names a Windows build's output folder.
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/image_files/image_io.h"
#include "app/run_program.h"
#include "golden_cases.h"

namespace {

// The Windows view of a path on the Linux side (Wine's Z: drive is the root), quoted for
// the shell.
std::string WindowsPath(const std::string& path)
{
    // /tmp/a.png becomes 'Z:\tmp\a.png'. The single quotes keep the shell from eating the
    // backslashes, so the path itself must hold no single quote, and it must be absolute to start
    // at the drive's root.
    std::string windows = "'Z:" + path + "'";
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
}

// Runs the Windows program through the project's wine-run script and gives its exit code, or -1
// when the shell did not exit normally. `arguments` goes in unquoted, so paths in it must already
// be quoted; `errors` is overwritten by each run.
int RunWindowsLensflare(const std::string& windowsDir, const std::string& wineprefix,
                        const std::string& arguments, const std::string& errors)
{
    const char* source = std::getenv("LENSFLARE_SOURCE_DIR");
    const std::string command = "WINEPREFIX='" + wineprefix + "' LENSFLARE_OUTPUT_DIR='" +
                                windowsDir + "' '" + std::string(source ? source : ".") +
                                "/tools/wine-run' '" + windowsDir + "/lensflare.exe' " + arguments +
                                " 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Feeds one input image to both builds for each golden case and compares the decoded pixels, so
// differences in how the PNG files are packed don't matter.
TEST(CrossBuild, WindowsBuildDrawsTheSamePixelsAsTheLinuxBuild)
{
    const char* windowsDir = std::getenv("LENSFLARE_WINDOWS_DIR");
    if (windowsDir == nullptr || *windowsDir == '\0')
        GTEST_SKIP() << "set LENSFLARE_WINDOWS_DIR to a Windows build's output folder";
    ASSERT_TRUE(FileExists(std::string(windowsDir) + "/lensflare.exe")) << windowsDir;
    ScratchFolder folder;
    // One Wine prefix serves all cases, inside the scratch folder and so apart from the user's
    // own.
    const std::string wineprefix = folder.Path("wine");
    std::string error;
    ASSERT_TRUE(WriteImage(folder.Path("input.png"), GoldenInput(), error)) << error;
    for (const GoldenCase& golden : GoldenCases()) {
        // Names the case in each failure message, since all cases share one test.
        SCOPED_TRACE(golden.Name());
        const std::string linuxOutput = folder.Path("linux-" + golden.Name());
        const std::string windowsOutput = folder.Path("windows-" + golden.Name());
        const ProgramRun linuxRun =
            RunLensflare(golden.Arguments() + " " + folder.Path("input.png") + " " + linuxOutput);
        ASSERT_EQ(linuxRun.exitCode, 0) << linuxRun.errorOutput;
        const int windowsExit =
            RunWindowsLensflare(windowsDir, wineprefix,
                                golden.Arguments() + " " + WindowsPath(folder.Path("input.png")) +
                                    " " + WindowsPath(windowsOutput),
                                folder.Path("windows-errors.txt"));
        ASSERT_EQ(windowsExit, 0) << ReadFile(folder.Path("windows-errors.txt"));
        Image linuxImage, windowsImage;
        ASSERT_TRUE(ReadImage(linuxOutput, linuxImage, error)) << error;
        // Wine wrote this file through its Z: drive, so it is read here under its plain Linux
        // path.
        ASSERT_TRUE(ReadImage(windowsOutput, windowsImage, error)) << error;
        EXPECT_TRUE(SamePixels(linuxImage, windowsImage));
        // Two builds that both left the input untouched would agree with each other; this makes
        // sure a flare was drawn.
        EXPECT_FALSE(SamePixels(windowsImage, GoldenInput()));
    }
    // Stops the Wine server of this prefix while its folder still exists; the result is ignored,
    // as the comparisons are done.
    std::system(("WINEPREFIX='" + wineprefix + "' wineserver -k >/dev/null 2>&1").c_str());
}

} // namespace
