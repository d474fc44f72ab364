// The image writers with any small image: the first bytes choose the width (1 … 64), the
// height (1 … 64, three times that for JPEG, to cross its strips), the channels, the format
// and the JPEG quality; the rest are the pixels, repeated as needed. A PNG must read back to
// the same pixels, a JPEG to an image of the same size.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "app/image_files/image_io.h"

// In place of the machine's own limit (posix_memory.cpp is not linked in).
uint64_t MemoryLimitBytes()
{
    return 64 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    WriteOptions options;
    options.format = data[2] & 2 ? ImageFormat::Jpeg : ImageFormat::Png;
    options.quality = 1 + data[3] % 100;
    options.progressive = (data[2] & 4) != 0;
    options.dropAlpha = true;
    const bool jpeg = options.format == ImageFormat::Jpeg;
    Image image;
    image.width = 1 + data[0] % 64;
    image.height = (1 + data[1] % 64) * (jpeg ? 3 : 1);
    image.channels = data[2] & 1 ? 4 : 3;
    image.pixels.resize(image.RowBytes() * size_t(image.height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = data[4 + i % (size - 4)];

    static const int file = memfd_create("written", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (file < 0 || ftruncate(file, 0) != 0)
        std::abort();
    std::string error;
    if (!WriteImage(path, image, error, options))
        std::abort();
    Image read;
    if (!ReadImage(path, read, error))
        std::abort();
    if (read.width != image.width || read.height != image.height)
        std::abort();
    if (!jpeg && (read.channels != image.channels || read.pixels != image.pixels))
        std::abort();
    return 0;
}
