// The terminal side of a run: the abort flag that Ctrl-C raises, the progress line and the
// error lines.
#pragma once

#include <cstdint>
#include <string>

// Ctrl-C, and every other signal or console event that would end the process, makes
// AbortRequested() true instead. A second one ends it, removing the temporary files registered
// below first.
void InstallInterruptHandler();
bool AbortRequested();

// A temporary file that an insistent interrupt removes; returns a token for Forget, or -1
// when it cannot be tracked. [any thread]
int RegisterTemporaryFile(const std::string& path);
void ForgetTemporaryFile(int token);
// Calls `remove` with each registered path; safe in a signal handler when `remove` is.
void RemoveTemporaryFiles(void (*remove)(const char* path));

// Whether standard error (where the progress line goes) or standard output is a terminal.
bool ErrorIsTerminal();
bool OutputIsTerminal();

// The host's callbacks for the module. [host-thread]
uint8_t HostAbort();
void HostProgress(int32_t done, int32_t total);

// One progress line for a run of `files` files, drawn only when enabled and on a terminal:
// the stage each file is in (for a batch, the first file in each stage and how many files
// are done of those given). [any thread]
enum class Stage { Reading, Rendering, Writing };
void BeginProgress(bool enabled, int files);
// The file now rendering on this thread, from 0; HostProgress on this thread reports its share.
void ProgressFile(int index);
void ProgressStage(int file, Stage stage, double fraction); // 0 … 1 of that stage
void EndStage(int file, Stage stage);
void FileDone(int file); // written or failed
void EndProgress();

// "lensflare: SUBJECT: PROBLEM" (without a subject "lensflare: PROBLEM") on standard error,
// never inside the progress line. [any thread]
void ReportError(const std::string& subject, const std::string& problem);
