// One process-wide count of the writers' buffers.
#include "app/image_files/encoding/encoder_memory.h"

#include <atomic>

namespace {

std::atomic<uint64_t> held{0};

} // namespace

uint64_t EncoderBytesHeld()
{
    return held.load();
}

HeldBytes::HeldBytes(size_t bytes) : bytes_(bytes)
{
    held += bytes_;
}

HeldBytes::~HeldBytes()
{
    held -= bytes_;
}

void HeldBytes::Resize(size_t bytes)
{
    // The new size is added before the old one is taken off, so a concurrent reader may briefly
    // see both but never too little.
    held += bytes;
    held -= bytes_;
    bytes_ = bytes;
}
