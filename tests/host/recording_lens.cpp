// Stands in for the lens dispatch so that the run can be checked without drawing.
#include "recording_lens.h"

#include "lenses/lenses.h"

LensCall lastLens;

void RenderLens(int16_t lensType, FlareSpec* spec, RenderState* render)
{
    ++lastLens.calls;
    lastLens.lensType = lensType;
    lastLens.spec = *spec;
    lastLens.profileLength = render->profileLength;
    lastLens.profilesAllocated = render->red && render->green && render->blue;
    if (!lastLens.drawWhite)
        return;
    for (int16_t y = 0; y < spec->height; ++y)
        for (int16_t x = 0; x < spec->width; ++x)
            for (int c = 0; c < 3; ++c)
                spec->pixels[y * spec->rowBytes + x * spec->pixelBytes + c] = 255;
}
