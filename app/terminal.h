// The terminal side of a run: the abort flag that Ctrl-C raises and the progress line.
#pragma once

#include <cstdint>

// Ctrl-C (or the console's break) makes AbortRequested() true instead of ending the process.
void InstallInterruptHandler();
bool AbortRequested();

// Whether standard error is a terminal, where a progress line may be drawn.
bool ErrorIsTerminal();

// The host's callbacks for the module.
uint8_t HostAbort();
void HostProgress(int32_t done, int32_t total);
// Enables the progress line (only on a terminal) and clears it when done.
void BeginProgress(bool enabled);
void EndProgress();
