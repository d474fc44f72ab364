// Placeholder until the recipe lands: draws nothing.
#include "lenses.h"

void RenderZoomFlare(FlareSpec*, FlareGlobals*) {}
