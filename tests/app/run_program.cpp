// Runs the host program through the shell and collects its exit code and error output.
#include "run_program.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The built program, as the test runner's environment names its folder.
std::string ProgramPath()
{
    // With the variable unset, the program is looked for under bin in the current folder.
    const char* output = std::getenv("LENSFLARE_OUTPUT_DIR");
    return std::string(output ? output : ".") + "/bin/lensflare";
}

// execv's argument vector; it points into `program` and `arguments`, which must outlive it.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

} // namespace

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // A single quote can't be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int RunShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    // system returns a wait status, not an exit code, so it has to be unpacked, and the exit code
    // is valid only after a normal exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ManualPagePath()
{
    const char* output = std::getenv("LENSFLARE_OUTPUT_DIR");
    return std::string(output ? output : ".") + "/share/man/man1/lensflare.1";
}

ProgramRun RunLensflare(const std::string& arguments, const std::string& before)
{
    const std::string program = ProgramPath();
    // The random number keeps tests that run at the same time from writing to one another's error
    // file.
    const fs::path errors =
        fs::temp_directory_path() / ("lensflare-stderr-" + std::to_string(std::random_device{}()));
    // The text of before is joined directly to the program's path, so it must end with its own
    // separator, such as a semicolon and a space.
    const std::string command = before + program + " " + arguments + " 2>" + errors.string();
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errorOutput = ReadFile(errors.string());
    fs::remove(errors);
    return run;
}

ProgramRun RunLensflareMeasured(const std::vector<std::string>& arguments, long* peakKilobytes)
{
    const std::string program = ProgramPath();
    // Built before the fork, so the child has nothing to allocate and only opens the file,
    // redirects and starts the program.
    std::vector<char*> argv = ArgumentVector(program, arguments);
    const fs::path errors =
        fs::temp_directory_path() / ("lensflare-stderr-" + std::to_string(std::random_device{}()));
    const pid_t pid = fork();
    if (pid == 0) {
        const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only if execv failed. _exit ends the child without running the test process's
        // exit handlers a second time, and 127 is the shell's code for a command not found.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Gives the usage of this one child, where getrusage for children would report the largest of
    // all that were waited for.
    wait4(pid, &status, 0, &usage);
    *peakKilobytes = usage.ru_maxrss;
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errorOutput = ReadFile(errors.string());
    fs::remove(errors);
    return run;
}

ScratchFolder::ScratchFolder()
{
    root =
        (fs::temp_directory_path() / ("lensflare-test-" + std::to_string(std::random_device{}())))
            .string();
    fs::create_directories(root);
}

ScratchFolder::~ScratchFolder()
{
    // The overload with an error code reports a failed removal through it instead of throwing,
    // which in a destructor would end the test process.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::string ScratchFolder::Path(const std::string& name) const
{
    return root + "/" + name;
}

Image TestImage(int32_t width, int32_t height, int32_t channels)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    // RowBytes depends on the size fields, so they are set first.
    image.pixels.resize(image.RowBytes() * height);
    // Values stay below 200, short of white, which leaves a flare room to brighten them. Byte 100
    // is (700 + 7) % 200 = 107.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t((i * 7 + i / 13) % 200);
    return image;
}

std::string ReadFile(const std::string& path)
{
    // A file that can't be opened gives an empty string, the same as an empty file.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    // The temporary stream closes at the end of the statement, so the content has been handed to
    // the file when the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

bool FileExists(const std::string& path)
{
    return fs::exists(path);
}

int CountFiles(const std::string& folder)
{
    int count = 0;
    // Looks at the folder's own entries without descending, and throws if the folder doesn't
    // exist.
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.is_regular_file();
    return count;
}

TerminalRun::TerminalRun(const std::vector<std::string>& arguments, const std::string& outputFile)
{
    const std::string program = ProgramPath();
    std::vector<char*> argv = ArgumentVector(program, arguments);
    // The child gets the new terminal as its standard input, output and error, while the parent
    // keeps the other end in terminal_.
    pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        // Only standard output moves to the file; the error output stays on the terminal, where
        // WaitFor can see it.
        if (!outputFile.empty()) {
            const int file = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, STDOUT_FILENO);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

TerminalRun::~TerminalRun()
{
    // Wait sets pid_ to -1, so a program already collected is skipped. A result of 0 means it is
    // still running; otherwise this call has just collected it.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0)
        close(terminal_);
}

int TerminalRun::ReadSome(int milliseconds)
{
    pollfd wanted{terminal_, POLLIN, 0};
    // A timeout and a failed poll both count as nothing read, so the callers go on until their own
    // deadline.
    if (poll(&wanted, 1, milliseconds) <= 0)
        return 0;
    char buffer[4096];
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got <= 0)
        return -1; // the program closed the terminal
    seen_.append(buffer, size_t(got));
    return int(got);
}

bool TerminalRun::WaitFor(const std::string& text, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The whole text so far is searched each time, so a match split over two reads is found, and
    // one that came before the call returns at once.
    while (seen_.find(text) == std::string::npos)
        if (std::chrono::steady_clock::now() > until || ReadSome(20) < 0)
            return false;
    return true;
}

void TerminalRun::Signal(int signalNumber)
{
    // To be called before Wait, which gives up the process number.
    kill(pid_, signalNumber);
}

int TerminalRun::Wait(double hangGuardSeconds)
{
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(hangGuardSeconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        // Reading goes on while waiting, because a program that fills the terminal's buffer would
        // block in its write and never end.
        ReadSome(5);
    }
    // Collects what the program wrote just before it ended, so Seen is complete after Wait.
    while (ReadSome(0) > 0) {
    }
    // The process has been collected and its number may be reused, so the destructor must not
    // signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
