// A GimpPreviewArea that takes whatever room the dialog gives it: the fitted image is drawn in
// its middle and the rest filled with the dialog's background; it asks for the default size, so
// that the dialog opens there and can grow.
#include "gimp/flare_preview.h"

#include <algorithm>

#include "gimp/drawable_area.h"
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
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    area_widget_ = gimp_preview_area_new();
    gtk_widget_set_size_request(area_widget_, size_.width, size_.height);
    gtk_widget_add_events(area_widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(area_widget_, "size-allocate", G_CALLBACK(Allocated), this);
    g_signal_connect(area_widget_, "button-press-event", G_CALLBACK(Pressed), this);
    g_signal_connect(area_widget_, "motion-notify-event", G_CALLBACK(Dragged), this);
    gtk_container_add(GTK_CONTAINER(frame), area_widget_);
    return frame;
}

void FlarePreview::Fit(int32_t boxWidth, int32_t boxHeight)
{
    const PreviewSize size = FitPreview(area_.width, area_.height, boxWidth, boxHeight);
    if (size.width != size_.width || size.height != size_.height) {
        size_ = size;
        ReadScaledArea(drawable_, area_, size_.scale, unfiltered_);
        selection_ = SelectionCoverage(drawable_, area_, size_.scale);
    }
    left_ = std::max(0, (boxWidth - size_.width) / 2);
    top_ = std::max(0, (boxHeight - size_.height) / 2);
}

// A preview that cannot be rendered shows the unfiltered copy; OK reports the failure.
void FlarePreview::Show(const FlareRequest& request)
{
    request_ = request;
    shown_ = unfiltered_;
    renderer_.Render(shown_.View(), request_, NeverAbort, NoProgress);
    CutBySelection(unfiltered_, selection_, shown_);
    DrawCentreMarker(shown_, request_.centreX * size_.width, request_.centreY * size_.height);
    Draw();
}

void FlarePreview::Draw()
{
    if (area_widget_ == nullptr)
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

void FlarePreview::Allocated(GtkWidget*, GtkAllocation* allocation, FlarePreview* preview)
{
    preview->Fit(allocation->width, allocation->height);
    preview->Show(preview->request_);
}

void FlarePreview::Point(double x, double y)
{
    pointed_(x - left_, y - top_, size_);
}

gboolean FlarePreview::Pressed(GtkWidget*, GdkEventButton* event, FlarePreview* preview)
{
    if (event->button != 1)
        return FALSE;
    preview->Point(event->x, event->y);
    return TRUE;
}

gboolean FlarePreview::Dragged(GtkWidget*, GdkEventMotion* event, FlarePreview* preview)
{
    preview->Point(event->x, event->y);
    return TRUE;
}
