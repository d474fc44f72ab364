// GIMP 2.10 for the plug-in's tests: a throw-away profile with the plug-in installed by the
// project's install step, and many script-fu batch commands run by one GIMP process.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "app/image_files/image/image.h"

struct GimpRun {
    int exitCode = -1;
    std::string output; // GIMP's standard output and error, where its messages go
};

// Installs the built plug-in into the profile folder; false with the script's output.
bool InstallPlugin(const std::string& profile, std::string& output);
// Runs gimp-console headless on the profile (HOME beside it), every command in turn, then
// quits. `environment` is prefixed to the command line (NAME=value …).
GimpRun RunGimpBatch(const std::string& profile, const std::vector<std::string>& commands,
                     const std::string& environment = "");

// Starts GIMP with its windows on the caller's display, on the profile (HOME beside it), running
// the script, and runs `drive`, the test's steps on its windows, which says whether the script
// will end GIMP itself (else GIMP is stopped: a step failed and the script waits); then waits
// for GIMP to end and gives its log (its standard output and error). A hang guard of five
// minutes ends GIMP too; a GIMP that the display refused is started again.
std::string DriveGimpWindow(const std::string& profile, const std::string& script,
                            const std::string& log, const std::function<bool()>& drive);

// Script-fu definitions for a batch that keeps its results as layers of one tall sheet (every
// file plug-in that GIMP starts costs most of a second, so the sheet is saved once):
// (load PATH), (active IMAGE), (keep DRAWABLE SLOT), (save IMAGE DRAWABLE PATH).
std::string SheetPrelude(int width, int height, int slots);
// Flattens the sheet and saves it as a PNG.
std::string SaveSheet(const std::string& path);
// A slot of the saved sheet, as 8-bit RGB.
Image SheetSlot(const std::string& path, int slot, int width, int height);

// Script-fu text for a string and for a real number (exact for the tests' values).
std::string SchemeString(const std::string& text);
std::string SchemeReal(double value);
// The decimal text that reads back as exactly this double.
std::string ExactDecimal(double value);
