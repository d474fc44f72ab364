// GIMP's own style: GimpDialog, the live preview, a scale entry for the brightness, the lenses
// of the module's own dialog (the movie prime only from scripts) and where the flare goes. A
// view over the dialogs' shared model; where the flare goes is GIMP's alone, kept here.
#include "gimp/flare_dialog.h"

#include <libgimp/gimpui.h>
#include <memory>

#include "app/module_host/parameter_texts.h"
#include "dialog_model/flare_dialog_model.h"
#include "gimp/flare_preview.h"

namespace {

// GTK's own response codes are negative, so a positive one cannot be mistaken for OK, Cancel or a
// closed window.
constexpr int kResponseReset = 1;

// The signal handlers and the preview's callback hold the address of this struct, so it must stay
// in place and outlive the window.
struct Dialog {
    PixelArea area;
    FlareDialogModel model; // the centre in pixels of the layer
    // Reset goes back to openingTarget, since the model knows nothing of the target.
    FlareTarget target = FlareTarget::kDrawable, openingTarget = FlareTarget::kDrawable;
    std::unique_ptr<FlarePreview> preview;
    // One button of each radio group, through which GIMP's helper finds the others.
    GtkWidget* lensGroup = nullptr;
    GtkWidget* targetGroup = nullptr;
    GtkAdjustment* centreX = nullptr;
    GtkAdjustment* centreY = nullptr;
    GtkAdjustment* brightness = nullptr;
    bool updating = false; // the widgets are being set from the settings
};

// The fields are matched by position, and the two structs differ in order: brightness comes last
// here and second in ValuesOf. Swapped centres would compile unnoticed.
FlareSettings SettingsOf(const DialogValues& values)
{
    return FlareSettings{values.lensType, values.centreX, values.centreY, values.brightness};
}

DialogValues ValuesOf(const FlareSettings& settings)
{
    return DialogValues{int16_t(settings.lens), int16_t(settings.brightness), settings.centreX,
                        settings.centreY};
}

void RenderPreview(Dialog& dialog) noexcept
{
    dialog.preview->Show(RequestInArea(SettingsOf(dialog.model.values), dialog.area));
}

// Setting an adjustment calls SettingChanged, which copies all three back into the model. With the
// model at (50, 80) and the entries at (10, 20), setting X to 50 would store the old 20 as Y
// before Y was shown. The flag prevents that, and the preview is drawn once at the end.
void ShowSettings(Dialog& dialog) noexcept
{
    const DialogValues& values = dialog.model.values;
    dialog.updating = true;
    gtk_adjustment_set_value(dialog.centreX, values.centreX);
    gtk_adjustment_set_value(dialog.centreY, values.centreY);
    gtk_adjustment_set_value(dialog.brightness, values.brightness);
    gimp_int_radio_group_set_active(GTK_RADIO_BUTTON(dialog.lensGroup), values.lensType);
    gimp_int_radio_group_set_active(GTK_RADIO_BUTTON(dialog.targetGroup), int(dialog.target));
    dialog.updating = false;
    RenderPreview(dialog);
}

// GTK's handlers: what they reach of the drawable and the module host is guarded in the
// preview, which tells a failure under its picture; the rest cannot throw.
void SettingChanged(GtkWidget*, Dialog* dialog) noexcept
{
    if (dialog->updating)
        return;
    dialog->model.values.centreX = gtk_adjustment_get_value(dialog->centreX);
    dialog->model.values.centreY = gtk_adjustment_get_value(dialog->centreY);
    // The cast truncates, so the half makes it round: 99.6 becomes 100.1 and then 100, while 99.4
    // becomes 99.9 and then 99.
    dialog->model.SetBrightness(int32_t(gtk_adjustment_get_value(dialog->brightness) + 0.5));
    RenderPreview(*dialog);
}

void LensToggled(GtkWidget* button, Dialog* dialog) noexcept
{
    // A choice in a radio group emits "toggled" twice, from the button going off and from the one
    // going on; only the latter carries the new lens.
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) || dialog->updating)
        return;
    dialog->model.ChooseLens(
        int16_t(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "gimp-item-data"))));
    RenderPreview(*dialog);
}

