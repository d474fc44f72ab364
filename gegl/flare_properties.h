// The operation's properties, made from the parameter table: the lens enumeration, the centre
// as two fractions of the input's extent (a position to GEGL's hosts) and the brightness.
#pragma once

#include <glib-object.h>

enum FlareProperty : guint {
    kPropertyLens = 1,
    kPropertyCentreX,
    kPropertyCentreY,
    kPropertyBrightness
};

// The enumeration of the four lenses, by the host program's names (lens=35mm).
GType FlareLensType();
void InstallFlareProperties(GObjectClass* objectClass);
