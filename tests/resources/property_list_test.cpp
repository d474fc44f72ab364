// The property list of the built module, read through the resource interface and decoded
// field by field. Expected values are the registration tables of the module, written out.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "built_programs.h"

namespace {

// A four-character code as the number it stands for: first character in the high byte.
uint32_t Code(const char* text)
{
    // Each character goes through uint8_t first, so one above 0x7F cannot spread its sign into the
    // higher bytes. Code("kind") gives 0x6B696E64.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// A forward cursor over bytes that it borrows and does not own. Every read goes through Take, the
// one place that moves at_, and it moves only when the bytes fit, so at_ never exceeds size_.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Offset() const
    {
        return at_;
    }
    bool Has(size_t count) const
    {
        // Comparing with the remainder, not with at_ + count, means a huge count from a damaged
        // length field cannot wrap around. The subtraction cannot wrap because at_ stays within
        // size_.
        return size_ - at_ >= count;
    }
    const uint8_t* Take(size_t count)
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that has a result. A request that does not fit is recorded as a failure and
        // leaves the offset where it was.
        EXPECT_TRUE(Has(count)) << "read past the end at offset " << at_;
        const uint8_t* taken = data_ + at_;
        at_ += Has(count) ? count : 0;
        return taken;
    }
    uint8_t U8()
    {
        return Take(1)[0];
    }
    uint16_t U16()
    {
        const uint8_t* p = Take(2);
        // Low byte first: the bytes 01 00 give 1.
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t U32()
    {
        const uint8_t* p = Take(4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    double F64()
    {
        double value;
        // Copied rather than cast, because doubles need not be aligned here: the bounds of a
        // parameter record start at byte 44, which is not a multiple of 8. The eight bytes are
        // taken in the machine's own order.
        std::memcpy(&value, Take(8), 8);
        return value;
    }
    std::vector<uint8_t> Bytes(size_t count)
    {
        const uint8_t* p = Take(count);
        return std::vector<uint8_t>(p, p + count);
    }
    // A zero-filled field of the given width that starts with a zero-terminated string.
    std::string ZeroFilledName(size_t width)
    {
        const std::vector<uint8_t> field = Bytes(width);
        // strnlen stops at the field's width, so a name that fills the field without a terminator
        // is not read beyond it.
        const std::string name(reinterpret_cast<const char*>(field.data()),
                               strnlen(reinterpret_cast<const char*>(field.data()), width));
        // Checks the padding as well as the name: "Center X" in a 32-byte field must be followed
        // by 24 zeros.
        for (size_t i = name.size(); i < width; ++i)
            EXPECT_EQ(field[i], 0) << "byte " << i << " of the field named " << name;
        return name;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Loads the built module for each test and leaves its raw property list in data_ and size_. The
// bytes belong to the loaded module, so data_ may be used only until TearDown frees it.
class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = FindBuiltFile("LensFlare.dll");
        ASSERT_FALSE(path.empty()) << "LensFlare.dll is not on the search path";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr);
        // Type, number and language are all given, so the list has to be stored under exactly this
        // combination. The language works out to 0x0409, which is 1033.
        HRSRC found = FindResourceExA(module_, "PIPL", MAKEINTRESOURCEA(16250),
                                      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        ASSERT_NE(found, nullptr) << "no PIPL 16250 in language 1033";
        size_ = SizeofResource(module_, found);
        // LockResource returns a pointer into the loaded module, not a copy, so there is nothing
        // to release apart from the module itself.
        data_ = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
        ASSERT_NE(data_, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the module may not have been
        // loaded.
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    HMODULE module_ = nullptr;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

struct PropertyHeader {
    uint32_t vendor, key, number, length;
};

PropertyHeader ReadPropertyHeader(Reader& in)
{
    // Separate statements fix the order of the reads. Each one advances the reader by 4 bytes, 16
    // in all.
    PropertyHeader header;
    header.vendor = in.U32();
    header.key = in.U32();
    header.number = in.U32();
    header.length = in.U32();
    return header;
}

// The property table: key, property number and data length, in file order.
struct ExpectedProperty {
    const char* key;
    uint32_t number;
    uint32_t length;
};
// Order matters, since the test walks this table and the list in step. Keys may repeat: the four
// aPAR entries differ only in their number.
const ExpectedProperty kProperties[] = {
    {"kind", 0, 4},   {"name", 0, 12},  {"eMNA", 0, 20},  {"catg", 0, 8},   {"wx86", 0, 16},
    {"ePVR", 0, 4},   {"eSVR", 0, 4},   {"eVER", 0, 4},   {"vers", 0, 4},   {"prty", 0, 4},
    {"mode", 0, 4},   {"host", 0, 4},   {"fici", 0, 28},  {"hstm", 0, 20},  {"aFLT", 0, 68},
    {"aPAR", 0, 100}, {"aPAR", 1, 100}, {"aPAR", 2, 100}, {"aPAR", 3, 100},
};

TEST_F(PropertyListTest, HasTheSizeHeaderAndPropertyTableOfTheRegistration)
{
    // The total follows from the table: 10 bytes of list header, 19 property headers of 16 bytes
    // (304) and 604 bytes of data make 918.
    EXPECT_EQ(size_, 918u);
    Reader in(data_, size_);
    EXPECT_EQ(in.U16(), 1) << "format marker";
    EXPECT_EQ(in.U32(), 0u) << "list version";
    EXPECT_EQ(in.U32(), 19u) << "number of properties";

    for (const ExpectedProperty& expected : kProperties) {
        SCOPED_TRACE(std::string(expected.key) + " " + std::to_string(expected.number));
        // Ends the test at the first missing header, so that a short list does not produce a
        // failure for each field after it.
        ASSERT_TRUE(in.Has(16));
        const PropertyHeader header = ReadPropertyHeader(in);
        EXPECT_EQ(header.vendor, Code("7QXW"));
        EXPECT_EQ(header.key, Code(expected.key));
        EXPECT_EQ(header.number, expected.number);
        EXPECT_EQ(header.length, expected.length);
        EXPECT_EQ(header.length % 4, 0u) << "no property needs padding";
        // Skips the data and at the same time checks that the stated length lies within the list.
        // The next header follows directly, as the lengths here are multiples of 4.
        in.Take(header.length);
    }
    EXPECT_EQ(in.Offset(), size_t(918)) << "nothing follows the last property";
}

// Looks at the raw bytes, because the other tests compare U32 with Code and would not notice if
// both had the same mistake in byte order. The vendor 7QXW is stored low byte first as WXQ7.
TEST_F(PropertyListTest, StoresCodesWithTheirCharactersReversed)
{
    // Offset 10: the first property's vendor, then its key.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data_ + 10), 8), "WXQ7dnik");
}

// Reads the properties into a map from (key, number) to their data.
struct Property {
    uint32_t key, number;
    std::vector<uint8_t> data;
};

// Splits the list into properties, keeping file order and copying the data. It goes by the bytes
// that remain and not by the count in the header, which the table test checks.
std::vector<Property> ReadProperties(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    // The list header: a 2-byte marker, a 4-byte version and a 4-byte count.
    in.Take(10);
    std::vector<Property> properties;
    while (in.Has(16)) {
        const PropertyHeader header = ReadPropertyHeader(in);
        properties.push_back({header.key, header.number, in.Bytes(header.length)});
        // Moves to the next multiple of 4. A length of 5 skips 3 bytes; the outer remainder turns
        // the 4 that a length of 8 would give into 0.
        in.Take((4 - header.length % 4) % 4);
    }
    return properties;
}

// Finds the first property with this key and number. A missing one is recorded as a failure and
// yields an empty vector.
const std::vector<uint8_t>& DataOf(const std::vector<Property>& properties, const char* key,
                                   uint32_t number = 0)
{
    // Static because the function returns a reference, which must still be valid after the return.
    static const std::vector<uint8_t> none;
    for (const Property& property : properties)
        if (property.key == Code(key) && property.number == number)
            return property.data;
    ADD_FAILURE() << "no property " << key << " " << number;
    return none;
}

// A length byte, the characters, zeros up to the given size.
std::vector<uint8_t> LengthPrefixed(const std::string& text, size_t size)
{
    // The text must be shorter than size, as the length byte takes one place. "Render" in 8 bytes
    // is 6, six characters and one zero.
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = uint8_t(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

// The characters, then zeros up to the given size (at least one).
std::vector<uint8_t> ZeroTerminated(const std::string& text, size_t size)
{
    // "ENTRYPOINT1" in 16 bytes is 11 characters and 5 zeros.
    std::vector<uint8_t> bytes(size, 0);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

// Whole vectors are compared, so a wrong length or a non-zero padding byte fails just as a wrong
// value does.
TEST_F(PropertyListTest, SimplePropertiesHoldTheirValues)
{
    const std::vector<Property> properties = ReadProperties(data_, size_);
    using Bytes = std::vector<uint8_t>;
    // Length-prefixed names with their zero padding; the entry point zero-terminated.
    EXPECT_EQ(DataOf(properties, "name"), LengthPrefixed("Lens Flare", 12));
    EXPECT_EQ(DataOf(properties, "eMNA"), LengthPrefixed("KORVEL Lens Flare", 20));
    EXPECT_EQ(DataOf(properties, "catg"), LengthPrefixed("Render", 8));
    EXPECT_EQ(DataOf(properties, "wx86"), ZeroTerminated("ENTRYPOINT1", 16));
    // Codes appear in stored order, last character first: these bytes are the code 7QXF.
    EXPECT_EQ(DataOf(properties, "kind"), (Bytes{'F', 'X', 'Q', '7'}));
    EXPECT_EQ(DataOf(properties, "host"), (Bytes{'W', 'X', 'Q', '7'}));
    EXPECT_EQ(DataOf(properties, "ePVR"), (Bytes{0x02, 0x00, 0x03, 0x00}));
    EXPECT_EQ(DataOf(properties, "eSVR"), (Bytes{0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(DataOf(properties, "eVER"), (Bytes{0x00, 0x06, 0x30, 0x00}));
    // Low byte first this is 0x00040000, with 4 in the upper half and 0 in the lower.
    EXPECT_EQ(DataOf(properties, "vers"), (Bytes{0x00, 0x00, 0x04, 0x00})) << "version 4.0";
    EXPECT_EQ(DataOf(properties, "prty"), (Bytes{0, 0, 0, 0}));
}

TEST_F(PropertyListTest, ModeFlagWordNamesRGBOnly)
{
    const std::vector<uint8_t>& mode = DataOf(ReadProperties(data_, size_), "mode");
    ASSERT_EQ(mode.size(), 4u);
    // The flag word is the exception to the low-byte-first order of the integers around it, so it
    // is put together by hand. The bytes 10 00 give 0x1000.
    const uint16_t flags = uint16_t(mode[0] << 8 | mode[1]); // high byte first
    // Bit 12, or 0x1000. Equality also rules out a bit for any other mode.
    EXPECT_EQ(flags, 1 << (15 - 3)) << "bit 15 - m for image mode m; mode 3 is RGB";
    EXPECT_EQ(mode[2], 0);
    EXPECT_EQ(mode[3], 0);
}

TEST_F(PropertyListTest, FilterCaseInfoCoversTheSevenSituations)
{
    // Input handling, output handling, flags, reserved, for each situation in the host's order.
    const uint8_t expected[7][4] = {
        {1, 1, 0, 0},    // flat image, no selection
        {1, 1, 0, 0},    // flat image, with selection
        {5, 1, 0, 0},    // floating selection: defringed first
        {0, 0, 0x02, 0}, // editable transparency, no selection
        {0, 0, 0x02, 0}, // editable transparency, with selection
        {1, 1, 0, 0},    // protected transparency, no selection
        {1, 1, 0, 0},    // protected transparency, with selection
    };
    const std::vector<uint8_t>& fici = DataOf(ReadProperties(data_, size_), "fici");
    // Seven situations of four bytes. The size must be settled before the loops index the data;
    // situation 3, for example, starts at byte 8.
    ASSERT_EQ(fici.size(), 28u);
    for (int situation = 0; situation < 7; ++situation)
        for (int field = 0; field < 4; ++field)
            EXPECT_EQ(fici[situation * 4 + field], expected[situation][field])
                << "situation " << situation + 1 << " field " << field;
}

TEST_F(PropertyListTest, ScriptingTerminologyNamesClassAndEvent)
{
    const std::vector<uint8_t>& hstm = DataOf(ReadProperties(data_, size_), "hstm");
    Reader in(hstm.data(), hstm.size());
    EXPECT_EQ(in.U32(), 0u) << "version";
    EXPECT_EQ(in.U32(), Code("Fltr")) << "class";
    EXPECT_EQ(in.U32(), Code("LnsF")) << "event";
    EXPECT_EQ(in.U16(), 128) << "terminology resource number";
    EXPECT_EQ(in.U8(), 0) << "empty scope string";
    // These bytes bring the record to its full length: 4 + 4 + 4 + 2 + 1 + 5 = 20.
    EXPECT_EQ(in.Bytes(5), std::vector<uint8_t>(5, 0));
    EXPECT_FALSE(in.Has(1));
}

TEST_F(PropertyListTest, FilterDescriptionCountsFourParameters)
{
    const std::vector<uint8_t>& aflt = DataOf(ReadProperties(data_, size_), "aFLT");
    Reader in(aflt.data(), aflt.size());
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.U16(), 76);
    EXPECT_EQ(in.U16(), 2);
    EXPECT_EQ(in.U32(), 4u) << "number of parameter records";
    EXPECT_EQ(in.ZeroFilledName(48), "KORVEL Lens Flare");
    // The fields above add up to the whole property: 20 bytes of numbers and the 48-byte name make
    // 68.
    EXPECT_FALSE(in.Has(1));
}

TEST_F(PropertyListTest, ParameterRecordsDescribeTheFourUserParameters)
{
    // The members named at40, at76 and at80 are called after their byte offset in the record. The
    // name takes 32 bytes and two integers lead to 40; the four doubles fill 44 to 75.
    struct ExpectedParameter {
        const char* name;
        uint32_t number, type, at40;
        double bounds[4];
        uint32_t at76, at80;
    };
    // The record's own number counts from 1 while the property number counts from 0, so aPAR 0
    // describes parameter 1.
    const ExpectedParameter expected[4] = {
        {"Center X", 1, 11, 0, {0.0, 0.0, 0.0, 0.0}, 10, 4},
        {"Center Y", 2, 11, 0, {0.0, 0.0, 0.0, 0.0}, 10, 4},
        {"Brightness", 3, 2, 2, {10.0, 300.0, 10.0, 300.0}, 8, 2},
        {"Lens Type", 4, 2, 0, {0.0, 0.0, 0.0, 0.0}, 0, 2},
    };
    const std::vector<Property> properties = ReadProperties(data_, size_);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        const std::vector<uint8_t>& apar = DataOf(properties, "aPAR", i);
        ASSERT_EQ(apar.size(), 100u);
        Reader in(apar.data(), apar.size());
        EXPECT_EQ(in.ZeroFilledName(32), expected[i].name);
        EXPECT_EQ(in.U32(), expected[i].number);
        EXPECT_EQ(in.U32(), expected[i].type);
        EXPECT_EQ(in.U32(), expected[i].at40);
        // Exact comparison works because 0, 10 and 300 have exact double representations.
        for (double bound : expected[i].bounds)
            EXPECT_EQ(in.F64(), bound);
        EXPECT_EQ(in.U32(), expected[i].at76);
        EXPECT_EQ(in.U32(), expected[i].at80);
        // The last 16 bytes, from 84 to the end of the record at 100.
        EXPECT_EQ(in.Bytes(16), std::vector<uint8_t>(16, 0));
    }
}

} // namespace
