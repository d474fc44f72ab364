// Random numbers keyed to a position: a hash of the key and a fixed seed, with no state, so a
// position draws the same number on every thread, in every order, on every run and target.
#include "plugin.h"

namespace {

// Fixed: the grain it makes is part of the picture, and a replayed action redraws it.
constexpr uint32_t kSeed = 0x6C8E9CF5u;

// A 32-bit integer hash whose every output bit flips with about half of the input bits
// (xor-shift-multiply, constants from Wellons' search), so low bits are evenly spread too.
uint32_t Mix(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    value ^= value >> 16;
    return value;
}

} // namespace

PLUGIN_API int32_t RandomAt(int32_t x, int32_t y)
{
    return int32_t(Mix(uint32_t(x) ^ Mix(uint32_t(y) + kSeed)) >> 16);
}
