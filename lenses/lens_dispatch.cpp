// The lens dispatch shared by the filtering run and the preview.
#include "lenses.h"

void RenderLens(int16_t lensType, FlareSpec* spec, RenderState* render)
{
    switch (lensType) {
    case 0:
        RenderZoomFlare(spec, render);
        break;
    case 1:
        RenderMoviePrimeFlare(spec, render);
        break;
    case 2:
        Render35mmPrimeFlare(spec, render);
        break;
    case 3:
        Render105mmPrimeFlare(spec, render);
        break;
    default:
        break;
    }
}
