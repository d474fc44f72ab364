// Decoding and checking a property list: a header, then properties of vendor, key, number,
// length and data padded to 4 bytes, all little-endian.
#include "app/win/pipl_registration.h"

#include <cstring>
#include <windows.h>

namespace {

// The first two bytes of the list must hold this value, or parsing stops before the count is
// trusted.
constexpr uint16_t kFormatMarker = 1;
// Marker in bytes 0 and 1, property count in bytes 6 to 9; the four bytes between are not read.
constexpr size_t kHeaderSize = 10;
// Four 32-bit fields: vendor at offset 0, key at 4, number at 8 and length at 12. The number is
// skipped.
constexpr size_t kPropertyHeaderSize = 16;

// Builds the value byte by byte, so the address needs no alignment: 34 12 gives 0x1234. The caller
// must have checked that the bytes exist.
uint16_t ReadU16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

// The casts come before the shifts because a byte promoted to int could reach the sign bit when
// shifted by 24.
uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The first byte counts the characters after it. It may be smaller than length - 1, since padding
// can follow, but not larger: with length 4 the count may be at most 3. Length 0 is rejected
// first, which also keeps length - 1 from wrapping.
bool ReadLengthPrefixed(const uint8_t* data, uint32_t length, std::string& text)
{
    if (length < 1 || data[0] > length - 1)
        return false;
    text.assign(reinterpret_cast<const char*>(data + 1), data[0]);
    return true;
}

// The terminator has to lie within the property's own length, so the search cannot run on into the
// next property.
bool ReadZeroTerminated(const uint8_t* data, uint32_t length, std::string& text)
{
    const void* end = std::memchr(data, 0, length);
    if (end == nullptr)
        return false;
    text.assign(reinterpret_cast<const char*>(data), static_cast<const uint8_t*>(end) - data);
    return true;
}

// Always returns false, so a parsing step can set the message and fail in one statement.
bool Damaged(std::string& error, const std::string& what)
{
    error = "the property list is damaged (" + what + ")";
    return false;
}

} // namespace

std::string QuotedCode(uint32_t code)
{
    std::string text = "'";
    // Takes the highest byte first, so 0x41420043 becomes 'AB?C'.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(code >> shift);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text + "'";
}

bool ParsePropertyList(const uint8_t* data, size_t size, PiplRegistration& registration,
                       std::string& error)
{
    // Clears what an earlier parse left. After a failure the registration may be partly filled, so
    // only a true result makes it usable.
    registration = PiplRegistration{};
    if (size < kHeaderSize)
        return Damaged(error, "shorter than its header");
    if (ReadU16(data) != kFormatMarker) {
        error = "the property list has an unknown format (" + std::to_string(ReadU16(data)) + ")";
        return false;
    }
    const uint32_t count = ReadU32(data + 6);
    bool haveName = false, haveCategory = false, haveEntry = false;
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        // The position never passes size, because each advance below is checked against the room
        // left; the subtraction therefore cannot wrap.
        if (size - at < kPropertyHeaderSize)
            return Damaged(error, "property " + std::to_string(i) + " runs past the end");
        const uint32_t vendor = ReadU32(data + at);
        const uint32_t key = ReadU32(data + at + 4);
        const uint32_t length = ReadU32(data + at + 12);
        const uint8_t* value = data + at + kPropertyHeaderSize;
        const size_t room = size - at - kPropertyHeaderSize;
        const size_t padded = (size_t(length) + 3) & ~size_t(3);
        // Both tests are needed. Where size_t has 32 bits, a length of 0xFFFFFFFF would round up
        // to 0 and pass the second test alone. The second also demands the padding after the last
        // property: length 5 takes 8 bytes.
        if (length > room || padded > room)
            return Damaged(error, "property " + QuotedCode(key) + " runs past the end");
        // Advancing before the vendor and key are examined lets skipped properties simply continue
        // with the next one.
        at += kPropertyHeaderSize + padded;

        // Properties of other vendors are theirs to read.
        if (vendor != kOurVendor)
            continue;
        const std::string bad = "property " + QuotedCode(key) + " is malformed";
        switch (key) {
        case FourCC("kind"):
            if (length < 4)
                return Damaged(error, bad);
            registration.kind = ReadU32(value);
            break;
        case FourCC("host"):
            if (length < 4)
                return Damaged(error, bad);
            registration.requiredHost = ReadU32(value);
            break;
        case FourCC("mode"):
            if (length < 2)
                return Damaged(error, bad);
            registration.modes = uint16_t(value[0] << 8 | value[1]); // high byte first
            break;
        case FourCC("vers"):
            if (length < 4)
                return Damaged(error, bad);
            registration.interfaceVersion = ReadU32(value);
            break;
        case FourCC("name"):
            if (!ReadLengthPrefixed(value, length, registration.menuName))
                return Damaged(error, bad);
            haveName = true;
            break;
        case FourCC("catg"):
            if (!ReadLengthPrefixed(value, length, registration.category))
                return Damaged(error, bad);
            haveCategory = true;
            break;
        case FourCC("wx86"):
            if (!ReadZeroTerminated(value, length, registration.entryPoint))
                return Damaged(error, bad);
            // An empty entry point counts as absent, whereas the menu name and category only have
            // to be present. If a key occurs twice, the later property replaces the earlier one.
            haveEntry = !registration.entryPoint.empty();
            break;
        default:
            break;
        }
    }
    // A kind of 0 serves as the mark for a missing kind, so no separate flag is kept for it.
    if (registration.kind == 0)
        error = "the property list does not say what kind of module this is";
    else if (!haveName)
        error = "the property list names no menu entry";
    else if (!haveCategory)
        error = "the property list names no menu category";
    else if (!haveEntry)
        error = "the property list names no entry point for 32-bit x86 Windows";
    else
        return true;
    return false;
}

