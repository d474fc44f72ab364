// The four lens recipes. Each draws straight into spec's pixels through the engine.
#pragma once

#include "engine/render_state.h"

void RenderZoomFlare(FlareSpec* spec, RenderState* render);       // lens type 0
void RenderMoviePrimeFlare(FlareSpec* spec, RenderState* render); // lens type 1
void Render35mmPrimeFlare(FlareSpec* spec, RenderState* render);  // lens type 2
void Render105mmPrimeFlare(FlareSpec* spec, RenderState* render); // lens type 3

// Draws the lens of the given type; any other type draws nothing.
void RenderLens(int16_t lensType, FlareSpec* spec, RenderState* render);
