// Writing an output file so that it appears whole or not at all: the content goes to a
// temporary file beside the target, which is renamed over it only when complete.
#pragma once

#include <functional>
#include <string>

// write(path, error) fills the temporary file at `path`.
bool WriteAtomically(const std::string& target,
                     const std::function<bool(const std::string&, std::string&)>& write,
                     std::string& error);

// Whether files can be created in this folder, tried with a temporary file that is removed at
// once, so that a run can be refused before any work is done.
bool CanCreateFilesIn(const std::string& folder, std::string& error);
