// The flare rendering engine: render set-up, blend table, profile builders, stamping, streaks,
// noise and the caller's abort and progress hooks that every lens model uses.
#pragma once

#include <cstdint>

#include "engine/render_state.h"

constexpr int32_t kScreenTableSize = 65536;

// ---- Render set-up ([host-thread]) ----------------------------------------------------------
// An empty state, holding nothing, with the distance table filled.
void InitRenderState(RenderState* render);
// Entries of each profile array for a render `width` wide: 16 per column up to 100 %, above
// it trunc(width × brightness × 10) formed in double from the single-precision factor.
int32_t ProfileLength(int32_t width, int16_t brightnessPercent, float brightness);
// The screen table and the pool of a run, after releasing whatever an earlier run left (a
// host need not finish a failed run). False, holding nothing, when out of memory.
bool PrepareRender(RenderState* render);
// Three profile arrays of `length` entries, replacing any held; not cleared, since the first
// builder of every render replaces what lies there. False, holding none, when out of memory.
bool PrepareProfiles(RenderState* render, int32_t length);
void ReleaseProfiles(RenderState* render);
// Profiles, pool and table; every pointer null afterwards, and nothing held is no error.
void ReleaseRender(RenderState* render);

// ---- Tables -------------------------------------------------------------------------------
// Allocates and fills the ScreenTable into render; false (null pointer left) when out of memory.
bool BuildScreenTable(RenderState* render);
// Four bytes at a time, then the rest; the ranges must not overlap.
void CopyBytes(const uint8_t* source, uint8_t* destination, uint32_t count);

// p ← 255 − (255 − p)(255 − v)/255 through the table; v must lie in 0..255.
inline uint8_t ScreenBlend(const uint8_t* screenTable, uint8_t stored, uint8_t value)
{
    return screenTable[(stored << 8) + value];
}

// ---- Noise and the caller's hooks -----------------------------------------------------------
double LatticeNoise(int32_t n);                                        // [thread-safe]
bool TestAbort(RenderState* render);                                   // [host-thread]
void ReportProgress(RenderState* render, int32_t done, int32_t total); // [host-thread]

// ---- Profile builders ([host-thread], between stampings) ------------------------------------
// How a builder lays its shape: Replace writes it and clears every entry beyond its end, so the
// profile holds exactly this shape; Blend screen-blends it into what is there and touches nothing
// beyond it.
enum class Combine : uint8_t { Replace, Blend };

void BuildDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      RenderState* render);
void BuildSoftDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                          int16_t edge, RenderState* render);
void BuildRingProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      int16_t halfWidth, RenderState* render);
void BuildRimProfile(float radius, int16_t red, int16_t green, int16_t blue, RenderState* render);
void BuildGlowProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      RenderState* render);

// ---- Stamping ([host-thread]; rows run on the pool) -----------------------------------------
void StampProfile(float x, float y, float radius, FlareSpec* spec, RenderState* render);
void StampProfileJittered(float x, float y, float radius, FlareSpec* spec, RenderState* render);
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
                 RenderState* render);
