// The flare's three parameters as the descriptor entries a host hands to prepare.
#pragma once

#include <cstdint>

#include "abi/flare_parameters.h"
#include "app/module_host/descriptor.h"

void SetFlareBrightness(Descriptor& descriptor, int32_t percent);
// The centre as fractions of the filtered area.
void SetFlareCentre(Descriptor& descriptor, double x, double y);
// A lens by the type of its row in kLenses.
void SetFlareLens(Descriptor& descriptor, int16_t lensType);
