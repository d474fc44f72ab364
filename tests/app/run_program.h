// Running the built host program from a test, and files in a scratch folder.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "app/image_files/image/image.h"

struct ProgramRun {
    int exitCode = -1;
    std::string errorOutput;
};

// The text as one word of a shell command, in single quotes.
std::string ShellQuoted(const std::string& text);
// Runs a shell command; its exit code, or -1 when a signal ended it.
int RunShell(const std::string& command);

// Runs `lensflare` with the given argument string (already quoted as the shell needs, and
// possibly with redirections), after the shell commands of `before` (such as a ulimit).
ProgramRun RunLensflare(const std::string& arguments, const std::string& before = "");

// Runs `lensflare` with these arguments as a child process of its own, so that its peak
// resident memory (in kilobytes, from wait4) is the program's alone.
ProgramRun RunLensflareMeasured(const std::vector<std::string>& arguments, long* peakKilobytes);

// The program started with a pseudo-terminal as its standard error (and standard input and
// output, unless output goes to a file), as a user at a terminal starts it.
class TerminalRun {
public:
    explicit TerminalRun(const std::vector<std::string>& arguments,
                         const std::string& outputFile = "");
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads the terminal until `text` has appeared; false when the program ended or the
    // seconds ran out first.
    bool WaitFor(const std::string& text, double seconds);
    void Signal(int signalNumber);
    // Waits for the program to end, reading the terminal meanwhile; its exit code, or -1 when a
    // signal ended it or it was still running after the hang guard (then it is killed).
    int Wait(double hangGuardSeconds = 60);
    const std::string& Seen() const
    {
        return seen_;
    }

private:
    // Bytes read, 0 when none came in time, -1 when the terminal closed.
    int ReadSome(int milliseconds);

    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string seen_;
};

// A fresh folder under the system's temporary folder, removed with the object.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    std::string Path(const std::string& name) const;
    std::string root;
};

Image TestImage(int32_t width, int32_t height, int32_t channels);
std::string ReadFile(const std::string& path);
// The manual page as the build writes it, with the project's version.
std::string ManualPagePath();
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
int CountFiles(const std::string& folder);
