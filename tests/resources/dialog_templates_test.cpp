// The about box and settings dialog templates of the built module, walked record by record
// (DLGTEMPLATE, then DLGITEMTEMPLATE items on 4-byte boundaries) and compared with the
// dialog tables of the module, written out.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "built_programs.h"
#include "version/lensflare_version.h"

namespace {

// Decodes the dialog resources of the built DLL from their raw bytes and compares each field with
// written-out tables. The fixture loads the module, Template finds a dialog by number, and
// WalkTemplate pulls the fields through a TemplateReader into plain structs. Those structs own
// their strings, so the tests work on copies and not on resource memory. Layout changes in the
// dialogs must be matched in the tables here.
struct DialogItem {
    DWORD style;
    DWORD extendedStyle;
    short x, y, width, height;
    int id; // -1 for the 0xFFFF of items that code never looks up
    std::string className;
    bool classIsOrdinal;
    std::string text;
    WORD creationDataSize;
};

// The point size and typeface stay zero and empty when the template carries no font.
struct DialogTemplate {
    DWORD style;
    DWORD extendedStyle;
    short x, y, width, height;
    std::string menu, className, caption;
    WORD pointSize;
    std::string typeface;
    std::vector<DialogItem> items;
};

// A forward-only cursor over the template bytes. Running out of data sets a flag that stays set
// and yields zeros, so a caller can read a whole record and ask Failed once afterwards.
class TemplateReader {
public:
    TemplateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Failed() const
    {
        return failed_;
    }
    WORD Word()
    {
        if (size_ - at_ < 2) {
            failed_ = true;
            return 0;
        }
        // The low byte comes first: bytes 34 12 in hexadecimal give 0x1234. Joining single bytes
        // also avoids any demand on the alignment of the data.
        const WORD value = WORD(data_[at_] | data_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    DWORD DoubleWord()
    {
        // The low half needs its own statement, because C++ does not fix which operand of | is
        // evaluated first and two Word calls in one expression could swap the halves.
        const WORD low = Word();
        return low | DWORD(Word()) << 16;
    }
    // Texts in the templates are ASCII, so each UTF-16 unit is one character.
    std::string WideString()
    {
        std::string text;
        // Running out of data ends the loop too, since Word then returns 0 and sets the flag.
        for (WORD unit = Word(); unit != 0 && !failed_; unit = Word())
            text += char(unit);
        return text;
    }
    // 0 = none, 0xFFFF then an ordinal, otherwise a string.
    std::string StringOrOrdinal(bool* isOrdinal = nullptr)
    {
        const WORD first = Word();
        if (isOrdinal != nullptr)
            *isOrdinal = first == 0xFFFF;
        if (first == 0)
            return "";
        if (first == 0xFFFF)
            return OrdinalName(Word());
        // The word just read was the first character of the text, so the cursor goes back two
        // bytes to read it again. After a failed read, first is 0 and this line is not reached.
        at_ -= 2;
        return WideString();
    }
    void AlignTo4()
    {
        // Rounds up to the next multiple of 4, counted from the start of the template: 30 becomes
        // 32, and 32 stays.
        at_ = (at_ + 3) & ~size_t(3);
    }
    void Skip(size_t count)
    {
        // Once reading has failed the cursor no longer moves, so a size beyond the data cannot
        // carry it past the end.
        failed_ = failed_ || size_ - at_ < count;
        at_ += failed_ ? 0 : count;
    }

private:
    static std::string OrdinalName(WORD ordinal)
    {
        switch (ordinal) {
        case 0x0080:
            return "button";
        case 0x0081:
            return "edit";
        case 0x0082:
            return "static";
        default:
            // An unlisted ordinal keeps its number, so 0x0083 becomes "#131" and shows up in the
            // failure message.
            return "#" + std::to_string(ordinal);
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool failed_ = false;
};

// The fields have no tags or offsets, so the order of these reads is the format itself. Moving or
// dropping one shifts everything after it.
DialogTemplate WalkTemplate(const uint8_t* data, size_t size)
{
    TemplateReader in(data, size);
    DialogTemplate dialog{};
    dialog.style = in.DoubleWord();
    dialog.extendedStyle = in.DoubleWord();
    // The item count sits between the styles and the position, long before the items it counts.
    const WORD count = in.Word();
    dialog.x = short(in.Word());
    dialog.y = short(in.Word());
    dialog.width = short(in.Word());
    dialog.height = short(in.Word());
    dialog.menu = in.StringOrOrdinal();
    dialog.className = in.StringOrOrdinal();
    dialog.caption = in.WideString();
    // The font fields exist only with this style bit. Reading them without it would swallow the
    // start of the first item.
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = in.Word();
        dialog.typeface = in.WideString();
    }
    for (WORD i = 0; i < count && !in.Failed(); ++i) {
        // Texts end at any even offset, so padding may precede each item, the first included.
        in.AlignTo4();
        DialogItem item{};
        item.style = in.DoubleWord();
        item.extendedStyle = in.DoubleWord();
        item.x = short(in.Word());
        item.y = short(in.Word());
        item.width = short(in.Word());
        item.height = short(in.Word());
        // The cast through short turns 0xFFFF into −1, the value the tables use, and leaves ids
        // such as 100 as they are.
        item.id = short(in.Word());
        item.className = in.StringOrOrdinal(&item.classIsOrdinal);
        item.text = in.StringOrOrdinal();
        item.creationDataSize = in.Word();
        in.Skip(item.creationDataSize);
        dialog.items.push_back(item);
    }
    // A fatal ASSERT needs a void function, so this records the failure and the caller still gets
    // what was read.
    EXPECT_FALSE(in.Failed()) << "the template ends inside a record";
    return dialog;
}

class DialogTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = FindBuiltFile("LensFlare.dll");
        ASSERT_FALSE(path.empty()) << "LensFlare.dll is not on the search path";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr);
    }
    // Runs even when SetUp stopped at an assertion, so the module may still be null.
    void TearDown() override
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    // Returns an empty dialog when the resource is absent; the tests' item-count assertions then
    // stop them before they index into it. The resource bytes belong to the loaded module and need
    // no release.
    DialogTemplate Template(WORD number)
    {
        HRSRC found =
            FindResourceExA(module_, MAKEINTRESOURCEA(5) /* RT_DIALOG */, MAKEINTRESOURCEA(number),
                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        EXPECT_NE(found, nullptr) << "no dialog " << number << " in language 1033";
        if (found == nullptr)
            return {};
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
        return WalkTemplate(data, SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

// Styles are compared whole, so these two bits have to be added to each expected item style.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

TEST_F(DialogTemplatesTest, AboutBoxIsFiveCentredLines)
{
    const DialogTemplate about = Template(16000);
    EXPECT_EQ(about.style, DWORD(WS_POPUP | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(about.extendedStyle, 0u);
    EXPECT_EQ(about.x, 0);
    EXPECT_EQ(about.y, 0);
    EXPECT_EQ(about.width, 135);
    EXPECT_EQ(about.height, 92);
    EXPECT_EQ(about.menu, "");
    EXPECT_EQ(about.className, "");
    EXPECT_EQ(about.caption, "");
    EXPECT_EQ(about.pointSize, 8);
    EXPECT_EQ(about.typeface, "MS Sans Serif");

    // The steps are 15, 15, 20 and 15 dialog units; the wider one sets the last two lines apart
    // from the first three.
    const short rows[5] = {10, 25, 40, 60, 75};
    ASSERT_EQ(about.items.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const DialogItem& item = about.items[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + item.text);
        EXPECT_EQ(item.id, -1);
        EXPECT_EQ(item.className, "static");
        EXPECT_TRUE(item.classIsOrdinal);
        EXPECT_EQ(item.style, kChild | SS_CENTER | WS_GROUP);
        EXPECT_EQ(item.x, 5);
        EXPECT_EQ(item.y, rows[i]);
        // With x = 5 this leaves 5 units on the right of the 135-unit box, so the text centres on
        // the box itself.
        EXPECT_EQ(item.width, 125);
        EXPECT_EQ(item.height, 12);
        EXPECT_FALSE(item.text.empty());
    }
    EXPECT_EQ(about.items[0].text, "Lens Flare");
    EXPECT_EQ(about.items[2].text, LENSFLARE_VERSION_TEXT);
    EXPECT_EQ(about.items[4].text, "generates synthetic lens flares.");
    EXPECT_NE(about.items[3].text.find("filter module"), std::string::npos)
        << "the description calls the module a filter module";
}

TEST_F(DialogTemplatesTest, SettingsDialogFrame)
{
    const DialogTemplate settings = Template(16001);
    EXPECT_EQ(settings.style,
              DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(settings.extendedStyle, 0u);
    EXPECT_EQ(settings.caption, "Lens Flare Settings");
    EXPECT_EQ(settings.x, 92);
    EXPECT_EQ(settings.y, 28);
    EXPECT_EQ(settings.width, 138);
    EXPECT_EQ(settings.height, 182);
    EXPECT_EQ(settings.menu, "");
    EXPECT_EQ(settings.className, "");
    EXPECT_EQ(settings.pointSize, 8);
    EXPECT_EQ(settings.typeface, "MS Sans Serif");
}

TEST_F(DialogTemplatesTest, SettingsDialogItemsInTabOrder)
{
    // Row order matters as much as the values: the dialog manager tabs in template order, and the
    // access key of the "&Brightness:" label passes to the control after it. WS_GROUP on item 110
    // and again on OK encloses the three radio buttons as one arrow-key group. The black frame at
    // (8, 50), 122 × 80, surrounds item 102 by 2 units on each side.
    struct Expected {
        int id;
        const char* className;
        const char* text;
        short x, y, width, height;
        DWORD style; // besides child and visible
    };
    // The settings dialog's item table, in order.
    const Expected expected[] = {
        {-1, "static", "&Brightness:", 10, 12, 40, 10, SS_LEFT | WS_GROUP},
        {100, "edit", "", 50, 10, 20, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {-1, "static", "%", 74, 12, 8, 10, SS_LEFT | WS_GROUP},
        {101, "slider", "", 7, 24, 66, 8, 0},
        {-1, "static", "Flare Center:", 10, 40, 44, 10, SS_LEFT | WS_GROUP},
        {102, "static", "", 10, 52, 118, 76, SS_CENTER | WS_GROUP},
        {-1, "static", "", 8, 50, 122, 80, SS_BLACKFRAME},
        {-1, "static", "Lens Type:", 10, 134, 46, 10, SS_LEFT | WS_GROUP},
        {110, "button", "50-300mm &Zoom", 14, 144, 70, 10, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {112, "button", "&35mm Prime", 14, 154, 62, 10, BS_RADIOBUTTON},
        {113, "button", "&105mm Prime", 14, 164, 62, 10, BS_RADIOBUTTON},
        {IDOK, "button", "OK", 88, 10, 40, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
        {IDCANCEL, "button", "Cancel", 88, 28, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
    };
    const DialogTemplate settings = Template(16001);
    // The loop below indexes both lists by the same i, so a different count has to end the test
    // here.
    ASSERT_EQ(settings.items.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        const DialogItem& item = settings.items[i];
        const Expected& want = expected[i];
        SCOPED_TRACE("item " + std::to_string(i + 1) + " (" + std::to_string(want.id) + ")");
        EXPECT_EQ(item.id, want.id);
        EXPECT_EQ(item.className, want.className);
        EXPECT_EQ(item.text, want.text);
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.width, want.width);
        EXPECT_EQ(item.height, want.height);
        EXPECT_EQ(item.style, kChild | want.style);
        EXPECT_EQ(item.extendedStyle, 0u);
        EXPECT_EQ(item.creationDataSize, 0);
    }
}

TEST_F(DialogTemplatesTest, SliderClassIsNamedNotNumbered)
{
    // The support library registers "slider" itself; predefined classes go by number.
    const DialogTemplate settings = Template(16001);
    ASSERT_EQ(settings.items.size(), 13u);
    // The comparison is false only for id 101, so that one item must carry a class name and the
    // other twelve an ordinal.
    for (const DialogItem& item : settings.items)
        EXPECT_EQ(item.classIsOrdinal, item.id != 101) << "item " << item.id;
}

} // namespace
