// The steps of the PNG row filters, written once over a vector width V (16 bytes on SSE2, 32
// on AVX2, none at all) and included by each file that builds them for an instruction set:
// everything here is internal to that file, so that no copy built for one instruction set
// stands in for another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/image_files/codecs/png_paeth.h"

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

// No vectors: every byte through FilteredByte.
struct Bytewise {
    static constexpr size_t kBytes = 0;
};

// Paeth's predictor for a block of 8-bit lanes. The distances are |above − aboveLeft|,
// |left − aboveLeft| and the magnitude of the sum of those differences: the sum of the first
// two when the differences share a sign (saturated, as it need only be no nearer than either)
// and their difference otherwise.
template <class V>
inline typename V::Block PaethBlock(const uint8_t* leftBytes, const uint8_t* aboveBytes,
                                    const uint8_t* aboveLeftBytes)
{
    const auto left = V::Load(leftBytes), above = V::Load(aboveBytes);
    const auto aboveLeft = V::Load(aboveLeftBytes);
    const auto zero = V::Zero();
    const auto aboveUnder = V::SubSaturated(aboveLeft, above);
    const auto leftUnder = V::SubSaturated(aboveLeft, left);
    const auto toLeft = V::Or(V::SubSaturated(above, aboveLeft), aboveUnder);
    const auto toAbove = V::Or(V::SubSaturated(left, aboveLeft), leftUnder);
    const auto sameSign = V::Equal(V::Equal(aboveUnder, zero), V::Equal(leftUnder, zero));
    const auto apart = V::Or(V::SubSaturated(toLeft, toAbove), V::SubSaturated(toAbove, toLeft));
    const auto toAboveLeft = V::Select(sameSign, V::AddSaturated(toLeft, toAbove), apart);
    const auto nearer = V::Min(toAbove, toAboveLeft);
    const auto leftWins = V::Equal(V::Min(toLeft, nearer), toLeft);
    const auto aboveWins = V::Equal(nearer, toAbove);
    return V::Select(leftWins, left, V::Select(aboveWins, above, aboveLeft));
}

// The filtered bytes of the block from i, which is at least bpp.
template <class V, Filter F>
inline typename V::Block FilteredBlock(const uint8_t* row, const uint8_t* above, size_t i,
                                       size_t bpp)
{
    const auto here = V::Load(row + i);
    switch (F) {
    case kNone:
        return here;
    case kSub:
        return V::Sub(here, V::Load(row + i - bpp));
    case kUp:
        return V::Sub(here, V::Load(above + i));
    case kAverage: {
        // The lanes' average rounds up: a sum is odd where the low bits differ, and gets one
        // back.
        const auto left = V::Load(row + i - bpp), up = V::Load(above + i);
        const auto rounding = V::And(V::Xor(left, up), V::Ones());
        return V::Sub(here, V::Sub(V::Average(left, up), rounding));
    }
    case kPaeth:
        return V::Sub(here, PaethBlock<V>(row + i - bpp, above + i, above + i - bpp));
    }
    return here;
}

// Writes filter F's bytes into `to` and returns the sum of their magnitudes, or a partial sum
// at least `limit` once it gets there, the rest left unwritten.
template <class V, Filter F>
uint64_t ScoreAndWrite(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp,
                       [[maybe_unused]] uint64_t limit, uint8_t* to)
{
    uint64_t sum = 0;
    size_t i = 0;
    for (; i < size && i < bpp; ++i) {
        to[i] = FilteredByte<F>(row, above, i, bpp);
        sum += Magnitude(to[i]);
    }
    if constexpr (V::kBytes > 0) {
        // The running sum is held against the limit every four blocks: often enough to stop
        // early, seldom enough not to slow the cheap filters.
        constexpr size_t kCheckEvery = 4 * V::kBytes;
        auto sums = V::Zero();
        for (size_t nextCheck = kCheckEvery; i + V::kBytes <= size; i += V::kBytes) {
            const auto bytes = FilteredBlock<V, F>(row, above, i, bpp);
            V::Store(to + i, bytes);
            // Each byte's magnitude read as signed: the smaller of it and its negation.
            sums = V::Add64(sums, V::SumsOfEight(V::Min(bytes, V::Sub(V::Zero(), bytes))));
            if (i < nextCheck)
                continue;
            nextCheck = i + kCheckEvery;
            if (sum + V::Total(sums) >= limit)
                return sum + V::Total(sums);
        }
        sum += V::Total(sums);
    }
    for (; i < size; ++i) {
        to[i] = FilteredByte<F>(row, above, i, bpp);
        sum += Magnitude(to[i]);
    }
    return sum;
}

// Each candidate is written into whichever of out and spare does not hold the best so far.
template <class V>
inline void ChooseAndWrite(const uint8_t* row, const uint8_t* above, size_t size, size_t bpp,
                           uint8_t* out, uint8_t* spare)
{
    uint8_t* const places[2] = {out + 1, spare};
    int holder = 0;
    Filter best = kNone;
    uint64_t bestScore = ScoreAndWrite<V, kNone>(row, above, size, bpp, UINT64_MAX, places[0]);
    const auto consider = [&](Filter filter, uint64_t sum) {
        if (sum < bestScore) {
            bestScore = sum;
            best = filter;
            holder = 1 - holder;
        }
    };
    consider(kSub, ScoreAndWrite<V, kSub>(row, above, size, bpp, bestScore, places[1 - holder]));
    consider(kUp, ScoreAndWrite<V, kUp>(row, above, size, bpp, bestScore, places[1 - holder]));
    consider(kAverage,
             ScoreAndWrite<V, kAverage>(row, above, size, bpp, bestScore, places[1 - holder]));
    consider(kPaeth,
             ScoreAndWrite<V, kPaeth>(row, above, size, bpp, bestScore, places[1 - holder]));
    out[0] = best;
    if (holder != 0)
        std::memcpy(out + 1, spare, size);
}

} // namespace
