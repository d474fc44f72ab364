// The scripting record reached from the filter record, and the host's descriptor reader and
// writer tables that the support library calls, byte for byte as on the 32-bit host.
//   descriptor pointer: scripting record +0x08 (the recorded descriptor in, the new one out)
//   reader callbacks beyond the filter contract: +0x00 open, +0x04 close, +0x14 float, +0x34 object
//   writer callbacks beyond it: +0x00 open, +0x04 close, +0x10 float, +0x34 object
//   a point: an object of class 'Pnt ' holding the floats 'Hrzn' and 'Vrtc'
// Tokens are the host's; the support library opens and closes them around the module's callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "four_cc.h"

constexpr uint32_t kPointClass = FourCC("Pnt ");
constexpr uint32_t kPointHorizontalKey = FourCC("Hrzn");
constexpr uint32_t kPointVerticalKey = FourCC("Vrtc");

struct HostDescriptorReader {
    void* (*openReader)(void* descriptor); // 0x00 → token, null on failure
    int16_t (*closeReader)(void* token);   // 0x04 → error
    void* reserved08;
    uint8_t (*nextKey)(void* token, uint32_t* key, uint32_t* type, int32_t* flags); // 0x0C
    int16_t (*getInteger)(void* token, int32_t* value);                             // 0x10
    int16_t (*getFloat)(void* token, double* value);                                // 0x14
    void* reserved18[4];
    int16_t (*getEnumerated)(void* token, uint32_t* value); // 0x28
    void* reserved2C[2];
    int16_t (*getObject)(void* token, uint32_t* classCode, void** descriptor); // 0x34
    void* reserved38[2];
    int16_t (*getIntegerInRange)(void* token, int32_t minimum, int32_t maximum,
                                 int32_t* value); // 0x40
};

struct HostDescriptorWriter {
    void* (*openWriter)();                                  // 0x00 → token
    int16_t (*closeWriter)(void* token, void** descriptor); // 0x04 → error
    void* reserved08;
    int16_t (*putInteger)(void* token, uint32_t key, int32_t value);     // 0x0C
    int16_t (*putFloat)(void* token, uint32_t key, const double* value); // 0x10
    void* reserved14[4];
    int16_t (*putEnumerated)(void* token, uint32_t key, uint32_t type, uint32_t value); // 0x24
    void* reserved28[3];
    int16_t (*putObject)(void* token, uint32_t key, uint32_t classCode, void* descriptor); // 0x34
};

struct HostScriptingRecord {
    uint16_t reserved00;
    uint16_t dialogRequest;   // 0x02: 1 asks for the settings dialog
    uint16_t recordingOption; // 0x04
    uint16_t reserved06;
    void* descriptor;             // 0x08
    HostDescriptorWriter* writer; // 0x0C
    HostDescriptorReader* reader; // 0x10
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostScriptingRecord, dialogRequest) == 0x02);
static_assert(offsetof(HostScriptingRecord, recordingOption) == 0x04);
static_assert(offsetof(HostScriptingRecord, descriptor) == 0x08);
static_assert(offsetof(HostScriptingRecord, writer) == 0x0C);
static_assert(offsetof(HostScriptingRecord, reader) == 0x10);
static_assert(sizeof(HostScriptingRecord) == 0x14);

static_assert(offsetof(HostDescriptorReader, openReader) == 0x00);
static_assert(offsetof(HostDescriptorReader, closeReader) == 0x04);
static_assert(offsetof(HostDescriptorReader, nextKey) == 0x0C);
static_assert(offsetof(HostDescriptorReader, getInteger) == 0x10);
static_assert(offsetof(HostDescriptorReader, getFloat) == 0x14);
static_assert(offsetof(HostDescriptorReader, getEnumerated) == 0x28);
static_assert(offsetof(HostDescriptorReader, getObject) == 0x34);
static_assert(offsetof(HostDescriptorReader, getIntegerInRange) == 0x40);
static_assert(sizeof(HostDescriptorReader) == 0x44);

static_assert(offsetof(HostDescriptorWriter, openWriter) == 0x00);
static_assert(offsetof(HostDescriptorWriter, closeWriter) == 0x04);
static_assert(offsetof(HostDescriptorWriter, putInteger) == 0x0C);
static_assert(offsetof(HostDescriptorWriter, putFloat) == 0x10);
static_assert(offsetof(HostDescriptorWriter, putEnumerated) == 0x24);
static_assert(offsetof(HostDescriptorWriter, putObject) == 0x34);
static_assert(sizeof(HostDescriptorWriter) == 0x38);
#endif
