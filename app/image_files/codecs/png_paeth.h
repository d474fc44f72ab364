// PNG's Paeth predictor: of the pixels to the left, above and above-left, the one nearest to
// left + above − above-left, ties going in that order.
#pragma once

#include <cstdint>
#include <cstdlib>

// Selected without branches: on a photograph which of the three is nearest is a coin toss,
// and mispredicted branches made Paeth rows three times as slow as the others.
inline uint8_t PaethPredictor(int left, int above, int aboveLeft)
{
    const int toLeft = std::abs(above - aboveLeft);
    const int toAbove = std::abs(left - aboveLeft);
    const int toAboveLeft = std::abs(left + above - 2 * aboveLeft);
    const int nearer = toAbove <= toAboveLeft ? above : aboveLeft;
    return uint8_t(((toLeft <= toAbove) & (toLeft <= toAboveLeft)) ? left : nearer);
}
