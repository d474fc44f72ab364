// Profiles checked for the colour space of the pixels they describe.
#include "app/image_files/metadata/colour_profile.h"

#include <algorithm>

void KeepOnlyRgbProfile(ImageMetadata& metadata)
{
    const std::vector<uint8_t>& profile = metadata.iccProfile;
    // The data colour space is the four-character code at byte 16 of the profile header.
    static const uint8_t kRgb[4] = {'R', 'G', 'B', ' '};
    if (profile.size() < 20 || !std::equal(kRgb, kRgb + 4, profile.begin() + 16)) {
        metadata.iccProfile.clear();
        metadata.iccName.clear();
    }
}
