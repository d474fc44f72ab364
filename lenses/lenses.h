// The four lens recipes. Each draws straight into spec's pixels through the engine.
#pragma once

#include "host/flare_globals.h"

void RenderZoomFlare(FlareSpec* spec, FlareGlobals* globals);       // lens type 0
void RenderMoviePrimeFlare(FlareSpec* spec, FlareGlobals* globals); // lens type 1
void Render35mmPrimeFlare(FlareSpec* spec, FlareGlobals* globals);  // lens type 2
void Render105mmPrimeFlare(FlareSpec* spec, FlareGlobals* globals); // lens type 3

// Draws the lens of the given type; any other type draws nothing.
void RenderLens(int16_t lensType, FlareSpec* spec, FlareGlobals* globals);
