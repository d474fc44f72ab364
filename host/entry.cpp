// ENTRYPOINT1: creates FlareGlobals on the first call and dispatches the host's selectors.
#include <cstring>
#include <new>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "engine/engine.h"
#include "flare_globals.h"
#include "platform.h"
#include "selectors.h"

void InitFlareGlobals(FlareGlobals* globals)
{
    InitRenderState(globals);
    ConnectHostCallbacks(globals);
    globals->dialogPending = 0;
}

void RunAbout(FlareGlobals* globals)
{
    ShowAboutBox(static_cast<HostAboutRecord*>(globals->hostBlock));
}

namespace {

void Dispatch(int16_t selector, FlareGlobals* globals)
{
    switch (selector) {
    case kSelectorAbout:
        RunAbout(globals);
        break;
    case kSelectorParameters:
        SetUpParameters(globals);
        break;
    case kSelectorPrepare:
        PrepareFilter(globals);
        break;
    case kSelectorStart:
        StartFilter(globals);
        break;
    case kSelectorContinue:
        ContinueFilter(globals);
        break;
    case kSelectorFinish:
        FinishFilter(globals);
        break;
    default:
        globals->result = kResultBadParameters;
    }
}

} // namespace

// [host-thread] The data slot holds the FlareGlobals pointer (pointer-sized on 64-bit hosts).
// Rationale: nothing may unwind into the host, so any escaping exception becomes a result.
LENSFLARE_EXPORT void ENTRYPOINT1(int16_t selector, void* record, intptr_t* dataSlot,
                                  int16_t* result)
{
    if (*dataSlot == 0) {
        auto* fresh = static_cast<FlareGlobals*>(NewPtr(sizeof(FlareGlobals)));
        if (fresh == nullptr) {
            *result = kResultOutOfMemory;
            return;
        }
        std::memset(fresh, 0, sizeof(FlareGlobals));
        InitFlareGlobals(fresh);
        *dataSlot = reinterpret_cast<intptr_t>(fresh);
    }
    auto* globals = reinterpret_cast<FlareGlobals*>(*dataSlot);
    globals->hostBlock = record;
    globals->result = kResultNoError;
    try {
        Dispatch(selector, globals);
    } catch (const std::bad_alloc&) {
        globals->result = kResultOutOfMemory;
    } catch (...) {
        globals->result = kResultBadParameters;
    }
    *result = globals->result;
}
