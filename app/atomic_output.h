// Writing an output file so that it appears whole or not at all: the content goes to a
// temporary file beside the target, which is renamed over it only when complete.
#pragma once

#include <functional>
#include <string>

// write(path, error) fills the temporary file at `path`.
bool WriteAtomically(const std::string& target,
                     const std::function<bool(const std::string&, std::string&)>& write,
                     std::string& error);
