// A small host for the module's contract tests: one HostFilterBlock around an RGB buffer,
// the host program's descriptor tables, and callbacks that count what the module asks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "abi/scripting.h"
#include "app/module_host/descriptor.h"
#include "host/flare_globals.h"

extern "C" void ENTRYPOINT1(int16_t selector, void* record, intptr_t* dataSlot, int16_t* result);

struct TestHost {
    HostFilterBlock block{};
    HostPlatformData platform{};
    HostScriptingRecord scripting{};
    intptr_t dataSlot = 0;
    std::shared_ptr<Descriptor> descriptor;
    std::vector<uint8_t> pixels;

    static int abortPolls, progressCalls;
    static bool abortAnswer;

    TestHost(int16_t width, int16_t height, int16_t planes = 3);
    ~TestHost();

    int16_t Call(int16_t selector);
    FlareGlobals* Globals() const
    {
        return reinterpret_cast<FlareGlobals*>(dataSlot);
    }
    FlareParameters* Parameters() const
    {
        return ParametersOf(block.parameters);
    }
    // A descriptor for prepare; dialogRequest 1 asks for the dialog.
    Descriptor& Record(uint16_t dialogRequest = 0);
    // Points the output buffer at the pixels, as a host does before continue.
    void DeliverOutput();
    // Prepare, start, continue while areas are requested, finish; the first non-zero result.
    int16_t RunWithoutDialog();
};

DescriptorEntry IntegerEntry(const char (&key)[5], int32_t value);
DescriptorEntry EnumEntry(const char (&key)[5], const char (&value)[5]);
