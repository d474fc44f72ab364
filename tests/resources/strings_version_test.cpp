// The string table and the version resource of the built module.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "built_programs.h"
#include "version/lensflare_version.h"

namespace {

// Loads the built module for each test and checks the texts stored in it. The string tests read
// through the module handle, while the version test reads the file by its path, so the fixture
// keeps both. TearDown also runs when SetUp stops early, hence its null check.
class ModuleTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = FindBuiltFile("LensFlare.dll");
        ASSERT_FALSE(path_.empty()) << "LensFlare.dll is not on the search path";
        module_ = LoadLibraryA(path_.c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    std::string path_;
    HMODULE module_ = nullptr;
};

TEST_F(ModuleTextsTest, StringTableHoldsTheTextsTheCodeLoads)
{
    // The string table of the module, by number.
    const struct {
        UINT number;
        const char* text;
    } strings[] = {
        {400, "An integer between %d and %d is required."},
        {401, "A number between %3.1f and %3.1f is required."},
        {402, "Closest value inserted."},
        {403, "Last good value inserted."},
        {1000, "Lens Flare"},
        {19001, "Cancel"},
        {19002, "Reset"},
    };
    // LoadStringA returns the number of characters without the terminator, or 0 for a missing
    // string, which then fails as an empty text. Placeholders such as %d are compared as plain
    // characters.
    for (const auto& expected : strings) {
        char text[256] = {};
        const int length = LoadStringA(module_, expected.number, text, sizeof text);
        EXPECT_EQ(std::string(text, length > 0 ? length : 0), expected.text)
            << "string " << expected.number;
    }
}

// LoadStringA does not show which language it used, so the blocks are looked up by language here.
// A block holds 16 strings and its number is the string number / 16 + 1: 1000 / 16 is 62, so block
// 63.
TEST_F(ModuleTextsTest, StringBlocksAreInUSEnglish)
{
    // Strings 400-415 form block 26, 992-1007 block 63, 18992-19007 block 1188.
    for (WORD block : {26, 63, 1188})
        EXPECT_NE(FindResourceExA(module_, MAKEINTRESOURCEA(6) /* RT_STRING */,
                                  MAKEINTRESOURCEA(block),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                  nullptr)
            << "string block " << block;
}

// Holds a file's version resource. Pointers from Value lead into block_ and are valid only while
// this object lives.
class VersionInfo {
public:
    explicit VersionInfo(const std::string& path)
    {
        DWORD ignored = 0;
        block_.resize(GetFileVersionInfoSizeA(path.c_str(), &ignored));
        // A size of 0 means there is no version resource. A failed read empties the block too, so
        // Present covers both cases.
        if (block_.empty() ||
            !GetFileVersionInfoA(path.c_str(), 0, DWORD(block_.size()), block_.data()))
            block_.clear();
    }
    bool Present() const
    {
        return !block_.empty();
    }
    // Returns null when the entry is missing. T is not checked against the data, so the caller
    // must name the type that belongs to the path.
    template <typename T> const T* Value(const std::string& name, UINT* length = nullptr)
    {
        void* value = nullptr;
        UINT size = 0;
        if (!VerQueryValueA(block_.data(), name.c_str(), &value, &size))
            return nullptr;
        if (length != nullptr)
            *length = size;
        return static_cast<const T*>(value);
    }

private:
    std::vector<char> block_;
};

TEST_F(ModuleTextsTest, VersionResourceNamesLensFlare304)
{
    VersionInfo info(path_);
    ASSERT_TRUE(info.Present());

    const auto* fixed = info.Value<VS_FIXEDFILEINFO>("\\");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Two 16-bit numbers share each DWORD: major 3 and minor 0 would give 0x00030000. The fourth
    // number, in the low half below, is always 0.
    const DWORD high = DWORD(LENSFLARE_VERSION_MAJOR << 16 | LENSFLARE_VERSION_MINOR);
    const DWORD low = DWORD(LENSFLARE_VERSION_PATCH << 16 | 0);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));

    UINT size = 0;
    const auto* translation = info.Value<WORD>("\\VarFileInfo\\Translation", &size);
    ASSERT_NE(translation, nullptr);
    // One pair of WORDs, language and code page, is read below and takes 4 bytes.
    ASSERT_GE(size, 4u);
    EXPECT_EQ(translation[0], 0x0409) << "English (United States)";
    char table[64];
    // The string table is named by that pair as eight hex digits, so leading zeros must stay:
    // 0x0409 becomes 0409.
    std::snprintf(table, sizeof table, "\\StringFileInfo\\%04x%04x\\", translation[0],
                  translation[1]);

    const struct {
        const char* name;
        const char* value;
    } strings[] = {
        {"InternalName", "Lens Flare"},
        {"FileVersion", LENSFLARE_VERSION_TEXT},
        {"ProductVersion", LENSFLARE_VERSION_TEXT},
    };
    for (const auto& expected : strings) {
        const char* value = info.Value<char>(table + std::string(expected.name));
        // Stops before a missing string is read through a null pointer.
        ASSERT_NE(value, nullptr) << expected.name;
        EXPECT_STREQ(value, expected.value) << expected.name;
    }
    // The free strings are present and say what the file is.
    for (const char* name :
         {"CompanyName", "FileDescription", "LegalCopyright", "ProductName", "OriginalFilename"}) {
        const char* value = info.Value<char>(table + std::string(name));
        ASSERT_NE(value, nullptr) << name;
        EXPECT_NE(std::string(value).find("Lens"), std::string::npos) << name << ": " << value;
    }
}

} // namespace
