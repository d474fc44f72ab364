// The live preview: set-up, restore-and-render, invalidation and painting.
#include "preview.h"

#include <algorithm>

#include "abi/entry_point.h"
#include "dialog_state.h"
#include "engine/engine.h"
#include "lenses/lenses.h"
#include "preview_geometry.h"
#include "support/win/plugin_win.h"

namespace {

// Renders the lens in place, in the host's input buffer, and shows that same buffer. SetUpPreview
// lays the image out, saves the untouched pixels and prepares the profiles; only then can
// RenderPreview draw, restoring the saved pixels first so that one lens is not drawn over another.
// Painting is separate: InvalidatePreview marks the area, and PaintPreview later displays the
// buffer and puts the marker on top, so the marker never enters the pixels.
constexpr int32_t kProfileEntriesPerColumn = 30;

int32_t InputRows(const HostFilterBlock* block)
{
    // A reversed rectangle counts as empty, so the row loops copy nothing: top 10 and bottom 4
    // give 0, not -6.
    return std::max(block->inRect.bottom - block->inRect.top, 0);
}

int32_t InputColumns(const HostFilterBlock* block)
{
    return std::max(block->inRect.right - block->inRect.left, 0);
}

HostRect* PreviewRectOf(FlareGlobals* globals)
{
    return reinterpret_cast<HostRect*>(globals->previewRect);
}

// The render request: the dialog's settings drawn into the host's preview image.
void AimSpecAtPreview(FlareSpec* spec)
{
    const DialogValues& settings = DialogModel().values;
    spec->lensType = settings.lensType;
    spec->brightness = BrightnessFactor(settings.brightness);
    spec->centreX = float(settings.centreX);
    spec->centreY = float(settings.centreY);
    // Rationale: should the host deliver less than the preview needs, drawing stays inside
    // what it delivered.
    const FlareGlobals* globals = DialogGlobals();
    const HostFilterBlock* block = DialogHostBlock();
    // The smaller size wins: a layout 120 high with 118 rows delivered is drawn 118 high.
    spec->height = int16_t(std::min<int32_t>(globals->previewHeight, InputRows(block)));
    spec->width = int16_t(std::min<int32_t>(globals->previewWidth, InputColumns(block)));
    spec->pixels = block->inData;
    spec->rowBytes = block->inRowBytes;
    spec->pixelBytes = block->inColumnBytes;
}

} // namespace

bool SavePreviewSource()
{
    FlareGlobals* globals = DialogGlobals();
    const HostFilterBlock* block = DialogHostBlock();
    const int32_t rows = InputRows(block), columns = InputColumns(block);
    // The copy is packed without padding: 100 columns of 3 bytes take 300 bytes a row, even where
    // the host's rows are 304 apart.
    const int32_t rowBytes = columns * block->inColumnBytes;
    globals->previewSource = static_cast<uint8_t*>(NewPtrClear(rows * rowBytes));
    if (globals->previewSource == nullptr) {
        globals->result = kResultOutOfMemory;
        return false;
    }
    // Row by row, so that a host whose rows are padded is copied correctly too.
    for (int32_t row = 0; row < rows; ++row)
        CopyBytes(block->inData + row * block->inRowBytes, globals->previewSource + row * rowBytes,
                  uint32_t(rowBytes));
    return true;
}

void PlacePreviewCentre()
{
    FlareGlobals* globals = DialogGlobals();
    const DialogValues& settings = DialogModel().values;
    // The product is cut to a whole pixel: 0.5 of a width of 101 gives column 50. A fraction of 1
    // gives the width itself, one past the last column, where CentreMarkerBars drops the vertical
    // bar.
    globals->previewCentre[0] =
        int16_t(int32_t(float(globals->previewWidth) * float(settings.centreX)));
    globals->previewCentre[1] =
        int16_t(int32_t(float(globals->previewHeight) * float(settings.centreY)));
}

