// The four lenses, by the host program's --lens name and the 'Lns ' value that selects them.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "abi/flare_parameters.h"

struct LensCase {
    const char* name; // as --lens takes it
    uint32_t code;
};

constexpr LensCase kLensCases[] = {
    {kLensNames[0], kLensCodes[0]},
    {kLensNames[1], kLensCodes[1]},
    {kLensNames[2], kLensCodes[2]},
    {kLensNames[3], kLensCodes[3]},
};

inline std::string LensTestName(const testing::TestParamInfo<LensCase>& info)
{
    return info.param.name;
}
