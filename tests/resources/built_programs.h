// Finding the built module and program from a test under Wine, and running the program.
#pragma once

#include <string>
#include <windows.h>

// Full path of a built file on the search path (the output folder is on it), or "".
std::string FindBuiltFile(const char* name);
// The folder of the running test program, with a trailing backslash.
std::string TestProgramFolder();

struct ProgramRun {
    DWORD exitCode = 0;
    DWORD processId = 0;
    std::string output; // standard output and standard error together
};

// Starts the command line, hands its process id to onStarted, and waits for its end.
template <typename OnStarted>
ProgramRun RunProgram(const std::string& commandLine, OnStarted onStarted);
ProgramRun RunProgram(const std::string& commandLine);

// Implementation detail of RunProgram.
ProgramRun RunProgramWith(const std::string& commandLine, void (*onStarted)(DWORD, void*),
                          void* context);

template <typename OnStarted>
ProgramRun RunProgram(const std::string& commandLine, OnStarted onStarted)
{
    return RunProgramWith(
        commandLine, [](DWORD id, void* context) { (*static_cast<OnStarted*>(context))(id); },
        &onStarted);
}
