// What the JPEG reader and writer share: libjpeg's errors turned into a longjmp with the
// message kept, and the markers that carry EXIF and the colour profile. Warnings that mean
// the image data is damaged are errors too: a grey patch where a photograph was cut off is
// not a result.
#pragma once

#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <jpeglib.h>

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;
inline constexpr char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// What libjpeg hands back as cinfo->err; a plain record, so the cast back is sound.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Sets slot (cinfo.err) to the manager; errors then longjmp to errors.jump.
void InstallErrors(ErrorManager& errors, jpeg_error_mgr*& slot);
