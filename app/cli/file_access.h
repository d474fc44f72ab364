// What the platform tells of a file that a run would replace: whether this user may write it,
// and its owner and group, which the replacement takes over.
#pragma once

#include <string>

// False when the user could not write the file in place (as cp would refuse it).
bool MayWrite(const std::string& path);
// Gives `replacement` the owner and group of `replaced`, as far as the user may set them.
void KeepOwner(const std::string& replaced, const std::string& replacement);
