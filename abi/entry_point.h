// The module's one export, its selectors and its result codes. ENTRYPOINT1 and every callback
// in the host records use the C calling convention (cdecl on 32-bit Windows: arguments pushed
// right to left, the caller pops them).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define LENSFLARE_EXPORT extern "C" __declspec(dllexport)
#else
#define LENSFLARE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// ENTRYPOINT1(selector, record, data slot, result): the record is a HostFilterBlock for
// selectors 1 to 5 and a HostAboutRecord for 0; the slot is the module's, pointer-sized.
using EntryPointProc = void (*)(int16_t selector, void* record, intptr_t* dataSlot,
                                int16_t* result);

constexpr int16_t kSelectorAbout = 0;
constexpr int16_t kSelectorParameters = 1;
constexpr int16_t kSelectorPrepare = 2;
constexpr int16_t kSelectorStart = 3;
constexpr int16_t kSelectorContinue = 4;
constexpr int16_t kSelectorFinish = 5;

constexpr int16_t kResultNoError = 0;
constexpr int16_t kResultCancelled = 1;
constexpr int16_t kResultOutOfMemory = -108;
constexpr int16_t kResultBadParameters = -30100;
constexpr int16_t kResultWrongMode = -30101;
constexpr int16_t kResultHostTooOld = -30900;
