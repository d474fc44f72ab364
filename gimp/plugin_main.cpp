// The GIMP 2.10 plug-in: registers plug-in-lensflare (the flare painted onto the drawable) and
// plug-in-lensflare-layer (the flare as a new layer above it), and applies the module to the
// filtered area of a drawable, from a script, with the last values, or through its dialog.
#include <cstdlib>
#include <cstring>
#include <libgimp/gimp.h>
#include <new>
#include <string>

#include "app/module_host/flare_renderer.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/parameter_texts.h"
#include "gimp/drawable_area.h"
#include "gimp/drawable_check.h"
#include "gimp/flare_dialog.h"
#include "gimp/flare_layer.h"
#include "gimp/last_values.h"
#include "gimp/run_progress.h"

namespace {

// Installed under this name with the only menu entry. The flare's last values are shared with the
// layer procedure, because StoreLastValues keeps a single record for both.
constexpr char kProcedure[] = "plug-in-lensflare";
constexpr char kLayerProcedure[] = "plug-in-lensflare-layer";
constexpr int32_t kLargestSide = 32767; // the host records hold the area in 16 bits

// GimpParamDef holds non-const gchar pointers, hence the cast. Nothing is copied here, so the text
// has to outlive the use of the pointer.
gchar* Text(const char* text)
{
    return const_cast<gchar*>(text);
}

// The pointer is good only while the string lives unchanged, which is why Install keeps each
// composed text in a named local and not in a temporary.
gchar* Text(const std::string& text)
{
    return const_cast<gchar*>(text.c_str());
}

// The parameters' names and descriptions come from the parameter table.
void Install(const char* name, const char* blurb, const std::string& help, const char* menuLabel)
{
    const std::string runMode =
        "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }";
    const std::string lens = kLensRow.name, centreX = std::string(kCentreRow.name) + "-x",
                      centreY = std::string(kCentreRow.name) + "-y",
                      brightness = kBrightnessRow.name;
    const std::string lensBlurb = Capitalised(kLensRow.help) + ": " + LensNumbersText();
    const std::string centreBlurb = std::string(kCentreRow.help) + ", in pixels of the drawable";
    const std::string centreXBlurb = "X of the " + centreBlurb,
                      centreYBlurb = "Y of the " + centreBlurb;
    const std::string brightnessBlurb = Capitalised(kBrightnessRow.help) + " (" +
                                        LeastText(kBrightnessRow) + " - " +
                                        MostText(kBrightnessRow) + ")";
    // The order is a contract with the code that reads the values by index: Run takes 0 and 2,
    // ReadSettings takes 3 to 6 and insists on a count of 7. A parameter added or moved here has
    // to be followed there.
    const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, Text("run-mode"), Text(runMode)},
        {GIMP_PDB_IMAGE, Text("image"), Text("Input image")},
        {GIMP_PDB_DRAWABLE, Text("drawable"), Text("Input drawable")},
        {GIMP_PDB_INT32, Text(lens), Text(lensBlurb)},
        {GIMP_PDB_FLOAT, Text(centreX), Text(centreXBlurb)},
        {GIMP_PDB_FLOAT, Text(centreY), Text(centreYBlurb)},
        {GIMP_PDB_INT32, Text(brightness), Text(brightnessBlurb)},
    };
    // "RGB*" admits RGB drawables with or without alpha. A null menuLabel installs a procedure
    // that has no menu entry and is reached by name.
    gimp_install_procedure(name, blurb, help.c_str(), "Lens Flare", "Lens Flare", "2026", menuLabel,
                           "RGB*", GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0, arguments, nullptr);
}

void Query()
{
    const std::string flare =
        FilterDescription() +
        ". With a selection the flare is sized by the selection's bounding box.";
    Install(kProcedure, "Paint a lens flare of one of four lenses",
            flare + " RUN-WITH-LAST-VALS repeats the last run, as a new layer too if it made one.",
            "Lens Flare (f_our lenses)...");
    Install(kLayerProcedure, "Add a lens flare of one of four lenses as a new layer",
            flare + " The flare goes onto a new layer \"Lens Flare\" in Screen mode directly "
                    "above the drawable, covering the filtered area, rendered on black with the "
                    "selection as its alpha: it composites as plug-in-lensflare paints.",
            nullptr);
    // Has to follow the Install of the same procedure, since a menu path can only be given to a
    // procedure that is already installed with a label.
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Light and Shadow/Light");
}

