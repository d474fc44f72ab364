// The host program's image input with any file: PNG, JPEG, TIFF and WebP as they come
// damaged, truncated or hostile, with the metadata in them. The first byte chooses the read options
// (bit 0: convert; the rest: cancel at that poll, 0 never), the others are the file. A read either
// refuses with a reason or gives an image of the size it says. The reader runs as on a machine with
// 64 MB for an image, so headers claiming more meet the memory refusal instead of allocating
// gigabytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "app/image_files/image/image_limits.h"
#include "app/image_files/image_io.h"

// In place of the machine's own limit (posix_memory.cpp is not linked in).
uint64_t MemoryLimitBytes()
{
    return 64 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int file = memfd_create("image", 0);
    if (file < 0 || ftruncate(file, 0) != 0 ||
        pwrite(file, data + 1, size - 1, 0) != ssize_t(size - 1))
        std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(file);

    ReadOptions options;
    options.convert = data[0] & 1;
    const int cancelAt = data[0] >> 1;
    int polls = 0;
    if (cancelAt > 0)
        options.cancelled = [&] { return ++polls >= cancelAt; };
    Image image;
    std::string error;
    ImageFileInfo info;
    if (!ReadImage(path, image, error, options, &info)) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const bool sized = image.width >= 1 && image.width <= kMaxImageSide && image.height >= 1 &&
                       image.height <= kMaxImageSide &&
                       (image.channels == 3 || image.channels == 4) &&
                       image.pixels.size() == image.RowBytes() * size_t(image.height);
    if (!sized)
        std::abort();
    return 0;
}
