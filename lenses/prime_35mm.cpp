// Placeholder until the recipe lands: draws nothing.
#include "lenses.h"

void Render35mmPrimeFlare(FlareSpec*, FlareGlobals*) {}