// Set by main before gimp_main, since Run is called from inside it. It stays -1 when the program
// was not started with -gimp, and PipeHasInput takes that as no pipe.
int gimpPipe = -1; // the end of the pipe on which GIMP writes to the plug-in

// Follows the link to the running executable, so the module is found whatever the working
// directory is: a program at /a/b/plug gives /a/b/LensFlare.so. If the link cannot be read, the
// path falls back to the working directory. The path is copied into the string before the GLib
// memory is freed.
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

// A cancel carries no message and a refusal carries one; Run hands the message to GIMP only when
// it is not empty.
struct Outcome {
    GimpPDBStatusType status = GIMP_PDB_SUCCESS;
    std::string message;
};

Outcome Refuse(GimpPDBStatusType status, const std::string& message)
{
    return Outcome{status, message};
}

// Checks the count alone and leaves `settings` untouched when it is wrong. The values themselves
// are checked by SettingsRefusal.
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

// The phase is captured by value, so the returned function stays valid after this call. It passes
// RunProgressStep's answer back to the code that moves the strips.
StripDone Step(RunPhase phase)
{
    return [phase](double done) { return RunProgressStep(phase, done); };
}

// The module's render: over the area's pixels, or over black for a layer of its own.
Outcome RenderAndPlace(gint32 drawable, const PixelArea& area, FlareRenderer& renderer,
                       const LastValues& run)
{
    StartRunProgress(gimpPipe);
    PixelBuffer image;
    if (run.target == FlareTarget::kDrawable) {
        if (!ReadArea(drawable, area, image, Step(RunPhase::kRead)))
            return Outcome{GIMP_PDB_CANCEL, ""};
    } else {
        image.Allocate(area.width, area.height, 3); // black
    }
    // The render works in place on `image`, a buffer of our own, so a cancel or a failure up to
    // here leaves the drawable unpainted.
    const RenderOutcome rendered =
        renderer.Render(image.View(), run.flare, ModuleCancelled, ModuleProgress);
    if (rendered.cancelled)
        return Outcome{GIMP_PDB_CANCEL, ""};
    if (!rendered.error.empty())
        return Refuse(GIMP_PDB_EXECUTION_ERROR, "the filter module failed: " + rendered.error);
    const Transfer placed = run.target == FlareTarget::kDrawable
                                ? WriteArea(drawable, area, image, Step(RunPhase::kWrite))
                                : AddFlareLayer(drawable, area, image, Step(RunPhase::kWrite));
    if (placed.cancelled)
        return Outcome{GIMP_PDB_CANCEL, ""};
    if (!placed.error.empty())
        return Refuse(GIMP_PDB_EXECUTION_ERROR, placed.error);
    gimp_progress_update(1.0);
    return Outcome{};
}

