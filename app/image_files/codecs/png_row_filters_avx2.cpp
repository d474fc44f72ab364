// The PNG row filters 32 bytes at a time, for processors with AVX2: the shared steps built
// for AVX2 alone. Whatever is included is included before the instruction set changes, so that
// its inline functions stay built for any processor.
#include "app/image_files/codecs/png_row_filters_avx2.h"

#if defined(__x86_64__)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "app/image_files/codecs/png_paeth.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "app/image_files/codecs/png_row_filter_steps.h"

namespace {

// The lane operations of the shared steps, on 32 bytes.
struct Avx2 {
    using Block = __m256i;
    // The shared loop takes a block only while 32 whole bytes remain. With 3 bytes per pixel and a
    // row of 100, blocks start at 3, 35 and 67, and byte 99 goes through FilteredByte.
    static constexpr size_t kBytes = 32;
    static Block Load(const uint8_t* bytes)
    {
        // Unaligned, since blocks start at bytesPerPixel and the left neighbours are read that
        // many bytes further back.
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    }
    static void Store(uint8_t* bytes, Block block)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), block);
    }
    static Block Zero()
    {
        return _mm256_setzero_si256();
    }
    static Block Ones()
    {
        return _mm256_set1_epi8(1);
    }
    static Block Sub(Block a, Block b)
    {
        return _mm256_sub_epi8(a, b);
    }
    static Block SubSaturated(Block a, Block b)
    {
        // Stops at zero, so of the two orders one gives the distance and the other zero: for 10
        // and 250, 240 and 0, which PaethBlock joins with Or.
        return _mm256_subs_epu8(a, b);
    }
    static Block AddSaturated(Block a, Block b)
    {
        return _mm256_adds_epu8(a, b);
    }
    static Block Or(Block a, Block b)
    {
        return _mm256_or_si256(a, b);
    }
    static Block And(Block a, Block b)
    {
        return _mm256_and_si256(a, b);
    }
    static Block Xor(Block a, Block b)
    {
        return _mm256_xor_si256(a, b);
    }
    static Block Equal(Block a, Block b)
    {
        return _mm256_cmpeq_epi8(a, b);
    }
    static Block Min(Block a, Block b)
    {
        // Compared unsigned, as the magnitudes need: 200 against its negation 56 gives 56.
        return _mm256_min_epu8(a, b);
    }
    static Block Average(Block a, Block b)
    {
        return _mm256_avg_epu8(a, b);
    }
    static Block Select(Block mask, Block ifSet, Block otherwise)
    {
        // The blend takes its second operand where a mask byte's top bit is set, hence the swapped
        // order; Equal's masks are all ones or all zeros in each byte.
        return _mm256_blendv_epi8(otherwise, ifSet, mask);
    }
    static Block SumsOfEight(Block bytes)
    {
        return _mm256_sad_epu8(bytes, _mm256_setzero_si256());
    }
    static Block Add64(Block a, Block b)
    {
        return _mm256_add_epi64(a, b);
    }
    static uint64_t Total(Block sums)
    {
        // The upper two of the four sums are added onto the lower two, then that pair is added
        // together.
        const __m128i pair =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return uint64_t(_mm_cvtsi128_si64(pair)) +
               uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pair, pair)));
    }
};

} // namespace

// Must run only where the processor has AVX2; PathsHere checks before listing it.
void FilterPngRowAvx2(const uint8_t* row, const uint8_t* previous, size_t rowBytes,
                      int bytesPerPixel, uint8_t* out, uint8_t* spare)
{
    ChooseAndWrite<Avx2>(row, previous, rowBytes, size_t(bytesPerPixel), out, spare);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
