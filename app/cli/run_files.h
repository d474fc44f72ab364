// Filtering the files of a run two at a time, each render lane with a module instance of its
// own; when the first file's outcome settles the run (its dialog, the record to keep), it goes
// first and alone through the host's instance, as an editor session would. Worker threads read
// the next files and write the finished ones.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/file_tasks.h"
#include "app/cli/options.h"
#include "app/module_host/descriptor.h"
#include "app/module_host/filter_host.h"
#include "app/module_host/interactive.h"

struct FilterSettings {
    std::shared_ptr<Descriptor> descriptor;
    bool dialog = false;                       // the first file opens the settings dialog
    InteractiveSession* interactive = nullptr; // set with dialog
    // Given what the module recorded for the first file, before any file is written; false
    // (with the reason) stops the run with nothing written.
    std::function<bool(const Descriptor& recorded, std::string& error)> keepRecord;
};

struct RunSummary {
    int exitCode = 0;
    std::shared_ptr<Descriptor> recorded; // what the module recorded for the first file
    int written = 0;                      // files written
    double readSeconds = 0, filterSeconds = 0, writeSeconds = 0; // summed over the files
    // How long the rendering waited for the next file to be read, and for room to read it
    // (a place among the files in flight).
    double readWaitSeconds = 0, roomWaitSeconds = 0;
};

// Reports each failure as it happens, one line per file, and a count at the end when more
// than one failed. [host-thread]
RunSummary RunFileTasks(const std::vector<FileTask>& tasks, const Options& options,
                        FilterHost& host, const FilterSettings& settings);
