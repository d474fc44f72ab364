// Start, continue and finish: one invocation from the image check to the flare drawn into
// the host's output buffer.
#include <cstdint>
#include <initializer_list>

#include "engine/engine.h"
#include "engine/stamp_jobs.h"
#include "flare_globals.h"
#include "host_records.h"
#include "lenses/lenses.h"
#include "parameters.h"
#include "platform.h"
#include "selectors.h"

namespace {

HostFilterBlock* HostBlock(FlareGlobals* globals)
{
    return static_cast<HostFilterBlock*>(globals->hostBlock);
}

// The whole filter rectangle out; one input row, since the flare is drawn in place.
void RequestFullImage(HostFilterBlock* block)
{
    block->outRect = block->filterRect;
    block->inRect = block->filterRect;
    block->inRect.bottom = int16_t(block->inRect.top + 1);
}

int32_t ProfileLength(int32_t width, int16_t brightnessPercent, float brightness)
{
    if (brightnessPercent <= 100)
        return 16 * width;
    return int32_t(double(width) * double(brightness) * 10.0);
}

void ReleaseProfiles(FlareGlobals* globals)
{
    for (uint8_t** profile : {&globals->red, &globals->green, &globals->blue, &globals->scratch}) {
        DisposePtr(*profile);
        *profile = nullptr;
    }
}

bool AllocateProfiles(FlareGlobals* globals)
{
    for (uint8_t** profile : {&globals->red, &globals->green, &globals->blue, &globals->scratch}) {
        *profile = static_cast<uint8_t*>(NewPtr(globals->profileLength));
        if (*profile == nullptr) {
            ReleaseProfiles(globals);
            return false;
        }
    }
    return true;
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

void RenderStep(FlareGlobals* globals, HostFilterBlock* block)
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
    globals->imageHeight = height;
    globals->imageWidth = width;
    // The render request holds the size in 16 bits, where a rectangle running through the ends
    // of the 16-bit range would wrap (an out-of-order one even to a positive size); an empty
    // rectangle has nothing to draw.
    if (height > INT16_MAX || width > INT16_MAX) {
        globals->result = kResultBadParameters;
        return;
    }
    if (height <= 0 || width <= 0) {
        EmptyRequests(block);
        return;
    }
    const float brightness = BrightnessFactor(parameters->brightness);
    globals->profileLength = ProfileLength(width, parameters->brightness, brightness);
    if (!AllocateProfiles(globals)) {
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
    EmptyRequests(block);
}

} // namespace

void StartFilter(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlock(globals);
    // Every pixel is drawn as red, green and blue bytes, which fewer planes do not hold.
    if (block->imageMode != kImageModeRGB || block->planes < 3) {
        globals->result = kResultWrongMode;
        return;
    }
    if (!BuildScreenTable(globals)) {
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
    globals->threads = PIThreadsInit(kStampJobBlockSize);
    // Without a pool no stamp could run; start then leaves nothing behind, as when the table
    // cannot be made (a host need not call finish after a failed start).
    if (globals->threads == nullptr) {
        DisposePtr(globals->screenTable);
        globals->screenTable = nullptr;
        globals->result = kResultOutOfMemory;
    }
}

void ContinueFilter(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlock(globals);
    if (globals->dialogPending)
        RunDialogStep(globals, block);
    else
        RenderStep(globals, block);
}

void FinishFilter(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlock(globals);
    globals->dialogPending = 0;
    PIThreadsEndThreads(globals->threads);
    globals->threads = nullptr;
    if (globals->screenTable != nullptr) {
        DisposePtr(globals->screenTable);
        globals->screenTable = nullptr;
    }
    int16_t error = 0;
    UtilWriteDescriptors(globals, block->scripting, block->hostServices, WriteFlareDescriptor,
                         &error);
    globals->result = error;
}
