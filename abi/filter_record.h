// The filter record the host hands the module with selectors 1 to 5, the about record of
// selector 0, and the callbacks reached through them, byte for byte as the 32-bit host lays
// them out. On a 64-bit build the fields keep their order with native pointer width.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostScriptingRecord;
struct PreviewPixelMap;

constexpr int16_t kImageModeRGB = 3;
constexpr int32_t kFixedOne = 0x10000; // 1.0 in 16.16

struct HostRect {
    int16_t top, left, bottom, right;
};

using HostAbortProc = uint8_t (*)(); // non-zero: stop
using HostProgressProc = void (*)(int32_t done, int32_t total);

struct HostDisplayRect {
    int32_t top, left, bottom, right;
};
using HostDisplayProc = int16_t (*)(const PreviewPixelMap* map, const HostDisplayRect* source,
                                    int32_t destTop, int32_t destLeft, void* deviceContext);

struct HostPlatformData {
    void* ownerWindow; // HWND on Windows
};

struct HostAboutRecord {
    HostPlatformData* platformData;
};

struct HostFilterBlock {
    uint32_t reserved00;
    HostAbortProc abortProc;       // 0x04
    HostProgressProc progressProc; // 0x08
    void** parameters;             // 0x0C: handle of FlareParameters
    uint8_t reserved10[4];
    int16_t planes;      // 0x14
    HostRect filterRect; // 0x16
    uint8_t reserved1E[22];
    HostRect inRect;     // 0x34
    int16_t inLoPlane;   // 0x3C
    int16_t inHiPlane;   // 0x3E
    HostRect outRect;    // 0x40
    int16_t outLoPlane;  // 0x48
    int16_t outHiPlane;  // 0x4A
    uint8_t* inData;     // 0x4C
    int32_t inRowBytes;  // 0x50
    uint8_t* outData;    // 0x54
    int32_t outRowBytes; // 0x58
    uint8_t isFloating;  // 0x5C: separate mask
    uint8_t haveMask;    // 0x5D
    uint8_t reserved5E[2];
    HostRect maskRect;    // 0x60
    uint8_t* maskData;    // 0x68
    int32_t maskRowBytes; // 0x6C
    uint8_t reserved70[16];
    int16_t imageMode; // 0x80
    uint8_t reserved82[58];
    HostPlatformData* platformData; // 0xBC
    uint8_t reservedC0[12];
    HostDisplayProc displayPixels;  // 0xCC
    HostScriptingRecord* scripting; // 0xD0
    uint8_t reservedD4[26];
    int16_t bufferRequest[3]; // 0xEE, 0xF0, 0xF2
    int8_t hostCapability;    // 0xF4
    uint8_t reservedF5[3];
    int32_t inputRate; // 0xF8: 16.16
    int32_t maskRate;  // 0xFC: 16.16
    uint8_t reserved100[4];
    int16_t colourPlanes;   // 0x104
    int16_t extraPlanes[3]; // 0x106, 0x108, 0x10A
    uint8_t reserved10C[32];
    int32_t inColumnBytes;  // 0x12C
    int32_t inPlaneBytes;   // 0x130
    int32_t outColumnBytes; // 0x134
    uint8_t reserved138[44];
    void* hostServices; // 0x164
};

// The 32-bit layout is the contract; a 64-bit host declares the same fields in order.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostRect) == 8);
static_assert(sizeof(HostDisplayRect) == 16);
static_assert(sizeof(HostPlatformData) == 4);
static_assert(sizeof(HostAboutRecord) == 4);

static_assert(offsetof(HostFilterBlock, abortProc) == 0x04);
static_assert(offsetof(HostFilterBlock, progressProc) == 0x08);
static_assert(offsetof(HostFilterBlock, parameters) == 0x0C);
static_assert(offsetof(HostFilterBlock, planes) == 0x14);
static_assert(offsetof(HostFilterBlock, filterRect) == 0x16);
static_assert(offsetof(HostFilterBlock, inRect) == 0x34);
static_assert(offsetof(HostFilterBlock, inLoPlane) == 0x3C);
static_assert(offsetof(HostFilterBlock, inHiPlane) == 0x3E);
static_assert(offsetof(HostFilterBlock, outRect) == 0x40);
static_assert(offsetof(HostFilterBlock, outLoPlane) == 0x48);
static_assert(offsetof(HostFilterBlock, outHiPlane) == 0x4A);
static_assert(offsetof(HostFilterBlock, inData) == 0x4C);
static_assert(offsetof(HostFilterBlock, inRowBytes) == 0x50);
static_assert(offsetof(HostFilterBlock, outData) == 0x54);
static_assert(offsetof(HostFilterBlock, outRowBytes) == 0x58);
static_assert(offsetof(HostFilterBlock, isFloating) == 0x5C);
static_assert(offsetof(HostFilterBlock, haveMask) == 0x5D);
static_assert(offsetof(HostFilterBlock, maskRect) == 0x60);
static_assert(offsetof(HostFilterBlock, maskData) == 0x68);
static_assert(offsetof(HostFilterBlock, maskRowBytes) == 0x6C);
static_assert(offsetof(HostFilterBlock, imageMode) == 0x80);
static_assert(offsetof(HostFilterBlock, platformData) == 0xBC);
static_assert(offsetof(HostFilterBlock, displayPixels) == 0xCC);
static_assert(offsetof(HostFilterBlock, scripting) == 0xD0);
static_assert(offsetof(HostFilterBlock, bufferRequest) == 0xEE);
static_assert(offsetof(HostFilterBlock, hostCapability) == 0xF4);
static_assert(offsetof(HostFilterBlock, inputRate) == 0xF8);
static_assert(offsetof(HostFilterBlock, maskRate) == 0xFC);
static_assert(offsetof(HostFilterBlock, colourPlanes) == 0x104);
static_assert(offsetof(HostFilterBlock, extraPlanes) == 0x106);
static_assert(offsetof(HostFilterBlock, inColumnBytes) == 0x12C);
static_assert(offsetof(HostFilterBlock, inPlaneBytes) == 0x130);
static_assert(offsetof(HostFilterBlock, outColumnBytes) == 0x134);
static_assert(offsetof(HostFilterBlock, hostServices) == 0x164);
static_assert(sizeof(HostFilterBlock) == 0x168);
#endif
