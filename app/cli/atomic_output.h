// Writing an output so that it appears whole or not at all, and without clobbering what the
// path leads to: a file is replaced through a temporary file beside it (a symlink's target,
// the link kept); a device, FIFO or socket is written into as a stream; a folder or a file
// the user may not write is refused.
#pragma once

#include <functional>
#include <string>

struct OutputTarget {
    std::string path;    // the file to replace (where a symlink leads), or the stream
    bool stream = false; // a character device, FIFO or socket: written into, never replaced
};

// Where `output` leads; false with a one-line reason when it cannot be written (a folder, a
// block device, a read-only file, a loop of links).
bool ResolveOutput(const std::string& output, OutputTarget& target, std::string& error);

// Fills `into` (a temporary file, or the stream itself).
using OutputWriter = std::function<bool(const OutputTarget& into, std::string& error)>;

// A file's new content, held in a temporary file in the file's folder until Commit renames it
// into place with the mode (and, where the user may set them, the owner and group) of the
// file it replaces. Removed unless committed; known to the signal handler while it exists.
class StagedFile {
public:
    explicit StagedFile(const std::string& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool Write(const OutputWriter& write, std::string& error);
    bool Commit(std::string& error);

private:
    void Discard();

    std::string target_, temporary_;
    int token_ = -1;
    bool pending_ = true; // the temporary file may exist
    bool written_ = false;
};

// Resolves `output` and writes it: through a staged file, or straight into a stream.
bool WriteOutput(const std::string& output, const OutputWriter& write, std::string& error);

// Whether files can be created in this folder, tried with a temporary file that is removed at
// once, so that a run can be refused before any work is done.
bool CanCreateFilesIn(const std::string& folder, std::string& error);
