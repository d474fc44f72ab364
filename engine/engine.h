// The flare rendering engine: blend table, profile builders, stamping, streaks, noise and
// the host-callback wrappers that every lens model uses.
#pragma once

#include <cstdint>

#include "host/flare_globals.h"

constexpr int32_t kScreenTableSize = 65536;

// ---- Tables -------------------------------------------------------------------------------
// Allocates and fills the ScreenTable into globals; false (null pointer left) when out of memory.
bool BuildScreenTable(FlareGlobals* globals);
// Four bytes at a time, then the rest; the ranges must not overlap.
void CopyBytes(const uint8_t* source, uint8_t* destination, uint32_t count);

// p ← 255 − (255 − p)(255 − v)/255 through the table; v must lie in 0..255.
inline uint8_t ScreenBlend(const uint8_t* screenTable, uint8_t stored, uint8_t value)
{
    return screenTable[(stored << 8) + value];
}

// ---- Noise and host callbacks ---------------------------------------------------------------
double LatticeNoise(int32_t n);                                          // [thread-safe]
bool TestAbort(FlareGlobals* globals);                                   // [host-thread]
void ReportProgress(FlareGlobals* globals, int32_t done, int32_t total); // [host-thread]

// ---- Profile builders ([host-thread], between stampings) ------------------------------------
// How a builder lays its shape: Replace writes it and clears every entry beyond its end, so the
// profile holds exactly this shape; Blend screen-blends it into what is there and touches nothing
// beyond it.
enum class Combine : uint8_t { Replace, Blend };

void BuildDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      FlareGlobals* globals);
void BuildSoftDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                          int16_t edge, FlareGlobals* globals);
void BuildRingProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      int16_t halfWidth, FlareGlobals* globals);
void BuildRimProfile(float radius, int16_t red, int16_t green, int16_t blue, FlareGlobals* globals);
void BuildGlowProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      FlareGlobals* globals);

// ---- Stamping ([host-thread]; rows run on the pool) -----------------------------------------
void StampProfile(float x, float y, float radius, FlareSpec* spec, FlareGlobals* globals);
void StampProfileJittered(float x, float y, float radius, FlareSpec* spec, FlareGlobals* globals);
uint32_t MaskNotAbove(uint32_t value);

// ---- Streaks ([host-thread]) ------------------------------------------------------------------
struct StreakSegment {
    float x1, y1, x2, y2;
    float red, width, green, blue; // this order is the record's
};
// Where a streak is brightest: at its first endpoint, fading to the second, or at its middle,
// fading to both ends over half its length.
enum class LineStyle : uint8_t { FadeFromStart, FadeFromMiddle };
void PaintStreak(const StreakSegment* segment, LineStyle style, FlareSpec* spec,
                 FlareGlobals* globals);
