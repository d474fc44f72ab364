// The live preview in control 102: a saved copy of the host's reduced image, the lens drawn
// over a fresh restore on every change, and painting through the host's display callback.
#pragma once

#include <windows.h>

#include "abi/filter_record.h"
#include "abi/preview_pixel_map.h"
#include "host/flare_globals.h"

bool SetUpPreview();      // [host-thread] false, holding no buffer, when out of memory
bool SavePreviewSource(); // [host-thread]
// Restores the saved pixels and draws the dialog's settings over them.
void RenderPreview();
void InvalidatePreview(HWND window);
void PaintPreview();
int16_t DisplayPreviewPixels(HDC dc, PreviewPixelMap* map, HostDisplayRect* source, int32_t destTop,
                             int32_t destLeft);
// The marker at the dialog settings' centre fractions of the preview image.
void PlacePreviewCentre();
// Releases the source copy and the profile arrays; every pointer ends up null.
void ReleasePreviewBuffers();
// RenderPreview, then InvalidatePreview of the dialog.
void ReRender(HWND dialog);
