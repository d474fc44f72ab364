// Starting GIMP through the shell with a hang guard; its output goes to a file in the
// profile's folder.
#include "gimp_session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// GIMP starts in seconds; a busy machine may take many times that.
constexpr int kHangGuardSeconds = 300;

// Builds the prefix that gives a shell command a home of its own beside the profile: for
// /tmp/t/profile it is /tmp/t/home. The profile path must not end in a slash, or the home would
// land inside it. The text ends in a space, so callers append the command, or more NAME=value
// pairs, directly.
std::string Environment(const std::string& profile)
{
    const std::string home = fs::path(profile).parent_path().string() + "/home";
    fs::create_directories(home);
    return "env -u DISPLAY HOME=" + ShellQuoted(home) +
           " XDG_CONFIG_HOME=" + ShellQuoted(home + "/config") +
           " XDG_CACHE_HOME=" + ShellQuoted(home + "/cache") +
           " GIMP2_DIRECTORY=" + ShellQuoted(profile) + " ";
}

} // namespace

bool InstallPlugin(const std::string& profile, std::string& output)
{
    const std::string source = std::getenv("LENSFLARE_SOURCE_DIR");
    const std::string built = std::string(std::getenv("LENSFLARE_OUTPUT_DIR")) + "/gimp/lensflare";
    // Stands beside the profile, under another name than the .gimp.log of a batch run, so neither
    // overwrites the other.
    const std::string log = profile + ".install.log";
    const int code =
        RunShell(Environment(profile) + ShellQuoted(source + "/tools/install-gimp-plugin") + " " +
                 ShellQuoted(built) + " >" + ShellQuoted(log) + " 2>&1");
    output = ReadFile(log);
    return code == 0;
}

GimpRun RunGimpBatch(const std::string& profile, const std::vector<std::string>& commands,
                     const std::string& environment)
{
    // `environment` comes after env's own assignments, so env still reads it as NAME=value pairs
    // and a name set twice takes the later value. After 300 seconds timeout sends SIGTERM, and
    // SIGKILL 10 seconds later if GIMP is still there.
    std::string command = Environment(profile) + environment + " timeout -k 10 " +
                          std::to_string(kHangGuardSeconds) + " gimp-console-2.10 -i -d -f";
    for (const std::string& batch : commands)
        command += " -b " + ShellQuoted(batch);
    const std::string log = profile + ".gimp.log";
    // The quit must be the last batch command: without it the console stays open after its work
    // until the hang guard ends it.
    command += " -b '(gimp-quit 0)' >" + ShellQuoted(log) + " 2>&1";
    GimpRun run;
    run.exitCode = RunShell(command);
    run.output = ReadFile(log);
    return run;
}

