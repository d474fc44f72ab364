// Descriptors and the reader and writer tables of the host, each entry behind the callback
// guard: a failure answers out of memory (or no entry, no key) and is reported by the run.
#include "app/module_host/descriptor.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "abi/entry_point.h"
#include "app/module_host/callback_guard.h"

namespace {

// A cursor over a descriptor the reader does not own. The index next names the entry that NextKey
// hands out on its following call, and current is the one the Get functions read: null before the
// first NextKey and again after the last entry. As current points into the entries vector, the
// descriptor must not change while a reader is open on it.
struct ReaderState {
    const Descriptor* descriptor;
    size_t next = 0;
    const DescriptorEntry* current = nullptr;
};

struct WriterState {
    std::shared_ptr<Descriptor> descriptor = std::make_shared<Descriptor>();
};

// Descriptors written by the module are referred to by raw pointers until the host (or an
// enclosing writer) takes them; this keeps them alive meanwhile.
std::mutex writtenMutex;
// Keyed by the descriptor's own address, the same value the module holds, so a pointer is looked
// up without being dereferenced. Entries leave through TakeWrittenDescriptor.
std::unordered_map<void*, std::shared_ptr<Descriptor>> written;

void* Publish(std::shared_ptr<Descriptor> descriptor)
{
    // The address must be read before the move below, which leaves the shared pointer empty.
    void* key = descriptor.get();
    std::lock_guard<std::mutex> lock(writtenMutex);
    written[key] = std::move(descriptor);
    return key;
}

// Null both when no entry is current and when the current one has another kind, so the Get
// functions answer kDescriptorWrongType for either and leave their outputs untouched.
const DescriptorEntry* Current(void* token, DescriptorEntry::Kind kind)
{
    const DescriptorEntry* entry = static_cast<ReaderState*>(token)->current;
    return entry != nullptr && entry->kind == kind ? entry : nullptr;
}

void* OpenReader(void* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    return new ReaderState{static_cast<const Descriptor*>(descriptor)};
}

int16_t CloseReader(void* token)
{
    delete static_cast<ReaderState*>(token);
    return 0;
}

// Steps to the next entry and makes it current for the Get functions. With two entries, the first
// two calls return true and leave next at 1 and 2; the third clears current and returns false. The
// key pointer is required, while type and flags may be null.
uint8_t NextKey(void* token, uint32_t* key, uint32_t* type, int32_t* flags)
{
    auto* state = static_cast<ReaderState*>(token);
    if (state->next >= state->descriptor->entries.size()) {
        state->current = nullptr;
        return false;
    }
    state->current = &state->descriptor->entries[state->next++];
    *key = state->current->key;
    // The type is the ordinal of Kind, 0 for Integer up to 3 for Object, so reordering that enum
    // changes what the module receives.
    if (type != nullptr)
        *type = uint32_t(state->current->kind);
    if (flags != nullptr)
        *flags = 0;
    return true;
}

int16_t GetInteger(void* token, int32_t* value)
{
    const DescriptorEntry* entry = Current(token, DescriptorEntry::Kind::Integer);
    if (entry == nullptr)
        return kDescriptorWrongType;
    *value = entry->integer;
    return 0;
}

// A value outside the range is clamped and still counts as success: with a range of 0 to 100, a
// stored 250 reads as 100. The minimum must not exceed the maximum, as std::clamp requires.
int16_t GetIntegerInRange(void* token, int32_t minimum, int32_t maximum, int32_t* value)
{
    const int16_t error = GetInteger(token, value);
    if (error == 0)
        *value = std::clamp(*value, minimum, maximum);
    return error;
}

int16_t GetFloat(void* token, double* value)
{
    const DescriptorEntry* entry = Current(token, DescriptorEntry::Kind::Float);
    if (entry == nullptr)
        return kDescriptorWrongType;
    *value = entry->number;
    return 0;
}

int16_t GetEnumerated(void* token, uint32_t* value)
{
    const DescriptorEntry* entry = Current(token, DescriptorEntry::Kind::Enumerated);
    if (entry == nullptr)
        return kDescriptorWrongType;
    *value = entry->enumValue;
    return 0;
}

// The nested descriptor is lent, not given: the entry keeps ownership, and the pointer can go to
// OpenReader while the outer descriptor lives.
int16_t GetObject(void* token, uint32_t* classCode, void** descriptor)
{
    const DescriptorEntry* entry = Current(token, DescriptorEntry::Kind::Object);
    if (entry == nullptr || entry->object == nullptr)
        return kDescriptorWrongType;
    *classCode = entry->classCode;
    *descriptor = entry->object.get();
    return 0;
}

void* OpenWriter()
{
    return new WriterState;
}

// Moves the finished descriptor into the written table and frees just the writer's state. The
// pointer handed back stays valid until TakeWrittenDescriptor claims it.
int16_t CloseWriter(void* token, void** descriptor)
{
    auto* state = static_cast<WriterState*>(token);
    *descriptor = Publish(std::move(state->descriptor));
    delete state;
    return 0;
}

// Unlike Descriptor::Set, this does not look for an existing key: a key put twice yields two
// entries, in writing order.
void Append(void* token, DescriptorEntry entry)
{
    static_cast<WriterState*>(token)->descriptor->entries.push_back(std::move(entry));
}

int16_t PutInteger(void* token, uint32_t key, int32_t value)
{
    // The kind is left at its default, Integer.
    DescriptorEntry entry;
    entry.key = key;
    entry.integer = value;
    Append(token, entry);
    return 0;
}

int16_t PutFloat(void* token, uint32_t key, const double* value)
{
    DescriptorEntry entry;
    entry.key = key;
    entry.kind = DescriptorEntry::Kind::Float;
    entry.number = *value;
    Append(token, entry);
    return 0;
}

int16_t PutEnumerated(void* token, uint32_t key, uint32_t type, uint32_t value)
{
    DescriptorEntry entry;
    entry.key = key;
    entry.kind = DescriptorEntry::Kind::Enumerated;
    entry.enumType = type;
    entry.enumValue = value;
    Append(token, entry);
    return 0;
}

// Claims the nested descriptor from the written table, so the new entry becomes its owner. It must
// come from a closed writer and can be nested once; a second attempt with the same pointer finds
// nothing and answers kDescriptorNoEntry.
int16_t PutObject(void* token, uint32_t key, uint32_t classCode, void* descriptor)
{
    std::shared_ptr<Descriptor> object = TakeWrittenDescriptor(descriptor);
    if (object == nullptr)
        return kDescriptorNoEntry;
    DescriptorEntry entry;
    entry.key = key;
    entry.kind = DescriptorEntry::Kind::Object;
    entry.classCode = classCode;
    entry.object = std::move(object);
    Append(token, entry);
    return 0;
}

} // namespace

