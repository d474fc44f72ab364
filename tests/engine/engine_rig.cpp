// The engine test fixtures.
#include "engine_rig.h"

#include <cstring>

#include "engine/stamp_jobs.h"
#include "support/plugin_testing.h"

namespace {

// Only pool thread 0 (the test's thread) polls the hook.
int32_t pollsUntilAbort = 0;
int32_t pollCount = 0;

// The poll is counted before the comparison, so n = 1 answers true at the first poll, and it stays
// true at later polls until AbortAtPoll is called again.
bool CountingAbort(void*)
{
    ++pollCount;
    return pollsUntilAbort > 0 && pollCount >= pollsUntilAbort;
}

} // namespace

EngineRig::EngineRig(int32_t profileLength)
{
    InitRenderState(&globals);
    BuildScreenTable(&globals);
    PrepareProfiles(&globals, profileLength);
    FillProfile(0);
    globals.callbacks.shouldAbort = CountingAbort;
    // The poll counters belong to the file, not to the rig, so a new rig clears what an earlier
    // one left and also restarts the count of any rig still alive.
    AbortAtPoll(0);
}

EngineRig::~EngineRig()
{
    ReleaseRender(&globals);
    PITestingSetThreadCount(0);
}

void EngineRig::StartPool(int32_t threads)
{
    // The old pool must end while globals.threads still holds it, and the thread count must be set
    // before PIThreadsInit creates the next pool.
    PIThreadsEndThreads(globals.threads);
    PITestingSetThreadCount(threads);
    globals.threads = PIThreadsInit(kStampJobBlockSize);
}

void EngineRig::FillProfile(uint8_t value)
{
    std::memset(globals.red, value, size_t(globals.profileLength));
    std::memset(globals.green, value, size_t(globals.profileLength));
    std::memset(globals.blue, value, size_t(globals.profileLength));
}

void EngineRig::AbortAtPoll(int32_t n)
{
    pollsUntilAbort = n;
    pollCount = 0;
}

int32_t EngineRig::AbortPolls() const
{
    return pollCount;
}

GuardedImage::GuardedImage(int16_t width, int16_t height, int32_t pixelBytes, uint8_t fill)
{
    const int32_t rowBytes = width * pixelBytes + 5; // padding that belongs to no pixel
    guardBytes_ = 2 * rowBytes + 7;
    storage_.assign(size_t(2 * guardBytes_ + height * rowBytes), kGuard);
    spec.width = width;
    spec.height = height;
    spec.rowBytes = rowBytes;
    spec.pixelBytes = pixelBytes;
    spec.pixels = storage_.data() + guardBytes_;
    // Only three bytes a pixel are filled; with four bytes per pixel the fourth keeps kGuard, so a
    // write to it shows up.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            std::memset(Pixel(column, row), fill, 3);
}

uint8_t* GuardedImage::Pixel(int32_t column, int32_t row)
{
    return spec.pixels + row * spec.rowBytes + column * spec.pixelBytes;
}

uint32_t GuardedImage::Rgb(int32_t column, int32_t row)
{
    const uint8_t* pixel = Pixel(column, row);
    // The qualifier is needed because the member Rgb hides the packing function of the same name.
    return ::Rgb(pixel[0], pixel[1], pixel[2]);
}

bool GuardedImage::GuardTouched() const
{
    for (size_t i = 0; i < storage_.size(); ++i) {
        const int32_t offset = int32_t(i) - guardBytes_;
        // Division truncates toward zero, so offset -1 would land in row 0; bytes ahead of the
        // image get row -1 instead. Bytes below it get a row of at least spec.height.
        const int32_t row = offset >= 0 ? offset / spec.rowBytes : -1;
        const int32_t inRow = offset - row * spec.rowBytes;
        const bool colourByte = offset >= 0 && row < spec.height &&
                                inRow < spec.width * spec.pixelBytes && inRow % spec.pixelBytes < 3;
        if (!colourByte && storage_[i] != kGuard)
            return true;
    }
    return false;
}

std::vector<uint8_t> GuardedImage::Colours()
{
    std::vector<uint8_t> colours;
    for (int32_t row = 0; row < spec.height; ++row)
        for (int32_t column = 0; column < spec.width; ++column)
            colours.insert(colours.end(), Pixel(column, row), Pixel(column, row) + 3);
    return colours;
}