namespace {

constexpr int kDisplayAttempts = 5;
// A global because a signal handler gets nothing but the signal number; volatile because
// StopGimpWindow reads it while the attempt loop writes it.
volatile pid_t gimpWindow = 0; // in the supervisor: the GIMP run going on

void StopGimpWindow(int)
{
    // Still 0 before the first fork, and in the forked child until its exec; kill with pid 0 would
    // signal the whole process group.
    if (gimpWindow > 0)
        kill(gimpWindow, SIGTERM);
    // Ending here also keeps the loop from starting another attempt. _exit may be called in a
    // signal handler, unlike exit, and gives 143 (128 + 15).
    _exit(128 + SIGTERM);
}

bool DisplayRefused(const std::string& log)
{
    return ReadFile(log).find("Cannot open display") != std::string::npos;
}

// A client that connects while the X server is busy (starting, or resetting after its last
// client) can be refused; GIMP then ends at once, before any window, and is started again. The
// forked process is the supervisor of those attempts: a SIGTERM to it stops the GIMP run.
pid_t StartGimpWindow(const std::string& profile, const std::string& script, const std::string& log)
{
    const std::string home = fs::path(profile).parent_path().string() + "/home";
    fs::create_directories(home);
    // The caller gets the supervisor's pid, not GIMP's. What follows runs in the child alone, so
    // the environment changes don't reach the test process.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    unsetenv("XDG_DATA_HOME"); // GEGL's plug-ins are looked for in HOME's data folder
    setenv("GIMP2_DIRECTORY", profile.c_str(), 1);
    // Set before the first attempt, so a stop request is handled from then on. exec puts a caught
    // signal back to its default, so the handler does not carry over into timeout or GIMP.
    signal(SIGTERM, StopGimpWindow);
    int status = 0;
    for (int attempt = 1; attempt <= kDisplayAttempts; ++attempt) {
        gimpWindow = fork();
        if (gimpWindow == 0) {
            // Opening with "w" drops what an earlier attempt wrote, so DisplayRefused judges the
            // latest attempt only.
            freopen(log.c_str(), "w", stdout);
            freopen(log.c_str(), "a", stderr);
            // The pid kept in gimpWindow is that of timeout, which passes a SIGTERM on to GIMP.
            execlp("timeout", "timeout", "-k", "10", std::to_string(kHangGuardSeconds).c_str(),
                   "gimp-2.10", "-n", "-d", "-f", "-s", "-b", script.c_str(), nullptr);
            // Reached only when exec failed; 127 is the shell's code for a command not found.
            // _exit leaves the stdio buffers and exit handlers copied from the test process alone.
            _exit(127);
        }
        waitpid(gimpWindow, &status, 0);
        if (!DisplayRefused(log))
            break;
        sleep(1);
    }
    // The last attempt's exit code, or 1 when a signal ended it.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

std::string DriveGimpWindow(const std::string& profile, const std::string& script,
                            const std::string& log, const std::function<bool()>& drive)
{
    // The supervisor runs alongside, so `drive` can wait for windows that appear only after a
    // repeated start. The log is read after waitpid, which also reaps the supervisor.
    const pid_t gimp = StartGimpWindow(profile, script, log);
    if (!drive())
        kill(gimp, SIGTERM);
    int status = 0;
    waitpid(gimp, &status, 0);
    return ReadFile(log);
}

std::string SchemeString(const std::string& text)
{
    return "\"" + text + "\"";
}

// Script-fu reads digits alone as an integer, so a whole value gets a fraction: 3 becomes 3.0,
// while 0.5 and 1e+20 stay as they are.
std::string SchemeReal(double value)
{
    std::string text = ExactDecimal(value);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string ExactDecimal(double value)
{
    // 17 significant digits are enough to tell any two doubles apart; the longest such text has 24
    // characters, well within the buffer.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Slots are stacked downwards: with height 120, slot 2 covers rows 240 to 359. The definitions
// must run before any command that uses them, and `keep` and SaveSheet both rely on the global
// `sheet`.
std::string SheetPrelude(int width, int height, int slots)
{
    return "(define (load path) (car (file-png-load 1 path path)))"
           "(define (active image) (car (gimp-image-get-active-drawable image)))"
           "(define sheet (car (gimp-image-new " +
           std::to_string(width) + " " + std::to_string(height * slots) +
           " 0)))"
           "(define (keep d slot) (let ((l (car (gimp-layer-new-from-drawable d sheet))))"
           " (gimp-image-insert-layer sheet l 0 0)"
           " (gimp-layer-set-offsets l 0 (* " +
           std::to_string(height) +
           " slot))))"
           "(define (save image d path) (file-png-save2 1 image d path path 0 9 0 0 0 0 0 0 1))";
}

std::string SaveSheet(const std::string& path)
{
    return "(let ((d (car (gimp-image-merge-visible-layers sheet 1)))) (save sheet d " +
           SchemeString(path) + "))";
}

Image SheetSlot(const std::string& path, int slot, int width, int height)
{
    ReadOptions anyPng;
    anyPng.convert = true; // the sheet has alpha where a slot stayed empty
    const Image sheet = Load(path, anyPng);
    Image result;
    result.width = width;
    result.height = height;
    // Takes the first three channels of each pixel, dropping alpha. Rows below the sheet's end are
    // skipped, so a slot outside it gives fewer pixels than width and height promise.
    for (int32_t y = height * slot; y < height * (slot + 1) && y < sheet.height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                result.pixels.push_back(sheet.Row(y)[x * sheet.channels + c]);
    return result;
}