void TargetToggled(GtkWidget* button, Dialog* dialog) noexcept
{
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) || dialog->updating)
        return;
    // No new preview is asked for: the request is made from the settings and the area, and the
    // target is part of neither.
    dialog->target =
        FlareTarget(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "gimp-item-data")));
}

// A click or a drag in the preview places the centre under the pointer.
void PlaceCentre(Dialog& dialog, double x, double y, const PreviewSize& size)
{
    // The pointer's position is relative to the preview picture, so the model gets the area's
    // rectangle in the layer along with the picture's size. ShowSettings then brings both entries
    // into line with the new centre.
    const PixelArea& area = dialog.area;
    dialog.model.PlaceCentre(x, y,
                             PreviewFrame{double(area.x), double(area.y), double(area.width),
                                          double(area.height), size.width, size.height});
    ShowSettings(dialog);
}

GtkAdjustment* CentreEntry(GtkTable* table, int row, const std::string& label, double value,
                           int32_t origin, int32_t size, Dialog& dialog)
{
    const std::string tooltip = Capitalised(kCentreRow.help) + ", in pixels of the layer";
    // The slider spans the area alone, but FALSE leaves the number entry the wider limits that
    // follow it. For an area from 100 that is 400 wide, the slider runs from 100 to 500, while a
    // typed centre may go as far as the table's least and most fractions allow.
    GtkObject* adjustment =
        gimp_scale_entry_new(table, 0, row, label.c_str(), 200, 0, value, origin, origin + size, 1,
                             10, 1, FALSE, CentrePixel(kCentreRow.least, origin, size),
                             CentrePixel(kCentreRow.most, origin, size), tooltip.c_str(), nullptr);
    // Connected after the entry has its opening value, so building it does not call the handler.
    g_signal_connect(adjustment, "value-changed", G_CALLBACK(SettingChanged), &dialog);
    return GTK_ADJUSTMENT(adjustment);
}

// SettingChanged reads all three adjustments, so no value may change before the third has been
// stored in the dialog.
GtkWidget* SettingsWidget(Dialog& dialog)
{
    GtkWidget* table = gtk_table_new(3, 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    const PixelArea& area = dialog.area;
    const std::string centre = kCentreRow.label;
    dialog.centreX = CentreEntry(GTK_TABLE(table), 0, centre + " _X:", dialog.model.values.centreX,
                                 area.x, area.width, dialog);
    dialog.centreY = CentreEntry(GTK_TABLE(table), 1, centre + " _Y:", dialog.model.values.centreY,
                                 area.y, area.height, dialog);
    // TRUE holds the number entry to the slider's range, so the two zeros after it have no effect.
    GtkObject* brightness = gimp_scale_entry_new(
        GTK_TABLE(table), 0, 2, kBrightnessRow.label, 200, 0, dialog.model.values.brightness,
        kBrightnessRow.least, kBrightnessRow.most, 1, 10, 0, TRUE, 0, 0,
        Capitalised(kBrightnessRow.help).c_str(), nullptr);
    g_signal_connect(brightness, "value-changed", G_CALLBACK(SettingChanged), &dialog);
    dialog.brightness = GTK_ADJUSTMENT(brightness);
    return table;
}

// One radio button for each lens the dialogs offer, as gimp_int_radio_group_new makes them.
GtkWidget* LensWidget(Dialog& dialog)
{
    GtkWidget* frame = gimp_frame_new(kLensRow.label);
    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(frame), box);
    GSList* group = nullptr;
    for (const LensRow& lens : kLenses) {
        if (!lens.inDialogs)
            continue;
        GtkWidget* button = gtk_radio_button_new_with_mnemonic(group, lens.label);
        // Each new button changes the head of GTK's list, so the group is fetched again before the
        // next button joins it.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
        if (dialog.lensGroup == nullptr)
            dialog.lensGroup = button;
        gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
        // The lens type is what LensToggled reads back, and the key must be this one because
        // gimp_int_radio_group_set_active looks for it too.
        g_object_set_data(G_OBJECT(button), "gimp-item-data", GINT_TO_POINTER(lens.type));
        // GTK starts with the group's first button active. Activating a later one switches the
        // first off, and its handler, already connected, returns because the button is inactive.
        if (lens.type == dialog.model.values.lensType)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
        g_signal_connect(button, "toggled", G_CALLBACK(LensToggled), &dialog);
    }
    return frame;
}

