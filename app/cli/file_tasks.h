// What a run reads and writes: one input and one output, or every FILE into --out-dir, each
// checked before any image is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/image_files/image_io.h"

struct FileTask {
    std::string input;                       // a path, or "-"; empty for --canvas and --scene
    std::string output;                      // a path, or "-"
    std::optional<ImageFormat> outputFormat; // unset: the input's format
};

// Fills tasks from the options; false with the subject and the reason when the run cannot
// start (an output folder that takes no files, an output that would replace its input …).
bool PlanFileTasks(const Options& options, std::vector<FileTask>& tasks, std::string& subject,
                   std::string& error);

// How messages name a file; "-" is named as the stream it stands for.
std::string Subject(const std::string& path, bool output = false);