bool SetUpPreview()
{
    FlareGlobals* globals = DialogGlobals();
    const HostFilterBlock* block = DialogHostBlock();

    gOpenDialog.preview.imageWidth = block->filterRect.right - block->filterRect.left;
    gOpenDialog.preview.imageHeight = block->filterRect.bottom - block->filterRect.top;
    const PreviewLayout layout =
        LayOutPreview(gOpenDialog.preview.imageWidth, gOpenDialog.preview.imageHeight,
                      gOpenDialog.preview.clientRect.right - gOpenDialog.preview.clientRect.left,
                      gOpenDialog.preview.clientRect.bottom - gOpenDialog.preview.clientRect.top);
    const auto right = int16_t(layout.left + layout.width);
    const auto bottom = int16_t(layout.top + layout.height);
    PISetRect(PreviewRectOf(globals), layout.left, layout.top, right, bottom);
    // The same rectangle as previewRect, but InitialiseDialog later moves this one to dialog
    // coordinates, while previewRect stays relative to the control.
    SetRect(&gOpenDialog.preview.imageRect, layout.left, layout.top, right, bottom);
    globals->previewHeight = layout.height;
    globals->previewWidth = layout.width;

    // The copy has to be taken before the first RenderPreview, while the host's pixels carry no
    // lens.
    if (!SavePreviewSource())
        return false;
    // A layout 200 wide asks for 6000 entries. On failure the source copy is given back too, and
    // its null pointer keeps RenderPreview from drawing.
    if (!PrepareProfiles(globals, layout.width * kProfileEntriesPerColumn)) {
        globals->result = kResultOutOfMemory;
        DisposePtr(globals->previewSource);
        globals->previewSource = nullptr;
        return false;
    }

    PlacePreviewCentre();
    RenderPreview();
    return true;
}

void RenderPreview()
{
    FlareGlobals* globals = DialogGlobals();
    FlareSpec* spec = &globals->spec;
    AimSpecAtPreview(spec);
    if (globals->previewSource == nullptr || globals->red == nullptr)
        return;
    const HostFilterBlock* block = DialogHostBlock();
    // Source and destination have different strides: the saved rows are packed, the host's lie
    // rowBytes apart.
    const int32_t sourceRowBytes = InputColumns(block) * block->inColumnBytes;
    const int32_t rows = std::min<int32_t>(spec->height, InputRows(block));
    const int32_t columns = std::min<int32_t>(spec->width, InputColumns(block));
    for (int32_t row = 0; row < rows; ++row)
        CopyBytes(globals->previewSource + row * sourceRowBytes,
                  spec->pixels + row * spec->rowBytes, uint32_t(columns * spec->pixelBytes));
    RenderLens(spec->lensType, spec, globals);
}

void InvalidatePreview(HWND window)
{
    // Only the margins are erased; the image is redrawn whole by PaintPreview, without flicker.
    InvalidateRect(window, &gOpenDialog.preview.controlRect, TRUE);
    // Both rectangles are in dialog coordinates by now, so the window passed in has to be the
    // dialog.
    ValidateRect(window, &gOpenDialog.preview.imageRect);
}

void ReRender(HWND dialog)
{
    RenderPreview();
    InvalidatePreview(dialog);
}

int16_t DisplayPreviewPixels(HDC dc, PreviewPixelMap* map, HostDisplayRect* source, int32_t destTop,
                             int32_t destLeft)
{
    // Without a display callback nothing is drawn, and the result is 0 either way.
    if (HostDisplayProc display = DialogHostBlock()->displayPixels)
        display(map, source, destTop, destLeft, dc);
    return 0;
}

void PaintPreview()
{
    FlareGlobals* globals = DialogGlobals();
    const HostFilterBlock* block = DialogHostBlock();
    PreviewPixelMap map;
    // The map links into this array, so it has to live until the display call returns.
    PreviewMaskDescriptor masks[3];
    BuildPreviewPixelMap(*block, map, masks);

    HDC dc = GetDC(gOpenDialog.preview.control);
    HostDisplayRect source = map.bounds;
    DisplayPreviewPixels(dc, &map, &source, globals->previewRect[0], globals->previewRect[1]);
    const CentreMarker marker = CentreMarkerBars(globals->previewCentre[0],
                                                 globals->previewCentre[1], globals->previewRect);
    // Drawn after the image, which would cover the bars. Inverting keeps them visible on dark and
    // light pixels; where they cross, the pixel is inverted twice and shows its own colour.
    for (const MarkerBar& bar : {marker.horizontal, marker.vertical})
        if (bar.width > 0 && bar.height > 0)
            PatBlt(dc, bar.x, bar.y, bar.width, bar.height, DSTINVERT);
    ReleaseDC(gOpenDialog.preview.control, dc);
}

void ReleasePreviewBuffers()
{
    FlareGlobals* globals = DialogGlobals();
    DisposePtr(globals->previewSource);
    // With this null, a later RenderPreview returns before it touches any pixels.
    globals->previewSource = nullptr;
    ReleaseProfiles(globals);
}
