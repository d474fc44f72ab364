// What the image writers hold beyond the images they write (compressed bands and strips, and
// their working buffers), counted for the whole process so that a batch can budget for it.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes held now by every write in the process. [any thread]
uint64_t EncoderBytesHeld();

// Counts `bytes` as held for its lifetime; Resize changes the count. [any thread]
class HeldBytes {
public:
    explicit HeldBytes(size_t bytes = 0);
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;
    void Resize(size_t bytes);

private:
    size_t bytes_;
};