// Mode 0 is the highest bit, so mode 3 tests bit 12, the mask 0x1000. The range check comes first
// to keep the shift count between 0 and 15.
bool SupportsMode(const PiplRegistration& registration, int mode)
{
    return mode >= 0 && mode < 16 && (registration.modes >> (15 - mode) & 1) != 0;
}

// The first failed test supplies the message, so the kind is judged before the host and the host
// before the modes.
bool CheckRegistration(const PiplRegistration& registration, std::string& error)
{
    if (registration.kind != kFilterKind)
        error = "not a filter module (its kind is " + QuotedCode(registration.kind) + ", not " +
                QuotedCode(kFilterKind) + ")";
    else if (registration.requiredHost != 0 && registration.requiredHost != kOurVendor)
        error =
            "the module is made for another host (" + QuotedCode(registration.requiredHost) + ")";
    else if (!SupportsMode(registration, kRGBMode))
        error = "the module does not work on RGB images";
    else
        return true;
    return false;
}

namespace {

BOOL CALLBACK TakeFirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR found)
{
    // Numbered resources keep their number; named ones would need a copy of the name.
    if (!IS_INTRESOURCE(name))
        return TRUE;
    *reinterpret_cast<LPCSTR*>(found) = name;
    // Stops the enumeration at the first numbered resource. EnumResourceNamesA then reports
    // failure, so its caller goes by whether a name was stored.
    return FALSE;
}

} // namespace

bool ReadRegistration(void* library, PiplRegistration& registration, std::string& error)
{
    const auto module = static_cast<HMODULE>(library);
    LPCSTR name = nullptr;
    // The name stays null when nothing suitable is found, and each step below passes a null on to
    // the single test at the end.
    EnumResourceNamesA(module, "PIPL", TakeFirstName, reinterpret_cast<LONG_PTR>(&name));
    HRSRC found = name != nullptr ? FindResourceA(module, name, "PIPL") : nullptr;
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        error = "no property list (resource type PIPL): not a module this host can register";
        return false;
    }
    // The data lies inside the loaded module, so the library must stay loaded during parsing. The
    // parsed strings are copies and outlive it.
    return ParsePropertyList(static_cast<const uint8_t*>(data), SizeofResource(module, found),
                             registration, error);
}
