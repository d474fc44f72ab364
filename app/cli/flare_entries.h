// The check of an action file's entries for the flare's three parameters: the values the
// command line would take too, refused in the command line's words.
#pragma once

#include <cstdint>
#include <string>

#include "app/module_host/descriptor.h"

// Whether the key is one of the three parameters.
bool IsFlareKey(uint32_t key);
// Empty when a recorded entry for one of the three parameters holds a value the command line
// would take too; otherwise the command line's message, naming the entry.
std::string FlareEntryRefusal(const DescriptorEntry& entry);
