// libtiff's client procedures over memory, a file read by offset (each handle with a position
// of its own, so that several decode one file at once) and an output stream.
#include "app/image_files/codecs/tiff_handle.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/image/image_limits.h"

namespace {

// Serves libtiff's reads, writes and seeks from a TiffFile, which each callback gets back as its
// opaque handle. OpenTiff registers the callbacks; libtiff then moves `position` through them,
// while errors collect in `message` and `failure` for the caller to read. The fields that are set
// choose the medium: a descriptor or bytes in memory for reading, a stream or the growing `bytes`
// for writing. The TiffFile must stay at its address until its TIFF is closed.
TiffFile& FileOf(thandle_t handle)
{
    return *static_cast<TiffFile*>(handle);
}

tmsize_t ReadFromFile(TiffFile& file, uint8_t* buffer, uint64_t count)
{
    const uint64_t got = ReadAt(file, file.position, buffer, count, file.failure);
    file.position += got;
    return tmsize_t(got);
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    TiffFile& file = FileOf(handle);
    // A seek may leave the position past the end; the subtraction below would then wrap to a huge
    // count.
    if (size < 0 || file.position > file.size)
        return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(size), file.size - file.position);
    if (file.descriptor >= 0)
        return ReadFromFile(file, static_cast<uint8_t*>(buffer), count);
    if (file.data == nullptr)
        return 0;
    std::memcpy(buffer, file.data + file.position, size_t(count));
    file.position += count;
    return tmsize_t(count);
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    TiffFile& file = FileOf(handle);
    if (file.data != nullptr || file.descriptor >= 0 || size < 0)
        return -1;
    if (file.out != nullptr) {
        if (std::fwrite(buffer, 1, size_t(size), file.out) != size_t(size)) {
            file.failure = errno;
            return -1;
        }
    } else {
        try {
            // Grows only when the write passes the end: 8 bytes rewritten at offset 0 of a
            // 1000-byte file leave its length at 1000.
            if (file.bytes.size() < file.position + uint64_t(size))
                file.bytes.resize(size_t(file.position + uint64_t(size)));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        std::memcpy(file.bytes.data() + file.position, buffer, size_t(size));
    }
    file.position += uint64_t(size);
    file.size = std::max<uint64_t>(file.size, file.position);
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    TiffFile& file = FileOf(handle);
    const uint64_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.size : 0;
    // Unsigned wrap-around carries negative offsets: with a size of 100, SEEK_END and -10 arrive
    // as 2^64 - 10 and give 90.
    const uint64_t to = base + offset;
    if (file.out != nullptr && to != file.position && fseeko(file.out, off_t(to), SEEK_SET) != 0) {
        file.failure = errno;
        return toff_t(-1);
    }
    file.position = to;
    return file.position;
}

// Nothing is closed here: the descriptor, stream and bytes stay with the caller, who can still
// take `bytes` after the TIFF is closed.
int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return FileOf(handle).size;
}

int MapProc(thandle_t handle, void** base, toff_t* size)
{
    TiffFile& file = FileOf(handle);
    // Zero tells libtiff that there is no mapping, and it reads through ReadProc instead.
    if (file.data == nullptr)
        return 0;
    *base = const_cast<uint8_t*>(file.data);
    *size = file.size;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    TiffFile& file = *static_cast<TiffFile*>(user);
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    // A tag of a type libtiff does not know is reported as an error, yet skipped, and the
    // picture is read all the same.
    static const char kSkipped[] = "Defined set_field_type of custom tag ";
    // Kept apart from `message`, which the writers take as a failure when it is not empty. A text
    // going on with "700 (" after the prefix leaves "700".
    if (std::strncmp(text, kSkipped, sizeof kSkipped - 1) == 0) {
        if (file.skippedTag.empty())
            file.skippedTag.assign(text + sizeof kSkipped - 1,
                                   std::strcspn(text + sizeof kSkipped - 1, " "));
    } else if (file.message.empty()) {
        file.message = text;
    }
    // One marks the error as handled, so libtiff does not pass it to its global handler too.
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

uint64_t ReadAt(const TiffFile& file, uint64_t at, uint8_t* to, uint64_t count, int& failure)
{
    // Neither uses nor moves `position`, so threads can share one TiffFile here.
    return ReadFileAt(file.descriptor, file.start + at, to, count, failure);
}

OwnedTiff OpenTiff(TiffFile& file, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    // tmsize_t is signed: a limit above INT64_MAX would turn negative in the cast.
    const uint64_t limit = std::min<uint64_t>(MemoryLimitBytes(), uint64_t(INT64_MAX));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(limit));
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &file);
    OwnedTiff tiff(TIFFClientOpenExt("TIFF", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                     SizeProc, MapProc, UnmapProc, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

bool EndStream(TiffFile& file)
{
    // Seeks to `size`, the furthest byte written, as `position` may still be back at the header.
    if (file.out == nullptr || fseeko(file.out, off_t(file.size), SEEK_SET) == 0)
        return true;
    file.failure = errno;
    return false;
}
