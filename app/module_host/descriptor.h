// The host's scripting descriptors: ordered lists of keyed entries, and the reader and
// writer tables through which the module's support library reads and writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abi/scripting.h"

struct Descriptor;

struct DescriptorEntry {
    enum class Kind { Integer, Float, Enumerated, Object };
    uint32_t key = 0;
    Kind kind = Kind::Integer;
    int32_t integer = 0;
    double number = 0;
    uint32_t enumType = 0, enumValue = 0;
    uint32_t classCode = 0;
    std::shared_ptr<Descriptor> object;
};

struct Descriptor {
    std::vector<DescriptorEntry> entries;

    const DescriptorEntry* Find(uint32_t key) const;
    // Replaces the entry with this key in place, or appends it.
    void Set(DescriptorEntry entry);
};

DescriptorEntry PointEntry(uint32_t key, double x, double y);
// The point's coordinates when the entry is a 'Pnt ' object with 'Hrzn' and 'Vrtc'.
bool PointOf(const DescriptorEntry& entry, double* x, double* y);

// Error codes of the host's descriptor interface.
constexpr int16_t kDescriptorWrongType = -1715;
constexpr int16_t kDescriptorNoEntry = -1728;

HostDescriptorReader* DescriptorReaderTable();
HostDescriptorWriter* DescriptorWriterTable();

// What the module wrote through the writer table comes back through the scripting record's
// descriptor field as an opaque pointer; this turns it into the descriptor it stands for.
std::shared_ptr<Descriptor> TakeWrittenDescriptor(void* written);

std::string FourCCText(uint32_t code);
bool ParseFourCC(const std::string& text, uint32_t* code);
