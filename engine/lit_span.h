// Where a stamp can change anything: a pixel whose profile entry is dark in all three
// channels (or lies beyond the profile) keeps its bytes, since screen-blending 0 changes
// nothing. So each row of a stamp needs only the columns whose distance can reach a lit entry.
#pragma once

#include <cstdint>

#include "stamp_kernels.h"

// The first and last profile entries below `end` lit in any channel; first > last when all
// are dark. A stamp passes the end that its pixels can reach: a worker that looked at the
// whole profile would pull every line of it into its cache, and the next profile build would
// then have to take them all back.
struct LitEntries {
    int32_t first;
    int32_t last;
};
LitEntries FindLitEntries(const ProfileTables& tables, int32_t end); // [worker-thread]

// The columns of one row that may change: [begin, holeBegin) and [holeEnd, end), where the
// hole lies wholly closer to the centre than the first lit entry. Conservative by a few
// quarter pixels, so every skipped pixel would have kept its bytes.
struct LitSpan {
    int32_t begin, holeBegin, holeEnd, end;
};
LitSpan LitColumns(const LitEntries& lit, float centreX4, int32_t dy, int32_t columns);
