// Size checks before allocation, so that a huge or hostile header gets a clear refusal
// instead of an out-of-memory failure halfway through decoding.
#include "app/image_files/image/image_limits.h"

#include <algorithm>
#include <cstdio>
#include <new>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

std::string Megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string Size(uint64_t width, uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Asks for transparent huge pages under the image's rows, a hint the kernel may ignore: a
// decoder's rows are then faulted in 2 MB at a time (growing 72 MB of rows in 4 KB pages took
// 50 ms). Elsewhere, large pages need a privilege a user's program does not hold.
void PreferLargePages(void* data, size_t size)
{
#ifdef __linux__
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(data) + size) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace

std::string SizeRefusal(uint64_t width, uint64_t height, int32_t channels, SampleDepth depth)
{
    const std::string refusal = ViewSizeRefusal(width, height);
    if (!refusal.empty())
        return refusal;
    const uint64_t bytes = width * height * uint64_t(channels) * BytesPerSample(depth);
    const uint64_t limit = MemoryLimitBytes();
    if (bytes > limit || bytes > uint64_t(SIZE_MAX))
        return "the image (" + Size(width, height) + ") needs " + Megabytes(bytes) +
               " of memory, more than the " + Megabytes(limit) + " available";
    return "";
}

bool ReserveImage(Image& image, int32_t width, int32_t height, int32_t channels, std::string& error,
                  SampleDepth depth, size_t spareBytes)
{
    error = SizeRefusal(uint64_t(width), uint64_t(height), channels, depth);
    if (!error.empty())
        return false;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.depth = depth;
    const size_t bytes = image.RowBytes() * size_t(height) + spareBytes;
    // Room an earlier image left is reused when this one fills at least half of it: memory
    // already touched costs nothing to fault in again, while memory given back and asked for
    // anew is zeroed by the system page by page.
    image.pixels.clear();
    if (image.pixels.capacity() < bytes || image.pixels.capacity() / 2 > bytes)
        image.pixels = std::vector<uint8_t>(); // clear() alone keeps the capacity
    try {
        image.pixels.reserve(bytes);
        PreferLargePages(image.pixels.data(), image.pixels.capacity());
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the image (" + Size(uint64_t(width), uint64_t(height)) +
                ", " + Megabytes(uint64_t(image.RowBytes()) * uint64_t(height)) + ")";
        return false;
    }
    return true;
}

void GrowRows(Image& image, int32_t rows)
{
    const size_t bytes = image.RowBytes() * size_t(rows);
    if (image.pixels.size() < bytes)
        image.pixels.resize(bytes); // within the reserved room: no reallocation
}

bool AllocateImage(Image& image, int32_t width, int32_t height, int32_t channels,
                   std::string& error, const std::function<bool()>& cancelled)
{
    if (!ReserveImage(image, width, height, channels, error))
        return false;
    // About 16 MB at a time: a cancel is seen within a few milliseconds.
    const int32_t step = std::max<int32_t>(1, int32_t((16 << 20) / image.RowBytes()));
    for (int32_t rows = 0; rows < height;) {
        if (cancelled && cancelled()) {
            image.pixels = std::vector<uint8_t>();
            error = "cancelled";
            return false;
        }
        rows = std::min(height, rows + step);
        GrowRows(image, rows);
    }
    return true;
}

std::string NotRgbRefusal(const std::string& kind, bool convertible)
{
#if defined(_WIN32)
    const char* kept = "8-bit RGB"; // the Windows Imaging Component's reads are 8-bit
#else
    const char* kept = "8-bit, 16-bit and floating-point RGB";
#endif
    return kind + " images are not supported (the filter works on " + kept +
           (convertible ? "; --convert converts them to 8-bit RGB)" : ")");
}
