// A stand-in filter module for tests of the host program: it forwards every call to the real
// module and, as its environment asks, fails one allocation of the support library or answers
// one of the host's abort polls with true, so that the program meets the failure for real.
//   LENSFLARE_FAULT_TARGET      path of the real module
//   LENSFLARE_FAULT_ALLOCATION  k: the k-th allocation from the first call on fails
//   LENSFLARE_FAULT_ABORT       k: the k-th abort poll answers true
//   LENSFLARE_FAULT_REPORT      file that finish writes "allocations A polls P" to
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "support/plugin_testing.h"

namespace {

EntryPointProc target = nullptr;
HostAbortProc hostAbort = nullptr;
int32_t allocationBase = 0;
int32_t abortAt = 0;
int32_t polls = 0;

int32_t Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

bool LoadTarget()
{
    const char* path = std::getenv("LENSFLARE_FAULT_TARGET");
    void* library = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (library == nullptr)
        return false;
    target = reinterpret_cast<EntryPointProc>(dlsym(library, "ENTRYPOINT1"));
    allocationBase = PITestingAllocationCount();
    abortAt = Setting("LENSFLARE_FAULT_ABORT");
    PITestingFailAllocation(Setting("LENSFLARE_FAULT_ALLOCATION"));
    return target != nullptr;
}

uint8_t CountingAbort() // [host-thread]
{
    if (++polls == abortAt)
        return 1;
    return hostAbort != nullptr ? hostAbort() : 0;
}

void Report()
{
    const char* path = std::getenv("LENSFLARE_FAULT_REPORT");
    if (path == nullptr)
        return;
    if (FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "allocations %d polls %d\n",
                     int(PITestingAllocationCount() - allocationBase), int(polls));
        std::fclose(file);
    }
}

} // namespace

LENSFLARE_EXPORT void ENTRYPOINT1(int16_t selector, void* record, intptr_t* dataSlot,
                                  int16_t* result)
{
    if (target == nullptr && !LoadTarget()) {
        *result = kResultBadParameters;
        return;
    }
    if (selector == kSelectorAbout) {
        target(selector, record, dataSlot, result);
        return;
    }
    auto* block = static_cast<HostFilterBlock*>(record);
    hostAbort = block->abortProc;
    block->abortProc = CountingAbort;
    target(selector, record, dataSlot, result);
    block->abortProc = hostAbort;
    if (selector == kSelectorFinish)
        Report();
}
