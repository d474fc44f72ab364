// The GIMP 2.10 plug-in: registers plug-in-lensflare and applies the module to the filtered
// area of a drawable, from a script, with the last values, or through its dialog.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libgimp/gimp.h>
#include <new>
#include <string>
#include <vector>

#include "app/module_host/flare_renderer.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/parameter_texts.h"
#include "gimp/drawable_area.h"
#include "gimp/flare_dialog.h"
#include "gimp/pipe_watch.h"

namespace {

constexpr char kProcedure[] = "plug-in-lensflare";
constexpr int32_t kLargestSide = 32767; // the host records hold the area in 16 bits

// What gimp_set_data keeps between runs: the procedure's parameters as given.
struct LastValues {
    int32_t lens;
    int32_t brightness;
    double centreX, centreY;
};

gchar* Text(const std::string& text)
{
    return const_cast<gchar*>(text.c_str());
}

std::vector<std::string> LensLabels()
{
    std::vector<std::string> labels;
    for (const LensRow& lens : kLenses)
        labels.push_back(PlainLabel(lens.label));
    return labels;
}

// The parameters' names and descriptions come from the parameter table.
void Query()
{
    const std::string lens = kLensRow.name, centreX = std::string(kCentreRow.name) + "-x",
                      centreY = std::string(kCentreRow.name) + "-y",
                      brightness = kBrightnessRow.name;
    const std::string lensBlurb =
        std::string(kLensRow.label) + " { " + LensEnumerationText() + " }";
    const std::string centreBlurb = std::string(kCentreRow.help) + ", in pixels of the drawable";
    const std::string centreXBlurb = "X of the " + centreBlurb,
                      centreYBlurb = "Y of the " + centreBlurb;
    const std::string brightnessBlurb = Capitalised(kBrightnessRow.help) + " (" +
                                        LeastText(kBrightnessRow) + " - " +
                                        MostText(kBrightnessRow) + ")";
    const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
        {GIMP_PDB_INT32, Text(lens), Text(lensBlurb)},
        {GIMP_PDB_FLOAT, Text(centreX), Text(centreXBlurb)},
        {GIMP_PDB_FLOAT, Text(centreY), Text(centreYBlurb)},
        {GIMP_PDB_INT32, Text(brightness), Text(brightnessBlurb)},
    };
    const std::string help =
        "Paints a synthetic lens flare (hot spot, glows, ring, streaks and a chain of "
        "reflections) as one of four lenses: " +
        ListText(LensLabels(), ", ") +
        ". With a selection the flare is sized by the selection's bounding box.";
    gimp_install_procedure(kProcedure, "Paint a lens flare of one of four lenses", help.c_str(),
                           "Lens Flare", "Lens Flare", "2026", "Lens Flare (_four lenses)...",
                           "RGB*", GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0, arguments, nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Light and Shadow/Light");
}

int gimpPipe = -1; // the end of the pipe on which GIMP writes to the plug-in

// [host-thread] A cancelled progress makes GIMP send the plug-in its quit message, and end the
// process shortly after.
uint8_t GimpCancelled()
{
    return PipeHasInput(gimpPipe) ? 1 : 0;
}

// [host-thread]
void FollowProgress(int32_t done, int32_t total)
{
    if (total > 0)
        gimp_progress_update(std::fmin(1.0, double(done) / total));
}

std::string ModuleBesideProgram()
{
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    gchar* folder = g_path_get_dirname(self != nullptr ? self : ".");
    gchar* path = g_build_filename(folder, "LensFlare.so", nullptr);
    std::string result = path;
    g_free(path);
    g_free(folder);
    g_free(self);
    return result;
}

struct Outcome {
    GimpPDBStatusType status = GIMP_PDB_SUCCESS;
    std::string message;
};

Outcome Refuse(GimpPDBStatusType status, const std::string& message)
{
    return Outcome{status, message};
}

bool ReadSettings(gint count, const GimpParam* parameters, FlareSettings& settings)
{
    if (count != 7)
        return false;
    settings.lens = parameters[3].data.d_int32;
    settings.centreX = parameters[4].data.d_float;
    settings.centreY = parameters[5].data.d_float;
    settings.brightness = parameters[6].data.d_int32;
    return true;
}

bool LastSettings(FlareSettings& settings)
{
    LastValues last{};
    if (gimp_get_data_size(kProcedure) != sizeof last || !gimp_get_data(kProcedure, &last))
        return false;
    settings = FlareSettings{last.lens, last.centreX, last.centreY, last.brightness};
    return true;
}

Outcome Apply(GimpRunMode mode, gint32 drawable, gint count, const GimpParam* parameters)
{
    if (!gimp_item_is_drawable(drawable) || !gimp_drawable_is_rgb(drawable))
        return Refuse(GIMP_PDB_CALLING_ERROR, "the drawable is not an RGB layer or channel");
    PixelArea area;
    if (!FilteredArea(drawable, area))
        return Outcome{}; // the selection lies beside the drawable: nothing to filter
    if (area.width > kLargestSide || area.height > kLargestSide)
        return Refuse(GIMP_PDB_EXECUTION_ERROR,
                      "the area to filter is larger than 32767 pixels on a side");

    FlareSettings settings = DefaultSettings(area);
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        if (!ReadSettings(count, parameters, settings))
            return Refuse(GIMP_PDB_CALLING_ERROR, "plug-in-lensflare takes 7 parameters");
    } else if (mode == GIMP_RUN_WITH_LAST_VALS) {
        LastSettings(settings);
    } else {
        FlareSettings last;
        if (LastSettings(last) && SettingsRefusal(last, area).empty())
            settings = last;
    }
    const std::string refusal = SettingsRefusal(settings, area);
    if (!refusal.empty())
        return Refuse(GIMP_PDB_CALLING_ERROR, refusal);

