// The flare's three parameters as the descriptor entries a host hands to prepare, and the one
// check of their values that the command line and action files share, with its messages.
#pragma once

#include <cstdint>
#include <string>

#include "abi/flare_parameters.h"
#include "app/module_host/descriptor.h"

void SetFlareBrightness(Descriptor& descriptor, int32_t percent);
// The centre as fractions of the filtered area.
void SetFlareCentre(Descriptor& descriptor, double x, double y);
// A lens by the type of its row in kLenses.
void SetFlareLens(Descriptor& descriptor, int16_t lensType);

// Whether the key is one of the three parameters.
bool IsFlareKey(uint32_t key);
// Empty when a recorded entry for one of the three parameters holds a value the command line
// would take too; otherwise the command line's message, naming the entry.
std::string FlareEntryRefusal(const DescriptorEntry& entry);
