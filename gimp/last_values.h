// What Repeat, Re-show and RUN-WITH-LAST-VALS start from: the last successful run's flare,
// with the centre as fractions of its filtered area (so that it lands at the same place on a
// picture of any size), and where the flare went.
#pragma once

#include "app/module_host/flare_settings.h"
#include "gimp/drawable_check.h"

struct LastValues {
    FlareRequest flare;
    FlareTarget target = FlareTarget::kDrawable;
};

// False when nothing usable is stored (no run yet, or values this plug-in would refuse).
bool LoadLastValues(LastValues& values);
void StoreLastValues(const LastValues& values);
