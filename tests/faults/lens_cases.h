// The four lenses, by the host program's --lens name and the 'Lns ' value that selects them.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "host/four_cc.h"

struct LensCase {
    const char* name; // as --lens takes it
    uint32_t code;
};

constexpr LensCase kLensCases[] = {
    {"zoom", FourCC("Zm  ")},
    {"movie", FourCC("PnVs")},
    {"35mm", FourCC("Nkn ")},
    {"105mm", FourCC("Nkn1")},
};

inline std::string LensTestName(const testing::TestParamInfo<LensCase>& info)
{
    return info.param.name;
}
