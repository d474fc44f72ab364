// The images the host can take: the sizes the host records describe and that fit in memory,
// checked from the file's header before the pixels are allocated, and 8-bit RGB or RGBA.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/image_files/image/image.h"
#include "app/module_host/pixel_view.h"

constexpr int32_t kMaxImageSide = kMaxViewSide;

// Empty when a width × height image of this many channels can be held; otherwise why not.
std::string SizeRefusal(uint64_t width, uint64_t height, int32_t channels,
                        SampleDepth depth = SampleDepth::U8);
// Sizes the image and reserves room for its pixels without committing memory to them: a
// decoder adds rows with GrowRows as their data arrives, so that a header claiming a huge
// image over a few bytes of data costs only what was decoded. The room the image's pixels
// already have is kept when it fits and is no more than twice what they need. False with a
// message when the size is refused or the room cannot be had. spareBytes more are reserved
// beyond the rows, for a decoder that unpacks its data in place.
bool ReserveImage(Image& image, int32_t width, int32_t height, int32_t channels, std::string& error,
                  SampleDepth depth = SampleDepth::U8, size_t spareBytes = 0);
// Makes the first `rows` rows of a reserved image addressable, zeroed where new.
void GrowRows(Image& image, int32_t rows);
// Sizes the image and allocates its pixels, zeroed, in steps that poll `cancelled` (when set),
// so that a cancel is seen while a large image is filled. False with a message when it cannot.
bool AllocateImage(Image& image, int32_t width, int32_t height, int32_t channels,
                   std::string& error, const std::function<bool()>& cancelled = {});

// The most memory one image may take on this machine and under this process's limits.
uint64_t MemoryLimitBytes();

// The refusal for an input that the filter does not take as it is: `kind` ("greyscale",
// "16-bit greyscale" …), what the filter takes, and whether --convert would take it.
std::string NotRgbRefusal(const std::string& kind, bool convertible);