    FlareRenderer renderer;
    std::string error;
    if (!renderer.Load(ModuleBesideProgram(), error))
        return Refuse(GIMP_PDB_EXECUTION_ERROR, error);
    if (mode == GIMP_RUN_INTERACTIVE && !RunFlareDialog(drawable, area, renderer, settings))
        return Outcome{GIMP_PDB_CANCEL, ""};

    PixelBuffer image;
    ReadArea(drawable, area, image);
    gimp_progress_init("Lens Flare");
    const RenderOutcome rendered =
        renderer.Render(image.View(), RequestInArea(settings, area), GimpCancelled, FollowProgress);
    if (rendered.cancelled)
        return Outcome{GIMP_PDB_CANCEL, ""};
    if (!rendered.error.empty())
        return Refuse(GIMP_PDB_EXECUTION_ERROR, "the filter module failed: " + rendered.error);
    WriteArea(drawable, area, image);
    gimp_progress_update(1.0);
    if (mode != GIMP_RUN_NONINTERACTIVE)
        gimp_displays_flush();
    const LastValues last{settings.lens, settings.brightness, settings.centreX, settings.centreY};
    gimp_set_data(kProcedure, &last, sizeof last);
    return Outcome{};
}

void Run(const gchar*, gint count, const GimpParam* parameters, gint* returnCount,
         GimpParam** returnValues)
{
    static GimpParam values[2];
    static std::string message;
    gegl_init(nullptr, nullptr);

    Outcome outcome;
    if (count < 3) {
        outcome = Refuse(GIMP_PDB_CALLING_ERROR, "plug-in-lensflare takes 7 parameters");
    } else {
        try {
            outcome = Apply(GimpRunMode(parameters[0].data.d_int32), parameters[2].data.d_drawable,
                            count, parameters);
        } catch (const std::bad_alloc&) {
            outcome = Refuse(GIMP_PDB_EXECUTION_ERROR, "not enough memory for the area to filter");
        } catch (...) {
            // Nothing unwinds into libgimp's C frames.
            outcome = Refuse(GIMP_PDB_EXECUTION_ERROR, "the plug-in failed unexpectedly");
        }
    }
    message = outcome.message;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = outcome.status;
    *returnCount = 1;
    if (!message.empty()) {
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar*>(message.c_str());
        *returnCount = 2;
    }
    *returnValues = values;
}

const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};

} // namespace

int main(int argc, char* argv[])
{
    // GIMP 2.10 starts a plug-in as: NAME -gimp READ-FD WRITE-FD MODE …
    if (argc > 2 && std::strcmp(argv[1], "-gimp") == 0)
        gimpPipe = std::atoi(argv[2]);
    return gimp_main(&kPlugInInfo, argc, argv);
}
