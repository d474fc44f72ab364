// Placeholder until the recipe lands: draws nothing.
#include "lenses.h"

void Render105mmPrimeFlare(FlareSpec*, FlareGlobals*) {}
