// Four-character codes: the first character in the most significant byte, so that
// FourCC("Lns ") reads as itself and equals 0x4C6E7320.
#pragma once

#include <cstdint>

constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

static_assert(FourCC("Lns ") == 0x4C6E7320);
