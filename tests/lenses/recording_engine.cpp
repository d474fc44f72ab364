// The recording engine: each engine entry point appends what it was given. A stamp made
// while the host asks to stop sets the result code, as the real stamp's first row would.
#include "recording_engine.h"

namespace {

// Every engine entry point defined here turns its arguments into one EngineCall and appends it to
// a single static Recorder, so a lens model linked against it leaves an ordered log instead of
// pixels. StartRecording has to come before each run, and RecordedCalls is read after it. Polls
// and stamps share the hostAborting latch: whichever reaches its scripted count first sets it, and
// only StartRecording clears it.
struct Recorder {
    HostScript script;
    std::vector<EngineCall> calls;
    int polls = 0;
    int stamps = 0;
    bool hostAborting = false;
};

Recorder& TheRecorder()
{
    static Recorder recorder;
    return recorder;
}

void Record(const EngineCall& call)
{
    TheRecorder().calls.push_back(call);
}

// Shared by the five profile builders. The position, segment and progress fields keep their
// defaults, so a test should read only the fields that belong to the op.
EngineCall Builder(EngineOp op, float radius, int16_t red, int16_t green, int16_t blue,
                   std::optional<Combine> combine, int extra)
{
    EngineCall call{op};
    call.radius = radius;
    call.red = red;
    call.green = green;
    call.blue = blue;
    call.combine = combine;
    call.extra = extra;
    return call;
}

void RecordStamp(EngineOp op, float x, float y, float radius, RenderState* globals)
{
    Recorder& recorder = TheRecorder();
    ++recorder.stamps;
    // The count is raised before this test, which makes it 1-based: with abortFromStamp = 3, two
    // stamps leave the result alone and the third sets it.
    if (recorder.script.abortFromStamp != 0 && recorder.stamps >= recorder.script.abortFromStamp)
        recorder.hostAborting = true;
    // A poll that answered true leaves the result untouched, but a stamp made after it still sets
    // the result here.
    if (recorder.hostAborting)
        globals->result = 1;
    // The stamp is logged even while aborting, so calls made after the stop stay visible to the
    // tests.
    EngineCall call{op};
    call.x = x;
    call.y = y;
    call.radius = radius;
    Record(call);
}

} // namespace

void StartRecording(HostScript script)
{
    // Replacing the whole object resets the counters and the latch together with the log. A
    // reference obtained earlier from RecordedCalls then shows the new, empty log.
    TheRecorder() = Recorder();
    TheRecorder().script = script;
}

const std::vector<EngineCall>& RecordedCalls()
{
    return TheRecorder().calls;
}

bool TestAbort(RenderState*)
{
    Recorder& recorder = TheRecorder();
    ++recorder.polls;
    if (recorder.script.abortFromPoll != 0 && recorder.polls >= recorder.script.abortFromPoll)
        recorder.hostAborting = true;
    Record(EngineCall{EngineOp::AbortPoll});
    return recorder.hostAborting;
}

void ReportProgress(RenderState*, int32_t done, int32_t total)
{
    EngineCall call{EngineOp::Progress};
    call.done = done;
    call.total = total;
    Record(call);
}

void BuildDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      RenderState*)
{
    Record(Builder(EngineOp::Disc, radius, red, green, blue, combine, -1));
}

void BuildSoftDiscProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                          int16_t edge, RenderState*)
{
    Record(Builder(EngineOp::SoftDisc, radius, red, green, blue, combine, edge));
}

void BuildRingProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      int16_t halfWidth, RenderState*)
{
    Record(Builder(EngineOp::Ring, radius, red, green, blue, combine, halfWidth));
}

void BuildRimProfile(float radius, int16_t red, int16_t green, int16_t blue, RenderState*)
{
    Record(Builder(EngineOp::Rim, radius, red, green, blue, std::nullopt, -1));
}

void BuildGlowProfile(float radius, int16_t red, int16_t green, int16_t blue, Combine combine,
                      RenderState*)
{
    Record(Builder(EngineOp::Glow, radius, red, green, blue, combine, -1));
}

void StampProfile(float x, float y, float radius, FlareSpec*, RenderState* globals)
{
    RecordStamp(EngineOp::Stamp, x, y, radius, globals);
}

void StampProfileJittered(float x, float y, float radius, FlareSpec*, RenderState* globals)
{
    RecordStamp(EngineOp::JitteredStamp, x, y, radius, globals);
}

void PaintStreak(const StreakSegment* segment, LineStyle style, FlareSpec*, RenderState*)
{
    EngineCall call{EngineOp::Streak};
    // The segment is copied, so the log does not depend on the caller's object after the call.
    call.segment = *segment;
    call.style = style;
    Record(call);
}
