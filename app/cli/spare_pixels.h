// The pixel memory of a batch's finished images, kept for the files still to be read: memory
// the process has already touched is reused instead of being given back and faulted in (and
// zeroed by the system) once more for every file.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class SparePixels {
public:
    // Keeps the memory while fewer than `wanted` buffers are kept; frees it otherwise.
    void Keep(std::vector<uint8_t> pixels, size_t wanted); // [any thread]
    // The largest buffer kept, empty when there is none. [any thread]
    std::vector<uint8_t> Take();
    uint64_t Bytes() const; // the memory kept [any thread]

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> kept_;
    uint64_t bytes_ = 0;
};
