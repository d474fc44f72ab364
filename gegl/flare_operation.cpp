// lensflare:flare, a GEGL filter that draws the module's flare over its whole input. The
// flare depends on the whole picture (its centre and size are fractions of the extent), so the
// operation asks for, caches and invalidates the whole input: tiles, previews and a region of
// interest are parts of the one render.
#include <babl/babl.h>
#include <exception>
#include <gegl-plugin.h>
#include <new>
#include <operation/gegl-operation-filter.h>
#include <string>
#include <vector>

#include "app/module_host/parameter_texts.h"
#include "gegl/flare_properties.h"
#include "gegl/shared_renderer.h"

// Wraps the flare renderer as a GEGL filter type whose settings live in each instance and are
// filled and read back through GObject properties. GEGL first calls the prepare hook, which fixes
// one pixel format for both pads, and the region hooks then widen any request to the input's
// bounding box. Processing copies that box into a buffer of its own, draws there, and writes back
// just the part asked for. When drawing fails, the input is copied through, so the graph still
// gets a picture.
struct LensflareFlareOperation {
    GeglOperationFilter parent;
    FlareRequest parameters;
};

struct LensflareFlareOperationClass {
    GeglOperationFilterClass parent;
};

// Generates lensflare_flare_operation_register_type, which the registration function at the end
// calls, and expects the init, class_init and class_finalize functions under exactly these names.
// They therefore stand outside the anonymous namespace.
G_DEFINE_DYNAMIC_TYPE(LensflareFlareOperation, lensflare_flare_operation,
                      GEGL_TYPE_OPERATION_FILTER)

