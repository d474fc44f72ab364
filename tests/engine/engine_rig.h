// Test fixtures for the engine: a RenderState with its tables, profile arrays and thread pool,
// and an image framed by guard bytes that no drawing may touch.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"

class EngineRig {
public:
    explicit EngineRig(int32_t profileLength = 1000);
    ~EngineRig();
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    // Ends any earlier pool and starts one with `threads` threads (0: the machine's count).
    void StartPool(int32_t threads);
    // Every profile entry of all three channels set to value.
    void FillProfile(uint8_t value);
    // The abort hook answers true at its n-th poll from now (0: never).
    void AbortAtPoll(int32_t n);
    int32_t AbortPolls() const;

    RenderState globals{};
};

// A pixelBytes-per-pixel image inside a larger buffer: guard rows above and below, padding at
// the end of every row, and the bytes beyond a pixel's first three all hold the guard value.
class GuardedImage {
public:
    GuardedImage(int16_t width, int16_t height, int32_t pixelBytes = 3, uint8_t fill = 0);

    uint8_t* Pixel(int32_t column, int32_t row);
    // Red, green and blue packed as 0xRRGGBB.
    uint32_t Rgb(int32_t column, int32_t row);
    // True when a byte outside the first three of every image pixel has changed.
    bool GuardTouched() const;
    // The red, green and blue bytes of every pixel, row by row.
    std::vector<uint8_t> Colours();

    FlareSpec spec{};

    static constexpr uint8_t kGuard = 0xA5;

private:
    std::vector<uint8_t> storage_;
    int32_t guardBytes_;
};

inline uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}
