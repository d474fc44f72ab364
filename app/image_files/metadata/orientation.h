// Pixels turned the way a picture is displayed, from the EXIF orientation they were stored in,
// so that centres and areas are taken in the picture the user sees.
#pragma once

#include <string>

#include "app/image_files/image/image.h"

// Orientation as EXIF numbers it: 1 as stored, 2 mirrored, 3 turned half round, 4 upside
// down mirrored, 5 … 8 the four with width and height swapped. False with a message when
// there is no memory for the turned copy; anything but 2 … 8 leaves the image as it is.
bool TurnUpright(Image& image, int orientation, std::string& error);
