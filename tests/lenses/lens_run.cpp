// The test driver of the lens models: a render request without pixels (the recording
// engine draws nothing) and the recorded calls.
#include "lens_run.h"

#include "abi/flare_parameters.h"
#include "lenses/lenses.h"

// Records one lens run. The spec keeps a null pixel pointer, and recording starts right before
// RenderLens, so the returned calls belong to this request alone. The zeroed state makes result 0
// unless the run sets it.
LensRun RunLens(const LensRequest& request, HostScript script)
{
    RenderState globals{};
    FlareSpec spec{};
    spec.width = int16_t(request.width);
    spec.height = int16_t(request.height);
    spec.rowBytes = 3 * request.width;
    spec.pixelBytes = 3;
    spec.brightness = BrightnessFactor(int16_t(request.brightnessPercent));
    spec.centreX = request.centreX;
    spec.centreY = request.centreY;
    StartRecording(script);
    RenderLens(int16_t(request.lensType), &spec, &globals);
    return LensRun{RecordedCalls(), globals.result};
}

std::vector<EngineCall> LensRun::Of(EngineOp op) const
{
    std::vector<EngineCall> found;
    for (const EngineCall& call : calls)
        if (call.op == op)
            found.push_back(call);
    return found;
}

// Goes through Of, so both always agree on what matches.
int LensRun::Count(EngineOp op) const
{
    return int(Of(op).size());
}

std::vector<std::pair<int, int>> LensRun::Progress() const
{
    std::vector<std::pair<int, int>> reports;
    for (const EngineCall& call : Of(EngineOp::Progress))
        reports.emplace_back(call.done, call.total);
    return reports;
}

// Selects by enum range: this relies on the profile shapes standing together in EngineOp, from
// Disc to Glow, with no other operation between them.
std::vector<EngineCall> LensRun::Builders() const
{
    std::vector<EngineCall> found;
    for (const EngineCall& call : calls)
        if (call.op >= EngineOp::Disc && call.op <= EngineOp::Glow)
            found.push_back(call);
    return found;
}