// Returns the first entry with the key. The pointer is into the vector, so adding entries may
// invalidate it.
const DescriptorEntry* Descriptor::Find(uint32_t key) const
{
    for (const DescriptorEntry& entry : entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

void Descriptor::Set(DescriptorEntry entry)
{
    for (DescriptorEntry& existing : entries)
        if (existing.key == entry.key) {
            existing = std::move(entry);
            return;
        }
    entries.push_back(std::move(entry));
}

DescriptorEntry PointEntry(uint32_t key, double x, double y)
{
    auto point = std::make_shared<Descriptor>();
    DescriptorEntry coordinate;
    coordinate.kind = DescriptorEntry::Kind::Float;
    coordinate.key = kPointHorizontalKey;
    coordinate.number = x;
    point->entries.push_back(coordinate);
    // push_back stored a copy, so the same variable can be refilled for the second coordinate; its
    // kind stays Float.
    coordinate.key = kPointVerticalKey;
    coordinate.number = y;
    point->entries.push_back(coordinate);

    DescriptorEntry entry;
    entry.key = key;
    entry.kind = DescriptorEntry::Kind::Object;
    entry.classCode = kPointClass;
    entry.object = std::move(point);
    return entry;
}

// Both outputs are written only once both coordinates are found and are floats, so a false answer
// leaves them untouched.
bool PointOf(const DescriptorEntry& entry, double* x, double* y)
{
    if (entry.kind != DescriptorEntry::Kind::Object || entry.classCode != kPointClass ||
        entry.object == nullptr)
        return false;
    const DescriptorEntry* horizontal = entry.object->Find(kPointHorizontalKey);
    const DescriptorEntry* vertical = entry.object->Find(kPointVerticalKey);
    if (horizontal == nullptr || vertical == nullptr ||
        horizontal->kind != DescriptorEntry::Kind::Float ||
        vertical->kind != DescriptorEntry::Kind::Float)
        return false;
    *x = horizontal->number;
    *y = vertical->number;
    return true;
}

HostDescriptorReader* DescriptorReaderTable()
{
    // Built on the first call and shared by all later ones; initialising a local static is
    // thread-safe in C++. The second argument of each guard is the answer given when that callback
    // fails.
    static HostDescriptorReader table = [] {
        HostDescriptorReader t{};
        t.openReader = LENSFLARE_GUARDED(OpenReader, nullptr);
        t.closeReader = LENSFLARE_GUARDED(CloseReader, kResultOutOfMemory);
        t.nextKey = LENSFLARE_GUARDED(NextKey, 0); // no further key
        t.getInteger = LENSFLARE_GUARDED(GetInteger, kResultOutOfMemory);
        t.getFloat = LENSFLARE_GUARDED(GetFloat, kResultOutOfMemory);
        t.getEnumerated = LENSFLARE_GUARDED(GetEnumerated, kResultOutOfMemory);
        t.getObject = LENSFLARE_GUARDED(GetObject, kResultOutOfMemory);
        t.getIntegerInRange = LENSFLARE_GUARDED(GetIntegerInRange, kResultOutOfMemory);
        return t;
    }();
    return &table;
}

HostDescriptorWriter* DescriptorWriterTable()
{
    static HostDescriptorWriter table = [] {
        HostDescriptorWriter t{};
        t.openWriter = LENSFLARE_GUARDED(OpenWriter, nullptr);
        t.closeWriter = LENSFLARE_GUARDED(CloseWriter, kResultOutOfMemory);
        t.putInteger = LENSFLARE_GUARDED(PutInteger, kResultOutOfMemory);
        t.putFloat = LENSFLARE_GUARDED(PutFloat, kResultOutOfMemory);
        t.putEnumerated = LENSFLARE_GUARDED(PutEnumerated, kResultOutOfMemory);
        t.putObject = LENSFLARE_GUARDED(PutObject, kResultOutOfMemory);
        return t;
    }();
    return &table;
}

// Passes ownership to the caller and forgets the pointer, so a second call with it returns null. A
// pointer that no writer published, such as a descriptor the host supplied itself, also gives
// null.
std::shared_ptr<Descriptor> TakeWrittenDescriptor(void* descriptor)
{
    std::lock_guard<std::mutex> lock(writtenMutex);
    auto found = written.find(descriptor);
    if (found == written.end())
        return nullptr;
    // Moved out before the erase, which destroys the map's own element.
    std::shared_ptr<Descriptor> taken = std::move(found->second);
    written.erase(found);
    return taken;
}

// The highest byte comes first: 0x506E7420 becomes "Pnt ".
std::string FourCCText(uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// The inverse of FourCCText for printable ASCII; trailing spaces count towards the four
// characters. The output is written only on success.
bool ParseFourCC(const std::string& text, uint32_t* code)
{
    if (text.size() != 4)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise compare as
        // negative.
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
            return false;
        // For "Pnt " the value grows from 0x50 through 0x506E and 0x506E74 to 0x506E7420.
        value = value << 8 | uint8_t(c);
    }
    *code = value;
    return true;
}
