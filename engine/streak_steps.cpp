// Per step: the distance d of its centre pixel from the reference point, the linear falloff
// (L − d) / L times each colour factor, and the coverage of the one, two or three pixels that
// the span minor ± halfWidth overlaps, each turned into clamped bytes.
#include "streak_steps.h"

#include <emmintrin.h>

namespace {

// The rounded length of (a, b), as Hypot gives it: the double root of a² + b², plus a half,
// truncated.
__m128i RoundedLengths(__m128i a, __m128i b)
{
    const auto half = [](__m128i x, __m128i y) {
        const __m128d dx = _mm_cvtepi32_pd(x), dy = _mm_cvtepi32_pd(y);
        const __m128d root = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
        return _mm_cvttpd_epi32(_mm_add_pd(root, _mm_set1_pd(0.5)));
    };
    return _mm_unpacklo_epi64(half(a, b), half(_mm_srli_si128(a, 8), _mm_srli_si128(b, 8)));
}

__m128 Select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// Only values above 0 (NaN is not) give light; at most 255, else truncated.
__m128i LightBytes(__m128 value)
{
    const __m128 lit = _mm_cmpgt_ps(value, _mm_setzero_ps());
    const __m128i bytes = _mm_cvttps_epi32(_mm_min_ps(value, _mm_set1_ps(255)));
    return _mm_and_si128(bytes, _mm_castps_si128(lit));
}

// Grey streaks (the same factor for all three colours, as most are) need the bytes of one.
template <bool Grey> void LightStepsOf(const StreakLight& streak, StepBatch& batch)
{
    for (int32_t k = batch.count; k % 4 != 0; ++k)
        batch.minor[k] = 0; // lanes past the end compute light that nothing reads
    const __m128 length = _mm_set1_ps(streak.length), halfWidth = _mm_set1_ps(streak.halfWidth);
    const __m128 one = _mm_set1_ps(1), full = _mm_set1_ps(255);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    for (int32_t k = 0; k < batch.count; k += 4) {
        const __m128 minor = _mm_load_ps(batch.minor + k);
        const __m128i r = _mm_cvttps_epi32(minor);
        const __m128i major = _mm_add_epi32(_mm_set1_epi32(batch.firstMajor + k), lane);

        const __m128i d =
            RoundedLengths(_mm_sub_epi32(_mm_set1_epi32(streak.referenceMinor), r),
                           _mm_sub_epi32(_mm_set1_epi32(streak.referenceMajor), major));
        const __m128 falloff = _mm_div_ps(_mm_sub_ps(length, _mm_cvtepi32_ps(d)), length);
        __m128 intensity[3];
        for (int c = 0; c < (Grey ? 1 : 3); ++c) {
            const __m128 value = _mm_mul_ps(falloff, _mm_set1_ps(streak.colour[c]));
            intensity[c] = _mm_and_ps(value, _mm_cmpgt_ps(value, _mm_setzero_ps()));
        }

        // The lower edge in row r: r and r + 1. Otherwise p = trunc(minor − 1) and p + 1, and
        // p + 2 at full inner coverage when the upper edge has left row r.
        const __m128 lo = _mm_sub_ps(minor, halfWidth), hi = _mm_add_ps(minor, halfWidth);
        const __m128i highEdge = _mm_cvttps_epi32(hi);
        const __m128i lowInRow = _mm_cmpeq_epi32(_mm_cvttps_epi32(lo), r);
        const __m128i threeAcross = _mm_andnot_si128(
            _mm_or_si128(lowInRow, _mm_cmpeq_epi32(highEdge, r)), _mm_set1_epi32(-1));
        const __m128i p = _mm_cvttps_epi32(_mm_sub_ps(minor, one));
        const __m128i first =
            _mm_or_si128(_mm_and_si128(lowInRow, r), _mm_andnot_si128(lowInRow, p));
        // r + 1 when the lower edge is in row r (the mask is −1 there), else r.
        const __m128 lowEnd = _mm_cvtepi32_ps(_mm_sub_epi32(r, lowInRow));
        const __m128 upperCoverage = _mm_sub_ps(hi, _mm_cvtepi32_ps(highEdge));
        const __m128 coverage[kStepPixels] = {
            _mm_sub_ps(lowEnd, lo),
            Select(_mm_castsi128_ps(threeAcross), one, upperCoverage),
            _mm_and_ps(_mm_castsi128_ps(threeAcross), upperCoverage),
        };
        _mm_store_si128(reinterpret_cast<__m128i*>(batch.firstMinor + k), first);
        for (int32_t j = 0; j < kStepPixels; ++j) {
            const __m128 light = _mm_mul_ps(coverage[j], full);
            const __m128i red = LightBytes(_mm_mul_ps(light, intensity[0]));
            const __m128i green = Grey ? red : LightBytes(_mm_mul_ps(light, intensity[1]));
            const __m128i blue = Grey ? red : LightBytes(_mm_mul_ps(light, intensity[2]));
            const __m128i packed =
                _mm_or_si128(red, _mm_or_si128(_mm_slli_epi32(green, 8), _mm_slli_epi32(blue, 16)));
            _mm_store_si128(reinterpret_cast<__m128i*>(batch.light[j] + k), packed);
        }
    }
}

} // namespace

void LightSteps(const StreakLight& streak, StepBatch& batch)
{
    const float* colour = streak.colour;
    if (colour[0] == colour[1] && colour[1] == colour[2])
        LightStepsOf<true>(streak, batch);
    else
        LightStepsOf<false>(streak, batch);
}
