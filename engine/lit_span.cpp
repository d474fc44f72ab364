// Finding the lit entries of a profile and the columns of a row that can reach them.
#include "lit_span.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace {

// Four quarter pixels of slack cover the truncation of dx and the rounding of the length.
constexpr double kSlack4 = 4.0;

bool LitAt(const ProfileTables& t, int32_t i)
{
    return (t.red[i] | t.green[i] | t.blue[i]) != 0;
}

// Whether any channel is lit in entries i … i + 15.
bool LitBlock(const ProfileTables& t, int32_t i)
{
    const auto load = [i](const uint8_t* channel) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(channel + i));
    };
    const __m128i any = _mm_or_si128(_mm_or_si128(load(t.red), load(t.green)), load(t.blue));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}

// floor((centreX4 − offset4) / 4), the column where centreX4 − 4j passes offset4, held
// within a few columns of the box so that far-off centres convert safely.
int32_t FirstColumnAbove(double centreX4, double offset4, int32_t columns)
{
    const double column = std::floor((centreX4 - offset4) / 4.0);
    return int32_t(std::clamp(column, -4.0, double(columns) + 4.0));
}

} // namespace

LitEntries FindLitEntries(const ProfileTables& t, int32_t end)
{
    end = std::clamp(end, int32_t(0), t.length);
    int32_t first = 0;
    while (first + 16 <= end && !LitBlock(t, first))
        first += 16;
    while (first < end && !LitAt(t, first))
        ++first;
    if (first == end)
        return {1, 0};
    int32_t last = end - 1;
    while (last - 15 > first && !LitBlock(t, last - 15))
        last -= 16;
    while (!LitAt(t, last))
        --last;
    return {first, last};
}

LitSpan LitColumns(const LitEntries& lit, float centreX4, int32_t dy, int32_t columns)
{
    const double dySquared = double(dy) * dy;
    const double outer = double(lit.last) + 1;
    if (columns <= 0 || !std::isfinite(centreX4) || lit.first > lit.last ||
        dySquared > outer * outer)
        return {0, 0, 0, 0};
    // Beyond reach, |dx| ≥ reach − 1 and so the length is at least last + 1.
    const double reach = std::sqrt(outer * outer - dySquared) + kSlack4;
    const double centre = centreX4;
    LitSpan span;
    span.begin = std::clamp(FirstColumnAbove(centre, reach, columns), int32_t(0), columns);
    span.end = std::clamp(FirstColumnAbove(centre, -reach, columns) + 1, int32_t(0), columns);
    span.holeBegin = span.holeEnd = span.end;
    // Inside the hole, |dx| ≤ hole + 1 and so the length stays below first.
    const double inner = double(lit.first) - 1;
    if (inner > 0 && dySquared < inner * inner) {
        const double hole = std::sqrt(inner * inner - dySquared) - kSlack4;
        if (hole > 2 * kSlack4) {
            span.holeBegin =
                std::clamp(FirstColumnAbove(centre, hole, columns) + 2, span.begin, span.end);
            span.holeEnd =
                std::clamp(FirstColumnAbove(centre, -hole, columns) - 1, span.holeBegin, span.end);
        }
    }
    return span;
}
