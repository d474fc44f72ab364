// What the host learns from a module's property list before it calls any code: the kind of
// module, the host it requires, its image modes, menu name, category and entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/four_cc.h"

constexpr uint32_t kOurVendor = FourCC("7QXW");
constexpr uint32_t kFilterKind = FourCC("7QXF");
constexpr int kRGBMode = 3;

struct PiplRegistration {
    uint32_t kind = 0;
    uint32_t requiredHost = 0; // 0 when the module names none
    uint16_t modes = 0;        // bit 15 - m stands for image mode m
    uint32_t interfaceVersion = 0;
    std::string menuName;
    std::string category;
    std::string entryPoint; // of the 32-bit x86 Windows code
};

// Reads our vendor's properties from a property list. False, with a reason, when the list
// is damaged or lacks the kind, names or entry point.
bool ParsePropertyList(const uint8_t* data, size_t size, PiplRegistration& registration,
                       std::string& error);
// False, with a reason, when this host cannot run the module: not a filter, made for
// another host, or unable to work on RGB images.
bool CheckRegistration(const PiplRegistration& registration, std::string& error);

// Finds the module's property list among its resources and parses it; library is the
// loaded module's handle.
bool ReadRegistration(void* library, PiplRegistration& registration, std::string& error);

bool SupportsMode(const PiplRegistration& registration, int mode);
// The code in quotes for messages; characters that do not print become '?'.
std::string QuotedCode(uint32_t code);
