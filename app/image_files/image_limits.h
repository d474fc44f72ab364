// The sizes the host can take: what the host records describe, and what fits in memory. Both
// are checked from the file's header, before the pixels are allocated.
#pragma once

#include <cstdint>
#include <string>

#include "app/image_files/image.h"

// The host records hold rectangles as signed 16-bit values.
constexpr int32_t kMaxImageSide = 32767;

// Empty when a width × height image of this many channels can be held; otherwise why not.
std::string SizeRefusal(uint64_t width, uint64_t height, int32_t channels);
// Sizes the image and allocates its pixels (zeroed); false with a message when it cannot.
bool AllocateImage(Image& image, int32_t width, int32_t height, int32_t channels,
                   std::string& error);

// The most memory one image may take on this machine and under this process's limits.
uint64_t MemoryLimitBytes();
