// The module's persistent state, kept in the host's data slot: the engine's render state, and
// what only the module and its dialog read. Its layout is the module's own, seen by no host.
#pragma once

#include <cstdint>

#include "abi/filter_record.h"
#include "abi/flare_parameters.h"
#include "dialog_model/flare_dialog_model.h"
#include "engine/render_state.h"

struct FlareGlobals : RenderState {
    int16_t previewCentre[2]; // x, y in preview pixels
    FlareDialogModel dialog;  // what the settings dialog is editing
    int16_t previewWidth;
    int16_t previewHeight;
    uint8_t* previewSource;
    int16_t previewRect[4]; // top, left, bottom, right
    uint8_t dialogPending;
    FlareSpec spec;
    void* hostBlock; // HostFilterBlock, or HostAboutRecord for selector 0
};

// The engine's abort and progress hooks, reaching the host's callbacks of the current call;
// both stay silent while the dialog is pending, so previews neither consult nor move the
// host's progress display.
void ConnectHostCallbacks(FlareGlobals* globals);

// The filter record of the current call (selectors 1 to 5).
inline HostFilterBlock* HostBlockOf(const FlareGlobals* globals)
{
    return static_cast<HostFilterBlock*>(globals->hostBlock);
}

// The host's window that owns the module's dialogs, or null when it offers none.
inline void* OwnerWindowOf(const HostFilterBlock* block)
{
    return block->platformData != nullptr ? block->platformData->ownerWindow : nullptr;
}

// The record of the parameter handle, dereferenced afresh at every access.
inline FlareParameters* ParametersOf(void** handle)
{
    return static_cast<FlareParameters*>(*handle);
}
