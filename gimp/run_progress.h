// The run's progress bar, from the first row read to the last row written, and GIMP's cancel:
// a cancelled progress makes GIMP send the plug-in its quit message and end the process
// shortly after, so the plug-in stops at the next check and changes nothing.
#pragma once

#include <cstdint>

enum class RunPhase { kRead, kRender, kWrite };

// Shows the bar; `pipe` is the end on which GIMP writes to the plug-in (-1: none).
void StartRunProgress(int pipe);
// The phase's share done (0 … 1) on the bar; false when GIMP has cancelled the run.
bool RunProgressStep(RunPhase phase, double done);

// [host-thread] The module's abort and progress callbacks, in the render's share of the bar.
uint8_t ModuleCancelled();
void ModuleProgress(int32_t done, int32_t total);
