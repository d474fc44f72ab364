// A GimpPreviewArea that takes whatever room the dialog gives it: the fitted image is drawn in
// its middle and the rest filled with the dialog's background; it asks for the default size, so
// that the dialog opens there and can grow. Its GTK handlers are the exception boundary of
// what they reach (the drawable, the module host): a failure keeps the picture shown and is
// told in the line under it.
#include "gimp/flare_preview.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gimp/drawable_area.h"
#include "gimp/handler_guard.h"
#include "gimp/preview_finish.h"

namespace {

uint8_t NeverAbort()
{
    return 0;
}

void NoProgress(int32_t, int32_t) {}

} // namespace

FlarePreview::FlarePreview(gint32 drawable, const PixelArea& area, FlareRenderer& renderer,
                           Pointed pointed)
    : drawable_(drawable), area_(area), renderer_(renderer), pointed_(std::move(pointed))
{
    Fit(kPreviewSide, kPreviewSide);
}

GtkWidget* FlarePreview::Widget()
{
    GtkWidget* box = gtk_vbox_new(FALSE, 6);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    area_widget_ = gimp_preview_area_new();
    gtk_widget_set_size_request(area_widget_, size_.width, size_.height);
    gtk_widget_add_events(area_widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(area_widget_, "size-allocate", G_CALLBACK(Allocated), this);
    g_signal_connect(area_widget_, "button-press-event", G_CALLBACK(Pressed), this);
    g_signal_connect(area_widget_, "motion-notify-event", G_CALLBACK(Dragged), this);
    gtk_container_add(GTK_CONTAINER(frame), area_widget_);
    gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 0);
    message_ = gtk_label_new(nullptr);
    gtk_misc_set_alignment(GTK_MISC(message_), 0, 0.5);
    gtk_label_set_line_wrap(GTK_LABEL(message_), TRUE);
    gtk_box_pack_start(GTK_BOX(box), message_, FALSE, FALSE, 0);
    return box;
}

void FlarePreview::Fit(int32_t boxWidth, int32_t boxHeight)
{
    const PreviewSize size = FitPreview(area_.width, area_.height, boxWidth, boxHeight);
    if (size.width != size_.width || size.height != size_.height) {
        // Read whole before it is taken, so that a failed read leaves the last fit.
        PixelBuffer unfiltered;
        ReadScaledArea(drawable_, area_, size.scale, unfiltered);
        std::vector<uint8_t> selection = SelectionCoverage(drawable_, area_, size.scale);
        size_ = size;
        unfiltered_ = std::move(unfiltered);
        selection_ = std::move(selection);
        shown_ = unfiltered_;
    }
    left_ = std::max(0, (boxWidth - size_.width) / 2);
    top_ = std::max(0, (boxHeight - size_.height) / 2);
}

void FlarePreview::Show(const FlareRequest& request) noexcept
{
    request_ = request;
    std::string error;
    const StepFailure failure = GuardedStep("the preview", [this, &error] {
        PixelBuffer rendered = unfiltered_;
        error = renderer_.Render(rendered.View(), request_, NeverAbort, NoProgress).error;
        if (!error.empty())
            return;
        CutBySelection(unfiltered_, selection_, rendered);
        DrawCentreMarker(rendered, request_.centreX * size_.width, request_.centreY * size_.height);
        shown_ = std::move(rendered);
    });
    Tell(failure.failed ? failure.text : error.c_str());
    Draw();
}

void FlarePreview::Tell(const char* failure) noexcept
{
    if (message_ == nullptr)
        return;
    char text[256] = ""; // no allocation: the failure may be memory running out
    if (*failure != '\0')
        std::snprintf(text, sizeof text, "Preview not updated: %s", failure);
    gtk_label_set_text(GTK_LABEL(message_), text);
}

void FlarePreview::Draw() noexcept
{
    if (area_widget_ == nullptr || shown_.pixels.empty())
        return;
    GtkAllocation room;
    gtk_widget_get_allocation(area_widget_, &room);
    const GdkColor& background = gtk_widget_get_style(area_widget_)->bg[GTK_STATE_NORMAL];
    gimp_preview_area_fill(GIMP_PREVIEW_AREA(area_widget_), 0, 0, room.width, room.height,
                           background.red >> 8, background.green >> 8, background.blue >> 8);
    gimp_preview_area_draw(GIMP_PREVIEW_AREA(area_widget_), left_, top_, shown_.width,
                           shown_.height, shown_.channels == 4 ? GIMP_RGBA_IMAGE : GIMP_RGB_IMAGE,
                           shown_.pixels.data(), int(shown_.RowBytes()));
}

void FlarePreview::Allocated(GtkWidget*, GtkAllocation* allocation, FlarePreview* preview) noexcept
{
    const StepFailure failure =
        GuardedStep("the preview", [&] { preview->Fit(allocation->width, allocation->height); });
    if (failure.failed) {
        preview->Tell(failure.text);
        preview->Draw();
        return;
    }
    preview->Show(preview->request_);
}

void FlarePreview::Point(double x, double y) noexcept
{
    const StepFailure failure =
        GuardedStep("placing the centre", [&] { pointed_(x - left_, y - top_, size_); });
    if (failure.failed)
        Tell(failure.text);
}

gboolean FlarePreview::Pressed(GtkWidget*, GdkEventButton* event, FlarePreview* preview) noexcept
{
    if (event->button != 1)
        return FALSE;
    preview->Point(event->x, event->y);
    return TRUE;
}

gboolean FlarePreview::Dragged(GtkWidget*, GdkEventMotion* event, FlarePreview* preview) noexcept
{
    preview->Point(event->x, event->y);
    return TRUE;
}
