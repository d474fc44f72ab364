// The five PNG filters, each written out whole and scored by the sum of its bytes' magnitudes.
#include "app/image_files/codecs/png_row_filters.h"

#include <cstdlib>
#include <cstring>

namespace {

enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

uint64_t Magnitude(const uint8_t* bytes, size_t size)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
}

uint8_t PaethPredictor(int left, int above, int aboveLeft)
{
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return uint8_t(left);
    return uint8_t(toAbove <= toAboveLeft ? above : aboveLeft);
}

void ApplyFilter(Filter filter, const uint8_t* row, const uint8_t* above, size_t size, int bpp,
                 uint8_t* out)
{
    const size_t lead = size_t(bpp) < size ? size_t(bpp) : size;
    switch (filter) {
    case kNone:
        std::memcpy(out, row, size);
        break;
    case kSub:
        std::memcpy(out, row, lead);
        for (size_t i = lead; i < size; ++i)
            out[i] = uint8_t(row[i] - row[i - bpp]);
        break;
    case kUp:
        for (size_t i = 0; i < size; ++i)
            out[i] = uint8_t(row[i] - above[i]);
        break;
    case kAverage:
        for (size_t i = 0; i < lead; ++i)
            out[i] = uint8_t(row[i] - (above[i] >> 1));
        for (size_t i = lead; i < size; ++i)
            out[i] = uint8_t(row[i] - ((row[i - bpp] + above[i]) >> 1));
        break;
    case kPaeth:
        for (size_t i = 0; i < lead; ++i)
            out[i] = uint8_t(row[i] - above[i]);
        for (size_t i = lead; i < size; ++i)
            out[i] = uint8_t(row[i] - PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
        break;
    }
}

} // namespace

void FilterPngRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                  uint8_t* out, uint8_t* scratch)
{
    const Filter candidates[] = {kSub, kUp, kAverage, kPaeth};
    int best = -1; // None
    uint64_t bestScore = Magnitude(row, rowBytes);
    for (int i = 0; i < 4; ++i) {
        uint8_t* candidate = scratch + size_t(i) * rowBytes;
        ApplyFilter(candidates[i], row, previous, rowBytes, bytesPerPixel, candidate);
        const uint64_t score = Magnitude(candidate, rowBytes);
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    out[0] = best < 0 ? kNone : candidates[best];
    std::memcpy(out + 1, best < 0 ? row : scratch + size_t(best) * rowBytes, rowBytes);
}
