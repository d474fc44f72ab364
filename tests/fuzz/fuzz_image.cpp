// Pattern and stray-write check of the module-driving fuzzers.
#include "fuzz_image.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Bytes are computed from their offsets and recomputed for the check, so no copy of the buffer is
// needed.
uint8_t PatternByte(size_t offset)
{
    // The division keeps the sequence from repeating every 256 bytes: offset 0 gives 17, offset
    // 256 gives 18.
    return uint8_t(17 + offset * 29 + offset / 251);
}

} // namespace

void FillPattern(std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = PatternByte(i);
}

void CheckOnlyWritableChanged(const std::vector<uint8_t>& bytes,
                              const std::function<bool(size_t)>& writable)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != PatternByte(i) && !writable(i)) {
            std::fprintf(stderr, "byte %zu outside the RGB bytes of the filter area changed\n", i);
            std::abort();
        }
}
