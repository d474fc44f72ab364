// Start, continue and finish: one invocation from the image check to the flare drawn into
// the host's output buffer.
#include <cstdint>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "engine/engine.h"
#include "flare_globals.h"
#include "lenses/lenses.h"
#include "parameters.h"
#include "platform.h"
#include "selectors.h"

namespace {

// The whole filter rectangle out; one input row, since the flare is drawn in place.
void RequestFullImage(HostFilterBlock* block)
{
    block->outRect = block->filterRect;
    block->inRect = block->filterRect;
    block->inRect.bottom = int16_t(block->inRect.top + 1);
}

// The module needs no further area: the host's delivery loop ends.
void EmptyRequests(HostFilterBlock* block)
{
    PISetRect(&block->inRect, 0, 0, 0, 0);
    block->outRect = block->inRect;
    if (block->haveMask)
        block->maskRect = block->inRect;
}

void RunDialogStep(FlareGlobals* globals, HostFilterBlock* block)
{
    if (!RunSettingsDialog(globals)) {
        globals->result = kResultCancelled;
        return;
    }
    globals->dialogPending = 0;
    RequestFullImage(block);
    if (!EmptyRect(&block->maskRect))
        block->maskRect = block->outRect;
    block->inputRate = kFixedOne;
    block->maskRate = kFixedOne;
}

// Draws the flare over the output buffer; every refusal is made before anything is allocated.
void DrawFlare(FlareGlobals* globals, const HostFilterBlock* block)
{
    const FlareParameters* parameters = ParametersOf(block->parameters);
    // The host keeps the record between runs; a brightness that no reader or dialog gives means
    // the record was damaged, and the lens recipes are not made for it.
    if (!BrightnessInRange(parameters->brightness)) {
        globals->result = kResultBadParameters;
        return;
    }
    const int32_t height = block->filterRect.bottom - block->filterRect.top;
    const int32_t width = block->filterRect.right - block->filterRect.left;
    // The render request holds the size in 16 bits, where a rectangle running through the ends
    // of the 16-bit range would wrap (an out-of-order one even to a positive size); an empty
    // rectangle has nothing to draw.
    if (height > INT16_MAX || width > INT16_MAX) {
        globals->result = kResultBadParameters;
        return;
    }
    if (height <= 0 || width <= 0)
        return;
    const float brightness = BrightnessFactor(parameters->brightness);
    if (!PrepareProfiles(globals, ProfileLength(width, parameters->brightness, brightness))) {
        globals->result = kResultOutOfMemory;
        return;
    }

    FlareSpec* spec = &globals->spec;
    spec->brightness = brightness;
    spec->height = int16_t(height);
    spec->width = int16_t(width);
    spec->centreX = parameters->centreX;
    spec->centreY = parameters->centreY;
    spec->pixels = block->outData;
    spec->rowBytes = block->outRowBytes;
    spec->pixelBytes = block->outColumnBytes;
    RenderLens(parameters->lensType, spec, globals);
    ReleaseProfiles(globals);
}

// Rationale: a refused or finished call needs no further area, and emptied requests end the
// host's delivery loop even for a host that does not stop at an error. When the profiles
// cannot be allocated the full-image request stands, so that a host may free memory and ask
// again.
void RenderStep(FlareGlobals* globals, HostFilterBlock* block)
{
    DrawFlare(globals, block);
    if (globals->result != kResultOutOfMemory)
        EmptyRequests(block);
}

} // namespace

void StartFilter(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlockOf(globals);
    // Every pixel is drawn as red, green and blue bytes, which fewer planes do not hold.
    if (block->imageMode != kImageModeRGB || block->planes < 3) {
        globals->result = kResultWrongMode;
        return;
    }
    if (!PrepareRender(globals)) {
        globals->result = kResultOutOfMemory;
        return;
    }
    if (!globals->dialogPending)
        RequestFullImage(block);
    if (block->haveMask) {
        block->maskRate = block->inputRate;
        block->maskRect = block->isFloating ? block->outRect : block->inRect;
    }
    block->outLoPlane = 0;
    block->outHiPlane = int16_t(block->planes - 1);
    block->inLoPlane = block->outLoPlane;
    block->inHiPlane = block->outHiPlane;
    const int16_t* extra = block->extraPlanes;
    if (!block->isFloating && block->colourPlanes != 0 && (extra[0] | extra[1] | extra[2]) != 0)
        block->inHiPlane = int16_t(block->colourPlanes + extra[0] + extra[1] + extra[2] - 1);
    for (int16_t& word : block->bufferRequest)
        word = -2;
}

void ContinueFilter(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlockOf(globals);
    if (globals->dialogPending)
        RunDialogStep(globals, block);
    else
        RenderStep(globals, block);
}

void FinishFilter(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlockOf(globals);
    globals->dialogPending = 0;
    ReleaseRender(globals);
    int16_t error = 0;
    UtilWriteDescriptors(globals, block->scripting, block->hostServices, WriteFlareDescriptor,
                         &error);
    globals->result = error;
}
