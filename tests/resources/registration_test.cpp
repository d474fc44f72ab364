// Registration as the host does it: the property list decoder on small hand-made lists, and
// lensflare.exe accepting the built module and refusing stand-in modules with exit code 3.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "app/win/pipl_registration.h"
#include "built_programs.h"
#include "version/lensflare_version.h"

namespace {

// Builds a property list byte by byte: little-endian integers, data padded to 4 bytes.
class ListBuilder {
public:
    // Writes the 10-byte header. The count is the caller's claim and is not compared with the
    // properties added later, so a test can extend the bytes by hand.
    explicit ListBuilder(uint32_t count)
    {
        U16(1);
        U32(0);
        U32(count);
    }
    // The array type accepts a literal of exactly four characters and its terminator, so a key of
    // the wrong length does not compile.
    ListBuilder& Property(const char (&key)[5], const std::string& data,
                          const char (&vendor)[5] = "7QXW")
    {
        return PropertyWithLength(key, data, uint32_t(data.size()), vendor);
    }
    // Writes the given length even when it differs from the data's size, which is how the tests
    // make lists that contradict themselves. The property number is always 0.
    ListBuilder& PropertyWithLength(const char (&key)[5], const std::string& data, uint32_t length,
                                    const char (&vendor)[5] = "7QXW")
    {
        U32(FourCC(vendor));
        U32(FourCC(key));
        U32(0);
        U32(length);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        // Properties start 2 bytes past a multiple of 4 (after the 10-byte header), and each
        // one's data is padded to a multiple of 4.
        while (bytes_.size() % 4 != 2)
            bytes_.push_back(0);
        return *this;
    }
    // The usual valid filter list.
    static ListBuilder Filter()
    {
        // The count must match the six properties below. Strings with zeros inside are given with
        // their size, since a plain literal would end at the first zero. The mode bytes 10 00 set
        // bit 12, the one for RGB.
        ListBuilder list(6);
        list.Property("kind", StoredCode("7QXF"))
            .Property("name", Prefixed("Fake"))
            .Property("catg", Prefixed("Render"))
            .Property("wx86", std::string("Entry\0", 6))
            .Property("mode", std::string("\x10\x00\x00\x00", 4))
            .Property("host", StoredCode("7QXW"));
        return list;
    }
    // A length byte, then the characters.
    static std::string Prefixed(const std::string& text)
    {
        // A char plus a string puts the character in front, so "Fake" becomes the byte 4 and its
        // four characters.
        return char(text.size()) + text;
    }
    // The bytes of a four-character code as stored: characters reversed.
    static std::string StoredCode(const char (&code)[5])
    {
        // Reversed by hand, because this text goes into the data unchanged, while vendor and key
        // get their order from U32.
        return {code[3], code[2], code[1], code[0]};
    }
    // The reference lasts as long as the builder. Filter() returns a temporary, so its bytes are
    // copied or used within the same expression.
    const std::vector<uint8_t>& Bytes() const
    {
        return bytes_;
    }

private:
    void U16(uint16_t value)
    {
        bytes_.push_back(uint8_t(value));
        bytes_.push_back(uint8_t(value >> 8));
    }
    void U32(uint32_t value)
    {
        // Lower half first, and U16 writes the lower byte first, so 6 becomes 06 00 00 00.
        U16(uint16_t(value));
        U16(uint16_t(value >> 16));
    }

