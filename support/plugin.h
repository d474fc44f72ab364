// The support library PLUGIN: memory, thread pool, distance and fixed-point arithmetic,
// random numbers, rectangles, preview geometry and descriptor utilities shared by the module
// and the host. Plain C functions so that the module imports them by name.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(_WIN32)
#if defined(PLUGIN_BUILDING)
#define PLUGIN_API extern "C" __declspec(dllexport)
#else
#define PLUGIN_API extern "C" __declspec(dllimport)
#endif
#else
#define PLUGIN_API extern "C" __attribute__((visibility("default")))
#endif

struct HostRect;
struct HostScriptingRecord;
struct HostDescriptorWriter;

using Ptr = void*;
using Handle = void**;

// ---- Memory -------------------------------------------------------------------------------
// [thread-safe] Blocks come from the C heap; NewHandle's master pointer and block are freed
// together by DisposeHandle, which only the host calls.
PLUGIN_API Ptr NewPtr(int32_t size);
PLUGIN_API Ptr NewPtrClear(int32_t size);
PLUGIN_API void DisposePtr(Ptr block);
PLUGIN_API Handle NewHandle(int32_t size);
PLUGIN_API void DisposeHandle(Handle handle);

// ---- Thread pool --------------------------------------------------------------------------
// Persistent workers; thread index 0 is always the thread that calls PIThreadsDoAll, so
// whatever thread 0 does (asking the host to abort) stays on the host's thread.
struct PIThreadPool;
using PIThreadsProc = void (*)(void* block, int16_t threadIndex);

PLUGIN_API PIThreadPool* PIThreadsInit(int32_t blockSize); // [host-thread]
PLUGIN_API int32_t PIThreadsGetNumThreads();               // [thread-safe]
PLUGIN_API void* PIThreadsGetParamsPtr(PIThreadPool* pool, int32_t index);
// Runs proc(block i, i) once for every block, each on whichever pool thread is free first,
// and returns when all have finished.
PLUGIN_API void PIThreadsDoAll(int32_t flags, PIThreadPool* pool, PIThreadsProc proc);
PLUGIN_API void PIThreadsEndThreads(PIThreadPool* pool); // null allowed

// ---- Distance -----------------------------------------------------------------------------
// Rationale: the length is the exactly rounded Euclidean norm, computed with the IEEE square
// root (correctly rounded on every target), so no libm and no platform detail reaches a pixel.
// It is 32 bits wide: quarter-pixel offsets across wide images pass 32,767, and a wrapped
// 16-bit length would index before the profile arrays.
constexpr int32_t kHypotTableSize = 516;

PLUGIN_API void InitHypotTable(void* table);

// [thread-safe] Length of (dx, dy), rounded to the nearest integer (there are no ties).
inline int32_t Hypot(const void* table, int32_t dx, int32_t dy)
{
    (void)table; // kept for the interface: the exact root needs no table
    const double squared = double(dx) * dx + double(dy) * dy;
    return int32_t(std::sqrt(squared) + 0.5);
}

// ---- Fixed-point trigonometry ---------------------------------------------------------------
// Angles are 16.16 radians, results 2.30 values; identical on every target (no libm).
PLUGIN_API int32_t FracSin(int32_t angle);
PLUGIN_API int32_t FracCos(int32_t angle);
PLUGIN_API int32_t FracMul(int32_t a, int32_t b); // a × b / 2^30, rounded to nearest

// ---- Random numbers -----------------------------------------------------------------------
// [thread-safe] 16 random bits (0 … 65535) fixed by the key (x, y): evenly spread over every
// key and bit, and the same at every call, so what is drawn with them repeats exactly.
PLUGIN_API int32_t RandomAt(int32_t x, int32_t y);

// ---- Rectangles (top, left, bottom, right in the record; arguments left, top, right, bottom)
PLUGIN_API void PISetRect(HostRect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom);
PLUGIN_API uint8_t EmptyRect(const HostRect* rect);

// ---- Preview ------------------------------------------------------------------------------
PLUGIN_API uint8_t CheckProxiesSupported(void* displayCallback);
// Writes into outRect the preview area of filterRect that fits item `itemId` of dialog
// template `dialogId`, and into outScale its 16.16 reduction.
PLUGIN_API void NewCalcProxyRect(void* instance, int16_t dialogId, void* ownerWindow,
                                 int16_t itemId, const HostRect* filterRect, HostRect* outRect,
                                 int32_t* outScale);

// ---- Descriptors --------------------------------------------------------------------------
// The callbacks receive an open reader or writer token; the library opens it before and
// closes it after, and the close's error, if any, joins *error.
using DescriptorCallback = uint8_t (*)(void* globals, HostScriptingRecord* scripting, void** token,
                                       int16_t* error);

PLUGIN_API void UtilReadDescriptors(void* globals, HostScriptingRecord* scripting,
                                    void* hostServices, DescriptorCallback callback,
                                    int16_t* error);
PLUGIN_API void UtilWriteDescriptors(void* globals, HostScriptingRecord* scripting,
                                     void* hostServices, DescriptorCallback callback,
                                     int16_t* error);
PLUGIN_API uint8_t UtilReadPointDescriptor(HostScriptingRecord* scripting, void* hostServices,
                                           void** token, double* x, double* y, int16_t* error);
PLUGIN_API void UtilWritePointDescriptor(HostScriptingRecord* scripting,
                                         HostDescriptorWriter* writer, void** token, uint32_t key,
                                         const double* x, const double* y, int16_t* error);
