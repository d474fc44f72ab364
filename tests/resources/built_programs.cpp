// Finding built files on the search path and running a program with its output captured.
#include "built_programs.h"

#include <thread>

// Locates built files and runs a program to its end, returning its exit code and everything it
// printed. RunProgramWith does the work: it gives the child the write end of a pipe, drains the
// read end on a second thread, and waits for the process under a time limit. The order in which
// handles are closed and the thread is joined decides whether the run can finish.
std::string FindBuiltFile(const char* name)
{
    char path[MAX_PATH];
    const DWORD length = SearchPathA(nullptr, name, nullptr, MAX_PATH, path, nullptr);
    // Zero means not found. A path too long for the buffer returns the size needed, which the
    // second test turns into "" as well.
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

std::string TestProgramFolder()
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

namespace {

constexpr DWORD kProgramPatienceMs = 90000;

} // namespace

ProgramRun RunProgramWith(const std::string& commandLine, void (*onStarted)(DWORD, void*),
                          void* context)
{
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        run.exitCode = DWORD(-1);
        return run;
    }
    // Only the write end is meant for the child, so the read end stops being inheritable.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // While this process holds a write end, the reader never sees the end of the pipe and the join
    // below would hang.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        run.exitCode = DWORD(-1);
        run.output = "cannot start: " + commandLine;
        return run;
    }
    run.processId = process.dwProcessId;
    // Reading has to run beside the wait, since a child that fills the pipe blocks until someone
    // empties it.
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.output.append(buffer, got);
    });
    if (onStarted != nullptr)
        onStarted(process.dwProcessId, context);
    // A program left waiting (a dialog nobody closes) fails its test instead of hanging it.
    const bool ended = WaitForSingleObject(process.hProcess, kProgramPatienceMs) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, WAIT_TIMEOUT);
    // TerminateProcess only starts the ending, so the exit code is read after this second wait.
    WaitForSingleObject(process.hProcess, INFINITE);
    // The reader appends to run.output, so nothing else may touch it before this join.
    reader.join();
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    if (!ended)
        run.output += "\n[stopped after " + std::to_string(kProgramPatienceMs / 1000) + " s]";
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    return run;
}

ProgramRun RunProgram(const std::string& commandLine)
{
    return RunProgramWith(commandLine, nullptr, nullptr);
}