Outcome Apply(const std::string& procedure, GimpRunMode mode, gint32 drawable, gint count,
              const GimpParam* parameters)
{
    LastValues last;
    const bool haveLast = LoadLastValues(last);
    // plug-in-lensflare run again (Repeat, Re-show) goes where the last run went.
    LastValues run;
    run.target = procedure == kLayerProcedure ? FlareTarget::kNewLayer : FlareTarget::kDrawable;
    // A script gets exactly what the procedure's name says; only the other two modes follow the
    // stored target. The layer procedure skips this and keeps the new layer even if the last run
    // painted the drawable.
    if (run.target == FlareTarget::kDrawable && mode != GIMP_RUN_NONINTERACTIVE && haveLast)
        run.target = last.target;
    std::string refusal = DrawableRefusal(drawable, run.target);
    // The dialog offers a drawable it cannot paint (locked pixels, a layer group) the new
    // layer alone, and says why.
    if (!refusal.empty() && mode == GIMP_RUN_INTERACTIVE &&
        DrawableRefusal(drawable, FlareTarget::kNewLayer).empty()) {
        run.target = FlareTarget::kNewLayer;
        refusal.clear();
    }
    // Still set when the new layer is refused as well, or when the run has no dialog: a script or
    // a run with the last values is not redirected to a layer.
    if (!refusal.empty())
        return Refuse(GIMP_PDB_CALLING_ERROR, refusal);
    PixelArea area;
    if (!FilteredArea(drawable, area))
        return Outcome{}; // the selection lies beside the drawable: nothing to filter
    if (area.width > kLargestSide || area.height > kLargestSide)
        return Refuse(GIMP_PDB_EXECUTION_ERROR,
                      "the area to filter is larger than 32767 pixels on a side");

    // The starting point when nothing usable is stored; a script's own values or the last run's
    // replace it below.
    run.flare = RequestInArea(DefaultSettings(area), area);
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        FlareSettings settings;
        if (!ReadSettings(count, parameters, settings))
            return Refuse(GIMP_PDB_CALLING_ERROR, procedure + " takes 7 parameters");
        // Checked against this area, because the permitted distance of the centre depends on the
        // area's size.
        refusal = SettingsRefusal(settings, area);
        if (!refusal.empty())
            return Refuse(GIMP_PDB_CALLING_ERROR, refusal);
        run.flare = RequestInArea(settings, area);
    } else if (haveLast) {
        // Taken over without conversion, as the stored centre is a fraction: 0.25 is a quarter of
        // the way across whatever area is filtered now.
        run.flare = last.flare;
    }

    // One instance serves the dialog's previews and the final render, so it has to live until
    // RenderAndPlace returns. It is loaded after the checks above, so a refused call does not load
    // the module.
    FlareRenderer renderer;
    std::string error;
    if (!renderer.Load(ModuleBesideProgram(), error))
        return Refuse(GIMP_PDB_EXECUTION_ERROR, error);
    if (mode == GIMP_RUN_INTERACTIVE) {
        // The dialog works in pixels of the drawable, so the fractions are converted for it and
        // back afterwards. It gets run.target by reference and may change where the flare goes.
        FlareSettings settings = SettingsInArea(run.flare, area);
        if (!RunFlareDialog(drawable, area, renderer, settings, run.target))
            return Outcome{GIMP_PDB_CANCEL, ""};
        run.flare = RequestInArea(settings, area);
    }

    const Outcome outcome = RenderAndPlace(drawable, area, renderer, run);
    if (outcome.status != GIMP_PDB_SUCCESS)
        return outcome;
    if (mode != GIMP_RUN_NONINTERACTIVE)
        gimp_displays_flush();
    // Reached only after success, so a cancelled or failed run leaves the earlier values in place.
    // Scripted runs are stored too.
    StoreLastValues(run);
    return outcome;
}

void Run(const gchar* name, gint count, const GimpParam* parameters, gint* returnCount,
         GimpParam** returnValues)
{
    // Static because libgimp reads the returned array, and the string it points to, after Run has
    // returned.
    static GimpParam values[2];
    static std::string message;
    gegl_init(nullptr, nullptr);

    Outcome outcome;
    // Only the three parameters needed to read the run mode and the drawable are required here;
    // the full count matters to scripted calls and is checked in ReadSettings.
    if (count < 3) {
        outcome = Refuse(GIMP_PDB_CALLING_ERROR, std::string(name) + " takes 7 parameters");
    } else {
        try {
            outcome = Apply(name, GimpRunMode(parameters[0].data.d_int32),
                            parameters[2].data.d_drawable, count, parameters);
        } catch (const std::bad_alloc&) {
            outcome = Refuse(GIMP_PDB_EXECUTION_ERROR, "not enough memory for the area to filter");
        } catch (...) {
            // Nothing unwinds into libgimp's C frames.
            outcome = Refuse(GIMP_PDB_EXECUTION_ERROR, "the plug-in failed unexpectedly");
        }
    }
    // Copied out of the local outcome, which is gone by the time GIMP reads the text.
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

// The two null entries are the init and quit hooks, which this plug-in does not use.
const GimpPlugInInfo kPlugInInfo = {nullptr, nullptr, Query, Run};

} // namespace

int main(int argc, char* argv[])
{
    // GIMP 2.10 starts a plug-in as: NAME -gimp READ-FD WRITE-FD MODE …
    if (argc > 2 && std::strcmp(argv[1], "-gimp") == 0)
        gimpPipe = std::atoi(argv[2]);
    return gimp_main(&kPlugInInfo, argc, argv);
}