    std::vector<uint8_t> bytes_;
};

bool Parse(const std::vector<uint8_t>& bytes, PiplRegistration& registration, std::string& error)
{
    return ParsePropertyList(bytes.data(), bytes.size(), registration, error);
}

// Decodes a valid list and passes the result on to the check. The flag word 0x1000 has bit 15 - 3
// set for mode 3 and bit 14 clear for mode 1.
TEST(PropertyListDecoder, ReadsTheRegistrationOfAFilter)
{
    PiplRegistration registration;
    std::string error;
    ASSERT_TRUE(Parse(ListBuilder::Filter().Bytes(), registration, error)) << error;
    EXPECT_EQ(registration.kind, FourCC("7QXF"));
    EXPECT_EQ(registration.requiredHost, FourCC("7QXW"));
    EXPECT_EQ(registration.menuName, "Fake");
    EXPECT_EQ(registration.category, "Render");
    EXPECT_EQ(registration.entryPoint, "Entry");
    EXPECT_TRUE(SupportsMode(registration, 3));
    EXPECT_FALSE(SupportsMode(registration, 1));
    EXPECT_TRUE(CheckRegistration(registration, error)) << error;
}

TEST(PropertyListDecoder, SkipsPropertiesOfOtherVendors)
{
    // Seven covers the foreign property added here and the six of the filter list appended below.
    // The foreign one has the same key, "name", but another text.
    ListBuilder list(7);
    list.Property("name", ListBuilder::Prefixed("Other"), "ZZZZ");
    const std::vector<uint8_t> filter = ListBuilder::Filter().Bytes();
    std::vector<uint8_t> bytes = list.Bytes();
    // Leaves out the second list's 10-byte header. The alignment holds, because the first list is
    // padded to 34 bytes, again 2 past a multiple of 4.
    bytes.insert(bytes.end(), filter.begin() + 10, filter.end());
    PiplRegistration registration;
    std::string error;
    ASSERT_TRUE(Parse(bytes, registration, error)) << error;
    EXPECT_EQ(registration.menuName, "Fake");
}

TEST(PropertyListDecoder, RefusesDamagedOrIncompleteLists)
{
    // Cuts the valid list of 142 bytes. A size of 9 is one short of the header, 20 ends 10 bytes
    // into the first property header, and 140 takes two bytes from the data of "host".
    auto truncated = [](size_t size) {
        std::vector<uint8_t> bytes = ListBuilder::Filter().Bytes();
        bytes.resize(size);
        return bytes;
    };
    // A list with a single property whose stated length may differ from its data.
    auto one = [](const char(&key)[5], const std::string& data, uint32_t length) {
        ListBuilder list(1);
        list.PropertyWithLength(key, data, length);
        return list.Bytes();
    };
    std::vector<uint8_t> unknownFormat = ListBuilder::Filter().Bytes();
    // The low byte of the format marker, which turns 1 into 2.
    unknownFormat[0] = 2;
    // Each case has one defect and a fragment of the message it must cause. The 3-byte kind is
    // padded to 4, so only its stated length gives it away. The last list is well formed but holds
    // nothing except a name.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"shorter than the header", truncated(9), "damaged"},
        {"cut inside a property header", truncated(20), "runs past the end"},
        {"cut inside the data", truncated(ListBuilder::Filter().Bytes().size() - 2),
         "runs past the end"},
        {"length beyond the list", one("kind", "FXQ7", 0x7FFFFFFF), "runs past the end"},
        {"name longer than its data", one("name", char(9) + std::string("Fake"), 5),
         "'name' is malformed"},
        {"entry point without its zero", one("wx86", "Entry", 5), "'wx86' is malformed"},
        {"kind shorter than a code", one("kind", "FXQ", 3), "'kind' is malformed"},
        {"unknown format marker", unknownFormat, "unknown format"},
        {"no kind", one("name", ListBuilder::Prefixed("Fake"), 5), "what kind"},
    };
    for (const auto& c : cases) {
        // Fresh objects for each case, so that a message left by an earlier one cannot satisfy the
        // search.
        PiplRegistration registration;
        std::string error;
        EXPECT_FALSE(Parse(c.bytes, registration, error)) << c.what;
        // Checking the message as well shows that the list was refused for the intended reason.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Fills the registration directly, so these cases do not depend on the decoder. Bit 12 stands for
// RGB, mode 3; bit 14 is mode 1, and a module with only that bit must be refused.
TEST(PropertyListDecoder, ChecksKindHostAndRGB)
{
    PiplRegistration filter;
    filter.kind = FourCC("7QXF");
    filter.requiredHost = FourCC("7QXW");
    filter.modes = 1 << (15 - 3);
    const struct {
        const char* what;
        uint32_t kind, host;
        uint16_t modes;
        const char* message; // null: accepted
    } cases[] = {
        {"our filter", FourCC("7QXF"), FourCC("7QXW"), 1 << 12, nullptr},
        {"no host named", FourCC("7QXF"), 0, 1 << 12, nullptr},
        {"RGB among others", FourCC("7QXF"), FourCC("7QXW"), 0xFFFF, nullptr},
        {"another kind", FourCC("7QXA"), FourCC("7QXW"), 1 << 12, "not a filter module"},
        {"another host", FourCC("7QXF"), FourCC("ZZZZ"), 1 << 12, "another host ('ZZZZ')"},
        {"no RGB", FourCC("7QXF"), FourCC("7QXW"), 1 << 14, "RGB"},
    };
    for (const auto& c : cases) {
        PiplRegistration registration = filter;
        registration.kind = c.kind;
        registration.requiredHost = c.host;
        registration.modes = c.modes;
        std::string error;
        EXPECT_EQ(CheckRegistration(registration, error), c.message == nullptr) << c.what;
        // A null message marks an accepted case, and find must not be given a null pointer.
        if (c.message != nullptr) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        }
    }
}

// An empty path is recorded as a failure but still returned, since a function with a result cannot
// use ASSERT.
std::string HostProgram()
{
    const std::string path = FindBuiltFile("lensflare.exe");
    EXPECT_FALSE(path.empty()) << "lensflare.exe is not on the search path";
    return path;
}

// Keeps a path with spaces together as one argument. Quotes inside the text are not escaped.
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

TEST(HostRegistration, InfoPrintsWhatTheHostRegistered)
{
    const ProgramRun run = RunProgram(Quoted(HostProgram()) + " --info");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    // The image modes line is matched with its line end, so a further mode after RGB would fail.
    // The version macro has to be a string literal, because it is joined to the text before it at
    // compile time.
    for (const char* line :
         {"category:    Render", "menu name:   Lens Flare", "image modes: RGB\r\n",
          "entry point: ENTRYPOINT1", "version:     " LENSFLARE_VERSION_TEXT})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

// Each stand-in module differs from a valid filter in one way (fake_property_list.rc).
struct RefusedModule {
    const char* module;
    const char* message;
};

class HostRefusesModule : public ::testing::TestWithParam<RefusedModule> {};

TEST_P(HostRefusesModule, WithAClearMessageAndExitCode3)
{
    const std::string module = TestProgramFolder() + "fake_modules\\" + GetParam().module;
    const std::string output = TestProgramFolder() + GetParam().module + ".png";
    // Removes what an earlier run may have left, so that a file found afterwards must come from
    // this run.
    DeleteFileA(output.c_str());
    // Rendering, --info and --about must all refuse the module. The explicit std::string values
    // give the braced list a single element type, which the loop needs.
    for (const std::string& arguments :
         {" --scene 16x16 " + Quoted(output), std::string(" --info"), std::string(" --about")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run =
            RunProgram(Quoted(HostProgram()) + " --module " + Quoted(module) + arguments);
        EXPECT_EQ(run.exitCode, 3u) << "98 or 99 would mean an entry point ran\n" << run.output;
        // The message must name the module by its full path as well as give the reason.
        EXPECT_NE(run.output.find(module), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
        EXPECT_EQ(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES)
            << "no output is written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, HostRefusesModule,
    ::testing::Values(
        RefusedModule{"fake_without_property_list.dll", "no property list"},
        RefusedModule{"fake_other_kind.dll", "not a filter module (its kind is '7QXA'"},
        RefusedModule{"fake_other_host.dll", "made for another host ('ZZZZ')"},
        RefusedModule{"fake_grayscale_only.dll", "does not work on RGB images"},
        RefusedModule{"fake_entry_not_exported.dll", "does not export its entry point NoSuchEntry"},
        RefusedModule{"fake_damaged.dll", "the property list is damaged"}),
    [](const ::testing::TestParamInfo<RefusedModule>& info) {
        std::string name = info.param.module;
        // Drops "fake_" and ".dll", 5 and 4 characters, so "fake_damaged.dll" becomes "damaged".
        // The dot has to go, because test names may hold only letters, digits and underscores.
        return name.substr(5, name.size() - 9);
    });

TEST(HostRegistration, CallsTheEntryPointThatThePropertyListNames)
{
    // The stand-in exports ENTRYPOINT1 (ends with 98) and FlareEntry (99); its list names
    // FlareEntry.
    const std::string module = TestProgramFolder() + "fake_modules\\fake_filter.dll";
    const std::string output = TestProgramFolder() + "fake_filter.png";
    const ProgramRun run = RunProgram(Quoted(HostProgram()) + " --module " + Quoted(module) +
                                      " --scene 16x16 " + Quoted(output));
    // ExitProcess in the module ends the host with the module's code. 99 therefore shows that the
    // name came from the list, and 98 that the host called ENTRYPOINT1 regardless of it.
    EXPECT_EQ(run.exitCode, 99u) << run.output;
}

} // namespace
