// The descriptor callbacks that read and write FlareParameters.
#pragma once

#include <cstdint>

struct HostScriptingRecord;

uint8_t ReadFlareDescriptor(void* globals, HostScriptingRecord* scripting, void** token,
                            int16_t* error);
uint8_t WriteFlareDescriptor(void* globals, HostScriptingRecord* scripting, void** token,
                             int16_t* error);