namespace {

LensflareFlareOperation* Flare(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, lensflare_flare_operation_get_type(),
                                      LensflareFlareOperation);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    FlareRequest& parameters = Flare(object)->parameters;
    switch (id) {
    case kPropertyLens:
        parameters.lensType = int16_t(g_value_get_enum(value));
        break;
    case kPropertyCentreX:
        parameters.centreX = g_value_get_double(value);
        break;
    case kPropertyCentreY:
        parameters.centreY = g_value_get_double(value);
        break;
    case kPropertyBrightness:
        parameters.brightness = g_value_get_int(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    const FlareRequest& parameters = Flare(object)->parameters;
    switch (id) {
    case kPropertyLens:
        g_value_set_enum(value, parameters.lensType);
        break;
    case kPropertyCentreX:
        g_value_set_double(value, parameters.centreX);
        break;
    case kPropertyCentreY:
        g_value_set_double(value, parameters.centreY);
        break;
    case kPropertyBrightness:
        g_value_set_int(value, parameters.brightness);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

// The module works on the samples as they are stored: perceptual or linear as the input holds
// them, in the input's own colour space, so that no conversion touches a sample. 8-bit inputs
// are drawn on as they are; 16-bit ones keep their 16 bits and the others (half, float, 32-bit
// integer) are carried in float, where the module host keeps their depth.
const Babl* WorkingFormat(const Babl* input)
{
    // No source format is known, for example with nothing connected, yet the pads still need one.
    if (input == nullptr)
        return babl_format("R'G'B'A u8");
    const Babl* type = babl_format_get_type(input, 0);
    // The name is built as model, optional A, space, type: "RGBA half" becomes "RGBA float", while
    // "R'G'B' u16" stays as it is. Grey inputs are widened to three colours.
    const bool linear =
        (babl_get_model_flags(babl_format_get_model(input)) & BABL_MODEL_FLAG_LINEAR) != 0;
    const std::string name = std::string(linear ? "RGB" : "R'G'B'") +
                             (babl_format_has_alpha(input) != 0 ? "A " : " ") +
                             (type == babl_type("u8")    ? "u8"
                              : type == babl_type("u16") ? "u16"
                                                         : "float");
    // babl accepts a format in place of a space and takes the space from it.
    return babl_format_with_space(name.c_str(), input);
}

// babl keeps one object per type, so comparing pointers is enough. F32 as the fallback matches
// WorkingFormat, which yields only u8, u16 or float; a type added there needs a case here.
SampleType SampleTypeOf(const Babl* format)
{
    const Babl* type = babl_format_get_type(format, 0);
    return type == babl_type("u8")    ? SampleType::U8
           : type == babl_type("u16") ? SampleType::U16
                                      : SampleType::F32;
}

// Process relies on both pads having the same format: it looks up the output's and reads the input
// with it.
void Prepare(GeglOperation* operation)
{
    const Babl* format = WorkingFormat(gegl_operation_get_source_format(operation, "input"));
    gegl_operation_set_format(operation, "input", format);
    gegl_operation_set_format(operation, "output", format);
}

// Without an input the rectangle is empty, and Process then returns before it allocates anything.
GeglRectangle WholeInput(GeglOperation* operation)
{
    const GeglRectangle* input = gegl_operation_source_get_bounding_box(operation, "input");
    return input != nullptr ? *input : GeglRectangle{0, 0, 0, 0};
}

GeglRectangle RequiredForOutput(GeglOperation* operation, const gchar*, const GeglRectangle*)
{
    return WholeInput(operation);
}

GeglRectangle InvalidatedByChange(GeglOperation* operation, const gchar*, const GeglRectangle*)
{
    return WholeInput(operation);
}

GeglRectangle CachedRegion(GeglOperation* operation, const GeglRectangle*)
{
    return WholeInput(operation);
}

// The progress callback carries no context argument, so the operation reaches it through this
// variable. Being per thread, it keeps renders on different threads apart; a callback on a thread
// that did not enter Process finds null and reports nothing.
thread_local GeglOperation* reporting = nullptr; // the operation whose render reports progress

void ReportProgress(int32_t done, int32_t total)
{
    if (reporting != nullptr && total > 0)
        gegl_operation_progress(reporting, double(done) / total, const_cast<gchar*>(""));
}

gboolean Process(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output,
                 const GeglRectangle* result, gint)
{
    const GeglRectangle whole = WholeInput(operation);
    GeglRectangle wanted{};
    if (!gegl_rectangle_intersect(&wanted, &whole, result))
        return TRUE;
    const Babl* format = gegl_operation_get_format(operation, "output");
    const int32_t pixelBytes = babl_format_get_bytes_per_pixel(format);
    std::string error;
    try {
        // Widened before multiplying: 40000 x 30000 pixels of 4 bytes are 4.8 billion bytes, more
        // than 32 bits hold.
        std::vector<uint8_t> samples(size_t(whole.width) * size_t(whole.height) * pixelBytes);
        const PixelView picture{samples.data(),
                                whole.width,
                                whole.height,
                                ptrdiff_t(whole.width) * pixelBytes,
                                babl_format_get_n_components(format),
                                SampleTypeOf(format)};
        gegl_buffer_get(input, &whole, 1.0, format, picture.base, int(picture.rowBytes),
                        GEGL_ABYSS_NONE);
        // Set only around the drawing. Both handlers below clear it too, since an exception skips
        // the reset after the call and would leave a stale pointer for this thread.
        reporting = operation;
        const bool drawn = DrawFlare(picture, Flare(operation)->parameters, ReportProgress, error);
        reporting = nullptr;
        if (drawn) {
            // The buffer starts at the corner of the whole input, which need not be (0, 0). With
            // whole.x = -10, wanted.x = 20 and 4-byte pixels, the first sample lies 120 bytes into
            // its row. The stride stays that of the whole picture.
            const uint8_t* first =
                picture.Row(wanted.y - whole.y) + size_t(wanted.x - whole.x) * pixelBytes;
            gegl_buffer_set(output, &wanted, 0, format, first, int(picture.rowBytes));
            return TRUE;
        }
    } catch (const std::bad_alloc&) { // nothing may unwind into GEGL
        // This handler must precede the one for std::exception, from which bad_alloc derives, or
        // the message with the picture's size would never be used.
        reporting = nullptr;
        error = "not enough memory for a picture of " + std::to_string(whole.width) + " x " +
                std::to_string(whole.height);
    } catch (const std::exception& failure) {
        reporting = nullptr;
        error = failure.what();
    }
    g_warning("lensflare:flare: %s; the picture is passed through unchanged", error.c_str());
    // Reached when DrawFlare returns false or something throws. The output has not been drawn on
    // in the first case, and it still needs its pixels because TRUE is returned.
    gegl_buffer_copy(input, &wanted, GEGL_ABYSS_NONE, output, &wanted);
    return TRUE;
}

} // namespace

// GObject hands over zero-filled memory and runs no C++ constructor or destructor, so FlareRequest
// must stay plain data: default member initialisers would not take effect, and owning members
// would not be released.
static void lensflare_flare_operation_init(LensflareFlareOperation*) {}

static void lensflare_flare_operation_class_finalize(LensflareFlareOperationClass*) {}

static void lensflare_flare_operation_class_init(LensflareFlareOperationClass* flareClass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(flareClass);
    // The accessors must be in place before the properties are installed, because GObject refuses
    // a writable or readable property on a class that lacks the matching one.
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    InstallFlareProperties(objectClass);

    GeglOperationClass* operationClass = GEGL_OPERATION_CLASS(flareClass);
    operationClass->prepare = Prepare;
    operationClass->get_required_for_output = RequiredForOutput;
    operationClass->get_invalidated_by_change = InvalidatedByChange;
    operationClass->get_cached_region = CachedRegion;
    // Each Process call renders the whole picture, so letting GEGL split a result over threads
    // would repeat the full render for each slice.
    operationClass->threaded = FALSE;
    GEGL_OPERATION_FILTER_CLASS(flareClass)->process = Process;

    const std::string description = FilterDescription(); // GEGL keeps copies of the keys
    const std::string menuLabel = std::string(kFilterTitle) + "...";
    // Keys and values come in pairs, and the closing nullptr ends the variable argument list.
    gegl_operation_class_set_keys(operationClass, "name", "lensflare:flare", "title", kFilterTitle,
                                  "categories", "light", "description", description.c_str(),
                                  "gimp:menu-path", "<Image>/Filters/Light and Shadow",
                                  "gimp:menu-label", menuLabel.c_str(), nullptr);
}

// C linkage and default visibility export this name unmangled. The operation can be created by
// name only after this has run.
extern "C" __attribute__((visibility("default"))) gboolean
lensflare_gegl_register(GTypeModule* module)
{
    lensflare_flare_operation_register_type(module);
    return TRUE;
}
