// Blending a run of profile entries into pixels: vector code for packed RGB, plain code for
// other layouts and for runs that reach past the profile.
#include "stamp_kernels.h"

#include <cstring>
#include <utility>

#include "engine.h"

namespace {

void BlendPixel(uint8_t* pixel, int32_t index, const ProfileTables& t)
{
    if (uint32_t(index) >= uint32_t(t.length))
        return;
    pixel[0] = ScreenBlend(t.screen, pixel[0], t.red[index]);
    pixel[1] = ScreenBlend(t.screen, pixel[1], t.green[index]);
    pixel[2] = ScreenBlend(t.screen, pixel[2], t.blue[index]);
}

// True when 0 <= index < end for every index of a full run.
bool AllBelow(const int32_t* indices, int32_t end)
{
    const __m128i limit = _mm_set1_epi32(end);
    __m128i inside = _mm_set1_epi32(-1);
    for (int32_t i = 0; i < kRunLength; i += 4) {
        const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        inside = _mm_and_si128(inside, _mm_andnot_si128(_mm_cmplt_epi32(index, _mm_setzero_si128()),
                                                        _mm_cmplt_epi32(index, limit)));
    }
    return _mm_movemask_epi8(inside) == 0xFFFF;
}

// The light for bytes First … First + 7 of a packed RGB run in 16-bit lanes, byte k being
// channel k mod 3 of pixel k / 3. Each lane is loaded with the entry after it, which the mask
// then drops.
template <int First, int... Lane>
__m128i LightWords(const ProfileTables& t, const int32_t* indices,
                   std::integer_sequence<int, Lane...>)
{
    const uint8_t* const channels[3] = {t.red, t.green, t.blue};
    const auto entryPair = [](const uint8_t* entry) {
        uint16_t pair;
        std::memcpy(&pair, entry, 2);
        return pair;
    };
    __m128i words = _mm_setzero_si128();
    ((words = _mm_insert_epi16(
          words, entryPair(channels[(First + Lane) % 3] + indices[(First + Lane) / 3]), Lane)),
     ...);
    return _mm_and_si128(words, _mm_set1_epi16(0xFF));
}

// 255 − (255 − a)(255 − b) / 255 in 16-bit lanes; the division is exact as (x × 0x8081) >> 23
// for every x below 2^16.
__m128i Screen16(__m128i stored, __m128i light)
{
    const __m128i full = _mm_set1_epi16(255);
    const __m128i product =
        _mm_mullo_epi16(_mm_sub_epi16(full, stored), _mm_sub_epi16(full, light));
    return _mm_sub_epi16(
        full, _mm_srli_epi16(_mm_mulhi_epu16(product, _mm_set1_epi16(int16_t(0x8081))), 7));
}

template <int First>
void BlendPackedBlock(uint8_t* pixels, const int32_t* indices, const ProfileTables& t)
{
    constexpr auto lanes = std::make_integer_sequence<int, 8>();
    const __m128i zero = _mm_setzero_si128();
    __m128i* block = reinterpret_cast<__m128i*>(pixels + First);
    const __m128i stored = _mm_loadu_si128(block);
    const __m128i low =
        Screen16(_mm_unpacklo_epi8(stored, zero), LightWords<First>(t, indices, lanes));
    const __m128i high =
        Screen16(_mm_unpackhi_epi8(stored, zero), LightWords<First + 8>(t, indices, lanes));
    _mm_storeu_si128(block, _mm_packus_epi16(low, high));
}

} // namespace

void BlendProfileRun(uint8_t* pixels, int32_t count, int32_t pixelBytes, const int32_t* indices,
                     const ProfileTables& tables)
{
    // A full run of packed RGB is exactly three vectors, all of them colour bytes of the run;
    // the entry pairs that it loads must lie inside the profile.
    if (pixelBytes == 3 && count == kRunLength && AllBelow(indices, tables.length - 1)) {
        BlendPackedBlock<0>(pixels, indices, tables);
        BlendPackedBlock<16>(pixels, indices, tables);
        BlendPackedBlock<32>(pixels, indices, tables);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        BlendPixel(pixels + i * pixelBytes, indices[i], tables);
}
