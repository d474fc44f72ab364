// The lens dispatch shared by the filtering run and the preview.
#include "lenses.h"

void RenderLens(int16_t lensType, FlareSpec* spec, FlareGlobals* globals)
{
    switch (lensType) {
    case 0:
        RenderZoomFlare(spec, globals);
        break;
    case 1:
        RenderMoviePrimeFlare(spec, globals);
        break;
    case 2:
        Render35mmPrimeFlare(spec, globals);
        break;
    case 3:
        Render105mmPrimeFlare(spec, globals);
        break;
    default:
        break;
    }
}
