// The record that the preview hands to the host's display callback, and the descriptors of
// the masks that come with it, byte for byte as the 32-bit host reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter_record.h"

struct PreviewMaskDescriptor {
    PreviewMaskDescriptor* next; // the following descriptor, or null
    uint8_t* data;
    int32_t rowBytes;
    int32_t columnBytes;
    int32_t kind; // 0, or 4 for the mask of the third extra-plane count
};

struct PreviewPixelMap {
    int32_t version;        // 1
    HostDisplayRect bounds; // the input rectangle
    int32_t imageMode;
    int32_t rowBytes;
    int32_t columnBytes;
    int32_t planeBytes;
    uint8_t* baseAddress;
    uint32_t reserved40;
    PreviewMaskDescriptor* masks; // the first descriptor, or null
    uint32_t reserved48;
    uint32_t reserved52;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PreviewMaskDescriptor) == 20);
static_assert(offsetof(PreviewMaskDescriptor, next) == 0);
static_assert(offsetof(PreviewMaskDescriptor, data) == 4);
static_assert(offsetof(PreviewMaskDescriptor, rowBytes) == 8);
static_assert(offsetof(PreviewMaskDescriptor, columnBytes) == 12);
static_assert(offsetof(PreviewMaskDescriptor, kind) == 16);

static_assert(sizeof(PreviewPixelMap) == 56);
static_assert(offsetof(PreviewPixelMap, version) == 0);
static_assert(offsetof(PreviewPixelMap, bounds) == 4);
static_assert(offsetof(PreviewPixelMap, imageMode) == 20);
static_assert(offsetof(PreviewPixelMap, rowBytes) == 24);
static_assert(offsetof(PreviewPixelMap, columnBytes) == 28);
static_assert(offsetof(PreviewPixelMap, planeBytes) == 32);
static_assert(offsetof(PreviewPixelMap, baseAddress) == 36);
static_assert(offsetof(PreviewPixelMap, reserved40) == 40);
static_assert(offsetof(PreviewPixelMap, masks) == 44);
static_assert(offsetof(PreviewPixelMap, reserved48) == 48);
static_assert(offsetof(PreviewPixelMap, reserved52) == 52);
#endif
