// The action file that --record writes. It is checked before any work, staged as soon as the
// first file is rendered (before any image is written) and committed right after the images:
// a record that cannot be written stops the run before it writes anything.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/cli/atomic_output.h"
#include "app/cli/file_tasks.h"

class RecordFile {
public:
    // False, with the reason, when the path cannot take the record or names an input or an
    // output of the run.
    bool Check(const std::string& path, const std::vector<FileTask>& tasks, std::string& error);
    // Writes `text` where it waits for Commit (a temporary file, or memory for a stream).
    bool Stage(const std::string& text, std::string& error);
    bool Commit(std::string& error);

private:
    std::string path_, text_;
    OutputTarget target_;
    std::unique_ptr<StagedFile> staged_;
};
