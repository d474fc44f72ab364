// The descriptor callbacks and the lens enumeration of the scripting vocabulary.
#pragma once

#include <cstdint>

struct HostScriptingRecord;

// 'Zm  ', 'PnVs', 'Nkn ' are lens types 0, 1, 2; every other code is 3.
int16_t LensTypeOfCode(uint32_t code);
// Lens types outside 0 … 2 are written as 'Nkn1'.
uint32_t LensCodeOfType(int16_t lensType);

uint8_t ReadFlareDescriptor(void* globals, HostScriptingRecord* scripting, void** token,
                            int16_t* error);
uint8_t WriteFlareDescriptor(void* globals, HostScriptingRecord* scripting, void** token,
                             int16_t* error);
