// The per-pixel work of both stampings, a run of columns at a time: the quarter-pixel
// distances of a run, and the screen blend of one profile entry into each of its pixels.
// SSE2 (both targets have it) gives exactly the bytes of the plain formulas.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "engine/render_state.h"

// Columns computed together; a row's last run may be shorter.
constexpr int32_t kRunLength = 16;

// What a blend reads, held apart from RenderState so that the pixel stores (bytes, which may
// alias anything) do not force these to be reloaded for every pixel.
struct ProfileTables {
    const uint8_t* screen;
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
    int32_t length;
};

inline ProfileTables ProfileTablesOf(const RenderState& render)
{
    return {render.screenTable, render.red, render.green, render.blue, render.profileLength};
}

// Moves estimates that may be one off to the rounded root of dx² + dy²: d is that root
// exactly when d² − d < s ≤ d² + d (or d = 0 and s = 0), tested in doubles, which hold every
// term exactly below 2^53.
inline __m128i CorrectedRoots(__m128i dx, __m128d dySquared, __m128i estimate)
{
    const auto rootsAt = [&](__m128i dx2, __m128i estimate2, __m128d& tooSmall, __m128d& tooLarge) {
        const __m128d x = _mm_cvtepi32_pd(dx2), d = _mm_cvtepi32_pd(estimate2);
        const __m128d squared = _mm_add_pd(_mm_mul_pd(x, x), dySquared);
        const __m128d dSquared = _mm_mul_pd(d, d);
        tooSmall = _mm_cmpgt_pd(squared, _mm_add_pd(dSquared, d));
        tooLarge = _mm_cmple_pd(squared, _mm_sub_pd(dSquared, d));
    };
    __m128d lowTooSmall, lowTooLarge, highTooSmall, highTooLarge;
    rootsAt(dx, estimate, lowTooSmall, lowTooLarge);
    rootsAt(_mm_shuffle_epi32(dx, _MM_SHUFFLE(1, 0, 3, 2)),
            _mm_shuffle_epi32(estimate, _MM_SHUFFLE(1, 0, 3, 2)), highTooSmall, highTooLarge);
    const auto lanes32 = [](__m128d low, __m128d high) {
        return _mm_castps_si128(
            _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    // A length of 0 is never too large: its rounding interval reaches below 0.
    const __m128i tooLarge = _mm_and_si128(lanes32(lowTooLarge, highTooLarge),
                                           _mm_cmpgt_epi32(estimate, _mm_setzero_si128()));
    return _mm_add_epi32(_mm_sub_epi32(estimate, lanes32(lowTooSmall, highTooSmall)), tooLarge);
}

// Hypot(dx, dy) for the kRunLength columns from `first` on, with dx = trunc(centreX4 − 4 ×
// column): the same values as Hypot. [worker-thread]
// Rationale: a single-precision root r lies within r × 2^-23 of the true root (three roundings
// of dx² + dy², one of the root), so r + 0.5 rounds the true root unless it falls within
// r × 2^-21 of a whole number; those few groups get the exact test.
inline void RunDistances(float centreX4, int32_t first, int32_t dy, int32_t* distances)
{
    const __m128 centre = _mm_set1_ps(centreX4);
    const __m128d dySquared = _mm_set1_pd(double(dy) * dy);
    const __m128 dySquaredSingle = _mm_set1_ps(float(double(dy) * dy));
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 margin = _mm_set1_ps(1.0f / (1 << 21));
    // 4 × column, exact in single precision for every column of an image.
    __m128 columns4 = _mm_add_ps(_mm_set1_ps(float(4 * first)), _mm_setr_ps(0, 4, 8, 12));
    for (int32_t lane = 0; lane < kRunLength; lane += 4) {
        const __m128i dx = _mm_cvttps_epi32(_mm_sub_ps(centre, columns4));
        columns4 = _mm_add_ps(columns4, _mm_set1_ps(16));
        const __m128 x = _mm_cvtepi32_ps(dx);
        const __m128 rounding =
            _mm_add_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), dySquaredSingle)), half);
        __m128i estimate = _mm_cvttps_epi32(rounding);
        const __m128 fraction = _mm_sub_ps(rounding, _mm_cvtepi32_ps(estimate));
        const __m128 tolerance = _mm_mul_ps(rounding, margin);
        const __m128 unsure = _mm_or_ps(_mm_cmplt_ps(fraction, tolerance),
                                        _mm_cmplt_ps(_mm_sub_ps(one, fraction), tolerance));
        if (_mm_movemask_ps(unsure) != 0)
            estimate = CorrectedRoots(dx, dySquared, estimate);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(distances + lane), estimate);
    }
}

// Screen-blends profile entry indices[i] into pixel i of a run of `count` pixels (at most
// kRunLength); an index outside the profile leaves its pixel unchanged. [worker-thread]
void BlendProfileRun(uint8_t* pixels, int32_t count, int32_t pixelBytes, const int32_t* indices,
                     const ProfileTables& tables);
