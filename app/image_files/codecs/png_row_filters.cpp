// The five PNG filters, each scored by the sum of its bytes' magnitudes as it is computed, 16
// bytes at a time on SSE2; only the winner is written. A candidate stops being scored once its
// sum reaches the best so far: a winner must be strictly lower, so the choice is unchanged.
#include "app/image_files/codecs/png_row_filters.h"

#include "app/image_files/codecs/png_paeth.h"

// SSE2 is part of every x86-64 processor; elsewhere the bytes are taken one at a time.
#if defined(__SSE2__) && defined(__x86_64__)
#define PNG_FILTERS_SSE2 1
#include <emmintrin.h>
#endif

namespace {

enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

inline uint32_t Magnitude(uint8_t byte)
{
    return byte < 128 ? byte : 256u - byte;
}

// The first pixel's neighbours to the left are zeros.
template <Filter F>
inline uint8_t FilteredByte(const uint8_t* row, const uint8_t* above, size_t i, size_t bpp)
{
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int aboveLeft = i >= bpp ? above[i - bpp] : 0;
    switch (F) {
    case kNone:
        return row[i];
    case kSub:
        return uint8_t(row[i] - left);
    case kUp:
        return uint8_t(row[i] - above[i]);
    case kAverage:
        return uint8_t(row[i] - ((left + above[i]) >> 1));
    case kPaeth:
        return uint8_t(row[i] - PaethPredictor(left, above[i], aboveLeft));
    }
    return 0;
}

#if defined(PNG_FILTERS_SSE2)
inline __m128i Load(const uint8_t* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// Paeth's predictor for 16 bytes in 8-bit lanes. The distances are |above − aboveLeft|,
// |left − aboveLeft| and the magnitude of the sum of those differences: the sum of the first
// two when the differences share a sign (saturated, as it need only be no nearer than either)
// and their difference otherwise.
inline __m128i PaethBlock(__m128i left, __m128i above, __m128i aboveLeft)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i aboveUnder = _mm_subs_epu8(aboveLeft, above);
    const __m128i leftUnder = _mm_subs_epu8(aboveLeft, left);
    const __m128i toLeft = _mm_or_si128(_mm_subs_epu8(above, aboveLeft), aboveUnder);
    const __m128i toAbove = _mm_or_si128(_mm_subs_epu8(left, aboveLeft), leftUnder);
    const __m128i sameSign =
        _mm_cmpeq_epi8(_mm_cmpeq_epi8(aboveUnder, zero), _mm_cmpeq_epi8(leftUnder, zero));
    const __m128i apart =
        _mm_or_si128(_mm_subs_epu8(toLeft, toAbove), _mm_subs_epu8(toAbove, toLeft));
    const __m128i toAboveLeft = Select(sameSign, _mm_adds_epu8(toLeft, toAbove), apart);
    const __m128i nearer = _mm_min_epu8(toAbove, toAboveLeft);
    const __m128i leftWins = _mm_cmpeq_epi8(_mm_min_epu8(toLeft, nearer), toLeft);
    const __m128i aboveWins = _mm_cmpeq_epi8(nearer, toAbove);
    return Select(leftWins, left, Select(aboveWins, above, aboveLeft));
}

// The 16 filtered bytes from i, which is at least bpp.
template <Filter F>
inline __m128i FilteredBlock(const uint8_t* row, const uint8_t* above, size_t i, size_t bpp)
{
    const __m128i here = Load(row + i);
    switch (F) {
    case kNone:
        return here;
    case kSub:
        return _mm_sub_epi8(here, Load(row + i - bpp));
    case kUp:
        return _mm_sub_epi8(here, Load(above + i));
    case kAverage: {
        // avg_epu8 rounds up: a sum is odd where the low bits differ, and gets one back.
        const __m128i left = Load(row + i - bpp), up = Load(above + i);
        const __m128i rounding = _mm_and_si128(_mm_xor_si128(left, up), _mm_set1_epi8(1));
        return _mm_sub_epi8(here, _mm_sub_epi8(_mm_avg_epu8(left, up), rounding));
    }
    case kPaeth:
        return _mm_sub_epi8(
            here, PaethBlock(Load(row + i - bpp), Load(above + i), Load(above + i - bpp)));
    }
    return here;
}

// Two sums of eight magnitudes each, in the 64-bit lanes.
inline __m128i BlockMagnitudes(__m128i bytes)
{
    const __m128i magnitudes = _mm_min_epu8(bytes, _mm_sub_epi8(_mm_setzero_si128(), bytes));
    return _mm_sad_epu8(magnitudes, _mm_setzero_si128());
}

inline uint64_t Total(__m128i sums)
{
    return uint64_t(_mm_cvtsi128_si64(sums)) +
           uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// Runs filter F along the row: byte(i, value) for bytes taken one at a time, and on SSE2
// block(i, 16 values) for the middle, which may end the walk by returning false.
template <Filter F, class Byte, class Block>
inline void Walk(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp, Byte byte,
                 [[maybe_unused]] Block block)
{
    size_t i = 0;
    for (; i < size && i < bpp; ++i)
        byte(i, FilteredByte<F>(row, above, i, bpp));
#if defined(PNG_FILTERS_SSE2)
    for (; i + 16 <= size; i += 16)
        if (!block(i, FilteredBlock<F>(row, above, i, bpp)))
            return;
#endif
    for (; i < size; ++i)
        byte(i, FilteredByte<F>(row, above, i, bpp));
}

// The sum of filter F's magnitudes, or on SSE2 a partial sum at least `limit` once it gets
// there.
template <Filter F>
uint64_t Score(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp,
               [[maybe_unused]] uint64_t limit)
{
    uint64_t sum = 0;
#if defined(PNG_FILTERS_SSE2)
    // The running sum is held against the limit every 64 bytes: often enough to stop early,
    // seldom enough not to slow the cheap filters.
    constexpr size_t kCheckEvery = 64;
    __m128i sums = _mm_setzero_si128();
    size_t nextCheck = kCheckEvery;
    const auto block = [&](size_t i, __m128i bytes) {
        sums = _mm_add_epi64(sums, BlockMagnitudes(bytes));
        if (i < nextCheck)
            return true;
        nextCheck = i + kCheckEvery;
        return sum + Total(sums) < limit;
    };
#else
    const auto block = [](size_t, int) { return true; };
#endif
    Walk<F>(
        row, above, size, bpp, [&](size_t, uint8_t value) { sum += Magnitude(value); }, block);
#if defined(PNG_FILTERS_SSE2)
    sum += Total(sums);
#endif
    return sum;
}

template <Filter F>
void Write(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp, uint8_t* out)
{
    out[0] = F;
    uint8_t* filtered = out + 1;
#if defined(PNG_FILTERS_SSE2)
    const auto block = [filtered](size_t i, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(filtered + i), bytes);
        return true;
    };
#else
    const auto block = [](size_t, int) { return true; };
#endif
    Walk<F>(
        row, above, size, bpp, [filtered](size_t i, uint8_t value) { filtered[i] = value; }, block);
}

} // namespace

void FilterPngRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                  uint8_t* out)
{
    const size_t bpp = size_t(bytesPerPixel);
    Filter best = kNone;
    uint64_t bestScore = Score<kNone>(row, previous, rowBytes, bpp, UINT64_MAX);
    const auto consider = [&](Filter filter, uint64_t score) {
        if (score < bestScore) {
            bestScore = score;
            best = filter;
        }
    };
    consider(kSub, Score<kSub>(row, previous, rowBytes, bpp, bestScore));
    consider(kUp, Score<kUp>(row, previous, rowBytes, bpp, bestScore));
    consider(kAverage, Score<kAverage>(row, previous, rowBytes, bpp, bestScore));
    consider(kPaeth, Score<kPaeth>(row, previous, rowBytes, bpp, bestScore));
    switch (best) {
    case kNone:
        Write<kNone>(row, previous, rowBytes, bpp, out);
        break;
    case kSub:
        Write<kSub>(row, previous, rowBytes, bpp, out);
        break;
    case kUp:
        Write<kUp>(row, previous, rowBytes, bpp, out);
        break;
    case kAverage:
        Write<kAverage>(row, previous, rowBytes, bpp, out);
        break;
    case kPaeth:
        Write<kPaeth>(row, previous, rowBytes, bpp, out);
        break;
    }
}
