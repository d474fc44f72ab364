// Descriptor utilities: open the host's reader or writer around the module's callback and
// carry points as 'Pnt ' objects with 'Hrzn' and 'Vrtc' floats.
#include "abi/entry_point.h"
#include "abi/scripting.h"
#include "plugin.h"

namespace {

// Once *error is nonzero it stays, so the code reported is that of the step that failed first, not
// of a later one: with -1 stored, a following -2 is dropped. A code of 0 changes nothing.
void KeepFirstError(int16_t* error, int16_t code)
{
    if (*error == 0)
        *error = code;
}

} // namespace

PLUGIN_API void UtilReadDescriptors(void* globals, HostScriptingRecord* scripting,
                                    void* hostServices, DescriptorCallback callback, int16_t* error)
{
    (void)hostServices;
    if (scripting == nullptr || scripting->reader == nullptr || scripting->descriptor == nullptr)
        return;
    void* token = scripting->reader->openReader(scripting->descriptor);
    if (token == nullptr)
        return;
    callback(globals, scripting, &token, error);
    // The reader is closed even when the callback has set an error; the close code is stored only
    // if *error is still 0.
    KeepFirstError(error, scripting->reader->closeReader(token));
}

PLUGIN_API void UtilWriteDescriptors(void* globals, HostScriptingRecord* scripting,
                                     void* hostServices, DescriptorCallback callback,
                                     int16_t* error)
{
    (void)hostServices;
    if (scripting == nullptr || scripting->writer == nullptr)
        return;
    void* token = scripting->writer->openWriter();
    if (token == nullptr)
        return;
    callback(globals, scripting, &token, error);
    // Starts as null so that a close which fills nothing in leaves null in the record, not an
    // indeterminate pointer. The record's descriptor is replaced even after an error.
    void* descriptor = nullptr;
    KeepFirstError(error, scripting->writer->closeWriter(token, &descriptor));
    scripting->descriptor = descriptor;
}

// True only when both coordinates were read and the close succeeded. On false, *x or *y may
// already have been overwritten, so the caller must test the result before using them.
PLUGIN_API uint8_t UtilReadPointDescriptor(HostScriptingRecord* scripting, void* hostServices,
                                           void** token, double* x, double* y, int16_t* error)
{
    (void)hostServices;
    HostDescriptorReader* reader = scripting->reader;
    uint32_t classCode = 0;
    void* object = nullptr;
    int16_t code = reader->getObject(*token, &classCode, &object);
    if (code != 0) {
        KeepFirstError(error, code);
        return false;
    }
    // An object of another class, or a null one, counts as no point: the result is false and
    // *error stays as it was.
    if (classCode != kPointClass || object == nullptr)
        return false;
    void* pointToken = reader->openReader(object);
    if (pointToken == nullptr)
        return false;
    bool haveX = false, haveY = false;
    uint32_t key = 0;
    // The first failed read ends the loop and keeps its code. Keys may come in either order, and
    // unknown ones are passed over.
    while (code == 0 && reader->nextKey(pointToken, &key, nullptr, nullptr)) {
        if (key == kPointHorizontalKey) {
            code = reader->getFloat(pointToken, x);
            haveX = code == 0;
        } else if (key == kPointVerticalKey) {
            code = reader->getFloat(pointToken, y);
            haveY = code == 0;
        }
    }
    const int16_t closed = reader->closeReader(pointToken);
    // The read code goes in before the close code, so a failed read is what gets reported when
    // both fail.
    KeepFirstError(error, code);
    KeepFirstError(error, closed);
    return haveX && haveY && code == 0 && closed == 0;
}

PLUGIN_API void UtilWritePointDescriptor(HostScriptingRecord* scripting,
                                         HostDescriptorWriter* writer, void** token, uint32_t key,
                                         const double* x, const double* y, int16_t* error)
{
    (void)scripting;
    void* pointToken = writer->openWriter();
    if (pointToken == nullptr) {
        KeepFirstError(error, kResultOutOfMemory);
        return;
    }
    KeepFirstError(error, writer->putFloat(pointToken, kPointHorizontalKey, x));
    KeepFirstError(error, writer->putFloat(pointToken, kPointVerticalKey, y));
    void* point = nullptr;
    KeepFirstError(error, writer->closeWriter(pointToken, &point));
    // The outer writer takes the finished object, which exists only once the inner writer has been
    // closed.
    KeepFirstError(error, writer->putObject(*token, key, kPointClass, point));
}
