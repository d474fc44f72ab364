// The five PNG filters, each scored by the sum of its bytes' magnitudes as it is computed, 16
// bytes at a time on SSE2 or 32 on AVX2 where the processor has it. Each candidate is written
// as it is scored, beside the best so far, so that the winner is never computed twice. A
// candidate stops being scored once its sum reaches the best so far: a winner must be strictly
// lower, so the choice is unchanged.
#include "app/image_files/codecs/png_row_filters.h"

// SSE2 is part of every x86-64 processor, AVX2 is looked for when the program starts;
// elsewhere the bytes are taken one at a time.
#if defined(__SSE2__) && defined(__x86_64__)
#define PNG_FILTERS_SSE2 1
#include <emmintrin.h>

#include "app/image_files/codecs/png_row_filters_avx2.h"
#endif

#include "app/image_files/codecs/png_row_filter_steps.h"

namespace {

#if defined(PNG_FILTERS_SSE2)
// The lane operations of the shared steps, on 16 bytes.
struct Sse2 {
    using Block = __m128i;
    static constexpr size_t kBytes = 16;
    static Block Load(const uint8_t* bytes)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    }
    static void Store(uint8_t* bytes, Block block)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), block);
    }
    static Block Zero()
    {
        return _mm_setzero_si128();
    }
    static Block Ones()
    {
        return _mm_set1_epi8(1);
    }
    static Block Sub(Block a, Block b)
    {
        return _mm_sub_epi8(a, b);
    }
    static Block SubSaturated(Block a, Block b)
    {
        return _mm_subs_epu8(a, b);
    }
    static Block AddSaturated(Block a, Block b)
    {
        return _mm_adds_epu8(a, b);
    }
    static Block Or(Block a, Block b)
    {
        return _mm_or_si128(a, b);
    }
    static Block And(Block a, Block b)
    {
        return _mm_and_si128(a, b);
    }
    static Block Xor(Block a, Block b)
    {
        return _mm_xor_si128(a, b);
    }
    static Block Equal(Block a, Block b)
    {
        return _mm_cmpeq_epi8(a, b);
    }
    static Block Min(Block a, Block b)
    {
        return _mm_min_epu8(a, b);
    }
    static Block Average(Block a, Block b)
    {
        return _mm_avg_epu8(a, b);
    }
    static Block Select(Block mask, Block ifSet, Block otherwise)
    {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
    }
    // Sums of eight bytes each, in the 64-bit lanes.
    static Block SumsOfEight(Block bytes)
    {
        return _mm_sad_epu8(bytes, _mm_setzero_si128());
    }
    static Block Add64(Block a, Block b)
    {
        return _mm_add_epi64(a, b);
    }
    static uint64_t Total(Block sums)
    {
        return uint64_t(_mm_cvtsi128_si64(sums)) +
               uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
};
#endif

void FilterBytewise(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                    uint8_t* out, uint8_t* spare)
{
    ChooseAndWrite<Bytewise>(row, previous, rowBytes, size_t(bytesPerPixel), out, spare);
}

#if defined(PNG_FILTERS_SSE2)
void FilterSse2(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                uint8_t* out, uint8_t* spare)
{
    ChooseAndWrite<Sse2>(row, previous, rowBytes, size_t(bytesPerPixel), out, spare);
}
#endif

std::vector<PngRowFilterPath> PathsHere()
{
    std::vector<PngRowFilterPath> paths{{"bytewise", FilterBytewise}};
#if defined(PNG_FILTERS_SSE2)
    paths.push_back({"SSE2", FilterSse2});
    if (__builtin_cpu_supports("avx2"))
        paths.push_back({"AVX2", FilterPngRowAvx2});
#endif
    return paths;
}

} // namespace

const std::vector<PngRowFilterPath>& PngRowFilterPaths()
{
    static const std::vector<PngRowFilterPath> paths = PathsHere();
    return paths;
}

void FilterPngRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                  uint8_t* out, uint8_t* spare)
{
    static const PngRowFilter widest = PngRowFilterPaths().back().filter;
    widest(row, previous, rowBytes, bytesPerPixel, out, spare);
}
