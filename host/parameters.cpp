// The parameters and prepare selectors, and the descriptor callbacks that read and write
// FlareParameters as 'Brgh', 'FlrC' and 'Lns '.
#include "parameters.h"

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "abi/scripting.h"
#include "engine/engine.h"
#include "flare_globals.h"
#include "module_state.h"
#include "resources/resource_ids.h"
#include "selectors.h"

// Makes sure a parameter record exists, then lets the host's scripting descriptor overwrite its
// values before a run and be filled from them afterwards. The read callback runs through
// PrepareFilter, the write callback through FinishFilter. They share dialogPending:
// SetUpParameters sets it, the reader replaces it with the host's request, and PrepareFilter lays
// out the preview area only while it is still set.
void SetUpParameters(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlockOf(globals);
    if (block->parameters == nullptr) {
        Handle handle = NewHandle(sizeof(FlareParameters));
        if (handle == nullptr) {
            globals->result = kResultOutOfMemory;
            // The block's handle stays null here, which is how PrepareFilter learns that there is
            // no record.
            return;
        }
        *ParametersOf(handle) = kDefaultParameters;
        block->parameters = handle;
    }
    globals->dialogPending = 1;
    if (!CheckProxiesSupported(reinterpret_cast<void*>(block->displayPixels))) {
        globals->result = kResultCancelled;
        return;
    }
    if (block->hostCapability < 1)
        globals->result = kResultHostTooOld;
}

void PrepareFilter(FlareGlobals* globals)
{
    HostFilterBlock* block = HostBlockOf(globals);
    // A host that skipped finish after a failed run left its pool and tables; end them here.
    ReleaseRender(globals);
    if (block->parameters == nullptr) {
        SetUpParameters(globals);
        // Without a record there is nothing to read the descriptor into.
        if (block->parameters == nullptr)
            return;
    }
    int16_t error = 0;
    UtilReadDescriptors(globals, block->scripting, block->hostServices, ReadFlareDescriptor,
                        &error);
    globals->result = error;
    if (globals->result == kResultNoError && globals->dialogPending) {
        // StartFilter leaves the requested rectangles alone while the dialog is pending, so this
        // area is what the dialog gets; RunDialogStep asks for the full image once the user
        // accepts.
        NewCalcProxyRect(gModule.instance, LENSFLARE_SETTINGS_DIALOG, OwnerWindowOf(block),
                         LENSFLARE_PREVIEW, &block->filterRect, &block->outRect, &block->inputRate);
        block->inRect = block->outRect;
    }
}

// Changes just the values whose keys turn up: a missing key leaves the record as it was, and an
// unknown one is passed over. True means that the error is still 0.
uint8_t ReadFlareDescriptor(void* globalsPointer, HostScriptingRecord* scripting, void** token,
                            int16_t* error)
{
    auto* globals = static_cast<FlareGlobals*>(globalsPointer);
    HostFilterBlock* block = HostBlockOf(globals);
    FlareParameters* parameters = ParametersOf(block->parameters);
    HostDescriptorReader* reader = scripting->reader;

    // Only a request of 1 opens the dialog; with another value ContinueFilter renders at once from
    // the record.
    globals->dialogPending = scripting->dialogRequest == 1;
    uint32_t key = 0;
    while (reader->nextKey(*token, &key, nullptr, nullptr)) {
        if (*error != 0)
            break;
        if (key == kKeyBrightness) {
            // Starts from the present brightness, which therefore stands if the reader stores
            // nothing; the lens code below does the same.
            int32_t value = parameters->brightness;
            reader->getIntegerInRange(*token, kLeastBrightness, kMostBrightness, &value);
            parameters->brightness = int16_t(value);
        } else if (key == kKeyCentre) {
            double x = 0, y = 0;
            if (!UtilReadPointDescriptor(scripting, block->hostServices, token, &x, &y, error)) {
                // PrepareFilter takes its result from this error, so a failed read that set none
                // is given one.
                if (*error == 0)
                    *error = kResultBadParameters;
                return false;
            }
            parameters->centreX = float(x);
            parameters->centreY = float(y);
        } else if (key == kKeyLens) {
            uint32_t code = LensCodeOfType(parameters->lensType);
            reader->getEnumerated(*token, &code);
            parameters->lensType = LensTypeOfCode(code);
        }
    }
    return *error == 0;
}

uint8_t WriteFlareDescriptor(void* globalsPointer, HostScriptingRecord* scripting, void** token,
                             int16_t* error)
{
    auto* globals = static_cast<FlareGlobals*>(globalsPointer);
    const FlareParameters* parameters = ParametersOf(HostBlockOf(globals)->parameters);
    HostDescriptorWriter* writer = scripting->writer;

    scripting->recordingOption = 0;
    writer->putInteger(*token, kKeyBrightness, parameters->brightness);
    // The point writer takes addresses of doubles; widening from float is exact, so the centre
    // keeps its value.
    const double x = parameters->centreX, y = parameters->centreY;
    UtilWritePointDescriptor(scripting, writer, token, kKeyCentre, &x, &y, error);
    *error = writer->putEnumerated(*token, kKeyLens, kLensEnumType,
                                   LensCodeOfType(parameters->lensType));
    return *error == 0;
}
