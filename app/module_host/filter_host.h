// The host side of the calling contract: fills the host records from a pixel view, drives the
// module's selectors through ENTRYPOINT1 and delivers the areas and planes it requests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "abi/scripting.h"
#include "app/module_host/descriptor.h"
#include "app/module_host/interactive.h"
#include "app/module_host/module_loader.h"
#include "app/module_host/pixel_view.h"

struct FilterRequest {
    // Drawn into in place. The module draws on 8-bit samples: on a deeper view it draws on an
    // 8-bit copy, whose light is carried onto the view (deep_picture.h).
    PixelView view;
    std::optional<PixelArea> area;             // the filter rectangle; unset: the whole picture
    std::shared_ptr<Descriptor> descriptor;    // handed to prepare; null for none
    bool dialogRequest = false;                // the descriptor asks for the settings dialog
    InteractiveSession* interactive = nullptr; // non-null: run the interactive order
    HostAbortProc abort = nullptr;
    HostProgressProc progress = nullptr;
};

struct FilterOutcome {
    int16_t result = 0;
    std::string failure;                  // set when the host itself refused what the module asked
    std::shared_ptr<Descriptor> recorded; // what the module wrote at finish
};

// One module instance: its data slot and parameter handle live as long as this object, so
// several runs share them as they would in an editor session.
class FilterHost {
public:
    explicit FilterHost(EntryPointProc entry);
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    FilterOutcome Run(const FilterRequest& request);
    EntryPointProc Entry() const // for another instance of the same module
    {
        return entry_;
    }

private:
    FilterOutcome RunOnDeepPicture(const FilterRequest& request);
    int16_t Call(int16_t selector);
    void FillRecords(const FilterRequest& request);
    void Drive(const FilterRequest& request, FilterOutcome& outcome);
    bool Deliver(const PixelView& view, std::string& failure);

    EntryPointProc entry_;
    intptr_t dataSlot_ = 0;
    HostFilterBlock block_{};
    HostPlatformData platform_{};
    HostScriptingRecord scripting_{};
    std::vector<uint8_t> input_, scaledOutput_;
};

// The meaning of a result code, for messages.
std::string DescribeResult(int16_t result);
