// The dialog's live preview: the filtered area fitted to the room the dialog gives it (a small
// selection enlarged), the module's render cut by the selection as the result will be, and a
// marker at the flare's centre. A click or a drag reports the point under the pointer. A line
// under the picture says why, when the preview could not follow a change.
#pragma once

#include <functional>
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>
#include <vector>

#include "app/module_host/flare_renderer.h"
#include "app/module_host/flare_settings.h"
#include "app/module_host/pixel_view.h"
#include "gimp/preview_size.h"

class FlarePreview {
public:
    // x and y in pixels of the shown preview, which is `size`.
    using Pointed = std::function<void(double x, double y, const PreviewSize& size)>;

    FlarePreview(gint32 drawable, const PixelArea& area, FlareRenderer& renderer, Pointed pointed);
    FlarePreview(const FlarePreview&) = delete;
    FlarePreview& operator=(const FlarePreview&) = delete;

    // The preview in its frame with its message line, opening at the default size and growing
    // with the dialog.
    GtkWidget* Widget();
    // Renders the request and draws it; when the render fails or throws, the picture stays as
    // it was and the message line says why.
    void Show(const FlareRequest& request) noexcept;

private:
    static void Allocated(GtkWidget* widget, GtkAllocation* allocation,
                          FlarePreview* preview) noexcept;
    static gboolean Pressed(GtkWidget* widget, GdkEventButton* event,
                            FlarePreview* preview) noexcept;
    static gboolean Dragged(GtkWidget* widget, GdkEventMotion* event,
                            FlarePreview* preview) noexcept;
    // Reads the area and the selection at the size that fits the box.
    void Fit(int32_t boxWidth, int32_t boxHeight);
    void Point(double x, double y) noexcept;
    // The failure in the message line; an empty one clears it.
    void Tell(const char* failure) noexcept;
    void Draw() noexcept;

    gint32 drawable_;
    PixelArea area_;
    FlareRenderer& renderer_;
    Pointed pointed_;
    FlareRequest request_;
    PreviewSize size_;
    int32_t left_ = 0, top_ = 0; // the image's place in the preview widget, centred in it
    PixelBuffer unfiltered_, shown_;
    std::vector<uint8_t> selection_;
    GtkWidget* area_widget_ = nullptr;
    GtkWidget* message_ = nullptr;
};
