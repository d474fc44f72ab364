// The ScreenTable and the plain byte copy of the preview.
#include <cstring>

#include "engine.h"

// The screen blend of every byte pair is worked out once, with the stored value in the index's
// high byte and the new one in the low, so blending costs one lookup.
bool BuildScreenTable(RenderState* render)
{
    auto* table = static_cast<uint8_t*>(NewPtr(kScreenTableSize));
    render->screenTable = table;
    if (table == nullptr)
        return false;
    for (int32_t i = 0; i < kScreenTableSize - 1; ++i) {
        const int32_t a = i >> 8, b = i & 255;
        // Cutting the quotient rounds the result up: a = 100 and b = 50 give 31775 / 255 = 124,
        // hence 131.
        int32_t value = 255 - (255 - a) * (255 - b) / 255;
        value = value < 0 ? 0 : value > 255 ? 255 : value;
        table[i] = uint8_t(value);
    }
    table[kScreenTableSize - 1] = 255;
    return true;
}

void CopyBytes(const uint8_t* source, uint8_t* destination, uint32_t count)
{
    const uint32_t words = count / 4;
    for (uint32_t i = 0; i < words; ++i)
        std::memcpy(destination + 4 * i, source + 4 * i, 4);
    for (uint32_t i = 4 * words; i < count; ++i)
        destination[i] = source[i];
}
