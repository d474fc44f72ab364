// A stand-in for the engine that records every call a lens model makes, and plays a host
// that starts asking to abort at a chosen poll or during a chosen stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/engine.h"

enum class EngineOp {
    Progress,
    AbortPoll,
    Streak,
    Disc,
    SoftDisc,
    Ring,
    Rim,
    Glow,
    Stamp,
    JitteredStamp,
};

struct EngineCall {
    EngineOp op;
    float x = 0, y = 0; // stamps
    float radius = 0;   // stamps and builders
    int red = 0, green = 0, blue = 0;
    std::optional<Combine> combine =
        std::nullopt; // builders; none for the rim, which always replaces
    int extra = -1;   // edge or halfWidth; -1 where the builder has none
    StreakSegment segment{};
    LineStyle style = LineStyle::FadeFromStart; // streaks
    int done = 0, total = 0;
};

struct HostScript {
    int abortFromPoll = 0;  // TestAbort answers true from this poll on (1-based); 0: never
    int abortFromStamp = 0; // the host starts asking to stop during this stamp (1-based)
};

// Clears the log and arms the script for the next run.
void StartRecording(HostScript script = {});
const std::vector<EngineCall>& RecordedCalls();
