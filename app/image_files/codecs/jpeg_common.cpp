// libjpeg's error and warning callbacks for the reader and the writer.
#include "app/image_files/codecs/jpeg_common.h"

#include <jerror.h>

namespace {

// Both callbacks end in one longjmp: OnMessage passes damage warnings to OnError, which formats
// the text before jumping, so libjpeg never resumes after either.
void OnError(j_common_ptr cinfo)
{
    // Works only while base is ErrorManager's first member.
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

bool DamagesImageData(int code)
{
    switch (code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

void OnMessage(j_common_ptr cinfo, int level)
{
    // Warnings come as level -1, traces as 0 and up; other warnings are dropped and num_warnings
    // stays unchanged.
    if (level < 0 && DamagesImageData(cinfo->err->msg_code))
        OnError(cinfo);
}

} // namespace

void InstallErrors(ErrorManager& errors, jpeg_error_mgr*& slot)
{
    // Fills in every default handler, so the overrides must follow it.
    slot = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    errors.message[0] = '\0';
}
