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
    {kLenses[0].name, kLenses[0].code},
    {kLenses[1].name, kLenses[1].code},
    {kLenses[2].name, kLenses[2].code},
    {kLenses[3].name, kLenses[3].code},
};

inline std::string LensTestName(const testing::TestParamInfo<LensCase>& info)
{
    return info.param.name;
}