GtkWidget* TargetWidget(Dialog& dialog, const std::string& paintRefusal)
{
    GtkWidget* onLayer = nullptr;
    GtkWidget* frame = gimp_int_radio_group_new(
        TRUE, "Put the flare", G_CALLBACK(TargetToggled), &dialog, int(dialog.target),
        "On the l_ayer", int(FlareTarget::kDrawable), &onLayer, "As a _new layer (Screen)",
        int(FlareTarget::kNewLayer), nullptr, nullptr);
    dialog.targetGroup = onLayer;
    // The choice stays visible but cannot be picked, and its tooltip gives the reason.
    if (!paintRefusal.empty()) {
        gtk_widget_set_sensitive(onLayer, FALSE);
        gimp_help_set_help_data(onLayer, paintRefusal.c_str(), nullptr);
    }
    return frame;
}

} // namespace

// The user's choices reach `settings` and `target` only on OK. The lens indexes kLenses directly,
// so it must be a valid row on entry.
bool RunFlareDialog(gint32 drawable, const PixelArea& area, FlareRenderer& renderer,
                    FlareSettings& settings, FlareTarget& target)
{
    // GTK must be set up before any widget is made, the preview's included.
    gimp_ui_init("lensflare", FALSE);
    Dialog dialog;
    dialog.area = area;
    // A lens for scripts alone opens as the default, as in the module's own dialog.
    if (!kLenses[settings.lens].inDialogs)
        settings.lens = kDefaultLensType;
    // The lens had to be settled first: a lens without a button would leave the first button shown
    // as chosen while the model held another.
    dialog.model.Open(ValuesOf(settings));
    const std::string paintRefusal = DrawableRefusal(drawable, FlareTarget::kDrawable);
    dialog.target = dialog.openingTarget = target;
    dialog.preview = std::make_unique<FlarePreview>(
        drawable, area, renderer, [&dialog](double x, double y, const PreviewSize& size) {
            PlaceCentre(dialog, x, y, size);
        });

    GtkWidget* window = gimp_dialog_new(kFilterTitle, "lensflare", nullptr, GtkDialogFlags(0),
                                        nullptr, nullptr, "_Reset", kResponseReset, "_Cancel",
                                        GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    // On platforms that put the confirming button first, the order is OK, Cancel, Reset.
    gtk_dialog_set_alternative_button_order(GTK_DIALOG(window), GTK_RESPONSE_OK,
                                            GTK_RESPONSE_CANCEL, kResponseReset, -1);
    gimp_window_set_transient(GTK_WINDOW(window));

    GtkWidget* box = gtk_vbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window))), box, TRUE, TRUE,
                       0);
    gtk_box_pack_start(GTK_BOX(box), dialog.preview->Widget(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), SettingsWidget(dialog), FALSE, FALSE, 0);
    GtkWidget* choices = gtk_hbox_new(TRUE, 12);
    gtk_box_pack_start(GTK_BOX(choices), LensWidget(dialog), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(choices), TargetWidget(dialog, paintRefusal), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), choices, FALSE, FALSE, 0);

    gtk_widget_show_all(window);
    // Building the widgets draws nothing, so the opening picture is asked for here.
    RenderPreview(dialog);
    gint response;
    // gimp_dialog_run returns without closing the window, so Reset restores the values and waits
    // again. Closing the window ends the loop as Cancel does.
    while ((response = gimp_dialog_run(GIMP_DIALOG(window))) == kResponseReset) {
        dialog.model.Reset();
        dialog.target = dialog.openingTarget;
        ShowSettings(dialog);
    }
    // The window goes while the Dialog its handlers point to still exists. The results are read
    // from the model, not from the widgets, which are gone by then.
    gtk_widget_destroy(window);
    if (response != GTK_RESPONSE_OK)
        return false;
    settings = SettingsOf(dialog.model.values);
    target = dialog.target;
    return true;
}
