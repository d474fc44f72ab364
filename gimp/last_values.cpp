// Kept by GIMP under the procedure's name, as a fixed record of plain numbers.
#include "gimp/last_values.h"

#include <cstring>
#include <libgimp/gimp.h>

namespace {

constexpr char kDataName[] = "plug-in-lensflare";

struct StoredValues {
    double centreX, centreY; // fractions of the filtered area
    int32_t lens, brightness;
    int32_t newLayer; // 1: as a new layer above the drawable
};

} // namespace

bool LoadLastValues(LastValues& values)
{
    StoredValues stored;
    if (gimp_get_data_size(kDataName) != sizeof stored || !gimp_get_data(kDataName, &stored))
        return false;
    if (stored.lens < 0 || stored.lens >= kLensTypeCount || !BrightnessInRange(stored.brightness) ||
        !CentreInRange(stored.centreX, stored.centreY))
        return false;
    values.flare.lensType = int16_t(stored.lens);
    values.flare.centreX = stored.centreX;
    values.flare.centreY = stored.centreY;
    values.flare.brightness = stored.brightness;
    values.target = stored.newLayer == 1 ? FlareTarget::kNewLayer : FlareTarget::kDrawable;
    return true;
}

void StoreLastValues(const LastValues& values)
{
    StoredValues stored;
    std::memset(&stored, 0, sizeof stored); // no stray bytes in the padding
    stored.centreX = values.flare.centreX;
    stored.centreY = values.flare.centreY;
    stored.lens = values.flare.lensType;
    stored.brightness = values.flare.brightness;
    stored.newLayer = values.target == FlareTarget::kNewLayer ? 1 : 0;
    gimp_set_data(kDataName, &stored, sizeof stored);
}
