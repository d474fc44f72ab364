// The operation's properties, built from the parameter table; GEGL and its hosts read
// labels, help, ranges and defaults from them.
#include "gegl/flare_properties.h"

#include <gegl-plugin.h>
#include <string>

#include "abi/flare_parameter_table.h"
#include "app/module_host/parameter_texts.h"

namespace {

constexpr GParamFlags kFlags =
    GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | GEGL_PARAM_PAD_INPUT);

// GParamSpec keeps the pointers it is given, and GObject the enumeration's values.
const char* Kept(const std::string& text)
{
    return g_intern_string(text.c_str());
}

// A dialog's caption as a property's label: no mnemonic, no colon.
std::string Label(const char* caption)
{
    std::string label = PlainLabel(caption);
    if (!label.empty() && label.back() == ':')
        label.pop_back();
    return label;
}

GParamSpec* CentreSpec(const char* name, const char* axis, const char* axisLabel,
                       const char* across)
{
    const std::string label = Label(kCentreRow.label) + " " + axisLabel;
    const std::string help = Capitalised(kCentreRow.help) + ", as a fraction of the " + across;
    GParamSpec* spec =
        gegl_param_spec_double(name, Kept(label), Kept(help), kCentreRow.least, kCentreRow.most,
                               kCentreRow.byDefault, 0.0, 1.0, 1.0, kFlags);
    // What GIMP shows as a position, with a picker on the canvas.
    gegl_param_spec_set_property_key(spec, "unit", "relative-coordinate");
    gegl_param_spec_set_property_key(spec, "axis", axis);
    return spec;
}

} // namespace

GType FlareLensType()
{
    static const GType type = [] {
        static GEnumValue values[kLensTypeCount + 1] = {};
        for (int16_t lens = 0; lens < kLensTypeCount; ++lens)
            values[lens] = {kLenses[lens].type, Kept(Label(kLenses[lens].label)),
                            kLenses[lens].name};
        return g_enum_register_static("LensflareFlareLens", values);
    }();
    return type;
}

void InstallFlareProperties(GObjectClass* objectClass)
{
    g_object_class_install_property(objectClass, kPropertyLens,
                                    g_param_spec_enum(kLensRow.name, Kept(Label(kLensRow.label)),
                                                      Kept(Capitalised(kLensRow.help)),
                                                      FlareLensType(), int(kLensRow.byDefault),
                                                      kFlags));
    g_object_class_install_property(objectClass, kPropertyCentreX,
                                    CentreSpec("center-x", "x", "X", "width"));
    g_object_class_install_property(objectClass, kPropertyCentreY,
                                    CentreSpec("center-y", "y", "Y", "height"));
    const int least = int(kBrightnessRow.least), most = int(kBrightnessRow.most);
    g_object_class_install_property(
        objectClass, kPropertyBrightness,
        gegl_param_spec_int(kBrightnessRow.name, Kept(Label(kBrightnessRow.label)),
                            Kept(Capitalised(kBrightnessRow.help)), least, most,
                            int(kBrightnessRow.byDefault), least, most, 1.0, kFlags));
}
