// The about selector on a display: the box appears, owned by the host's window or by none,
// shows its five lines, and closes on OK, Escape or a click; the result stays 0.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "built_programs.h"
#include "version/lensflare_version.h"

namespace {

using EntryPoint = void (*)(int16_t, void*, intptr_t*, int16_t*);

// Wine's desktop keeps the display of the process that started it, so a Wine session begun
// without a display shows no window even to a test that has one.
constexpr const char* kNoBox =
    "no visible about box appeared; if an earlier Wine process of this prefix ran without "
    "DISPLAY, run the Windows tests under one display (tools/run-windows-tests does)";

enum class CloseBy { OkCommand, EscapeKey, Click };

struct BoxSeen {
    bool appeared = false;
    bool closed = false;
    HWND owner = nullptr;
    std::vector<std::string> lines;
    std::vector<std::string> clipped; // lines wider than their static
};

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindDialogOfProcess(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (processId == search->processId && std::string(className) == "#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectLine(HWND child, LPARAM context)
{
    auto* seen = reinterpret_cast<BoxSeen*>(context);
    char text[256] = {};
    GetWindowTextA(child, text, sizeof text);
    seen->lines.push_back(text);

    // Only in this process do the font handle and the device context mean anything.
    DWORD processId = 0;
    GetWindowThreadProcessId(child, &processId);
    if (processId != GetCurrentProcessId())
        return TRUE;
    RECT area;
    GetClientRect(child, &area);
    HDC dc = GetDC(child);
    HGDIOBJ old = SelectObject(dc, HFONT(SendMessageA(child, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(dc, text, int(strlen(text)), &extent);
    SelectObject(dc, old);
    ReleaseDC(child, dc);
    if (extent.cx > area.right - area.left)
        seen->clipped.push_back(text);
    return TRUE;
}

// Watches for the about box of a process, reads it and closes it. It stops looking when the
// call that should show the box has ended; the deadlines only keep a broken build from
// hanging the run.
class BoxCloser {
public:
    BoxCloser(DWORD processId, CloseBy how)
        : thread_([this, processId, how] { Watch(processId, how); })
    {
    }
    // Call once the call that shows the box has returned.
    BoxSeen Seen()
    {
        callEnded_ = true;
        thread_.join();
        return seen_;
    }

private:
    void Watch(DWORD processId, CloseBy how)
    {
        Search search{processId, nullptr};
        for (int attempt = 0; attempt < 3000 && search.found == nullptr && !callEnded_; ++attempt) {
            EnumWindows(FindDialogOfProcess, reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr)
                Sleep(10);
        }
        HWND box = search.found;
        if (box == nullptr)
            return;
        for (int attempt = 0; attempt < 3000 && !IsWindowVisible(box); ++attempt)
            Sleep(10);
        // An invisible box is still answered, so that a failing run ends.
        seen_.appeared = IsWindowVisible(box) != FALSE;
        seen_.owner = GetWindow(box, GW_OWNER);
        EnumChildWindows(box, CollectLine, reinterpret_cast<LPARAM>(&seen_));
        switch (how) {
        case CloseBy::OkCommand:
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            break;
        case CloseBy::EscapeKey:
            PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 1);
            break;
        case CloseBy::Click:
            PostMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
            PostMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
            break;
        }
        for (int attempt = 0; attempt < 3000 && IsWindow(box); ++attempt)
            Sleep(10);
        seen_.closed = !IsWindow(box);
    }

    BoxSeen seen_;
    std::atomic<bool> callEnded_{false};
    std::thread thread_; // last: it starts at once and uses the members above
};

class AboutSelectorTest : public ::testing::TestWithParam<CloseBy> {
protected:
    void SetUp() override
    {
        const std::string path = FindBuiltFile("LensFlare.dll");
        ASSERT_FALSE(path.empty()) << "LensFlare.dll is not on the search path";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr);
        entry_ = reinterpret_cast<EntryPoint>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "ENTRYPOINT1")));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    // Runs selector 0 with the given owner while a closer answers the box.
    BoxSeen RunAbout(HWND owner, CloseBy how, intptr_t* dataSlot, int16_t* result)
    {
        HostPlatformData platform{owner};
        HostAboutRecord about{&platform};
        BoxCloser closer(GetCurrentProcessId(), how);
        entry_(kSelectorAbout, &about, dataSlot, result);
        return closer.Seen();
    }

    HMODULE module_ = nullptr;
    EntryPoint entry_ = nullptr;
};

TEST_P(AboutSelectorTest, BoxAppearsAndClosesWithResult0)
{
    intptr_t dataSlot = 0;
    int16_t result = -1;
    const BoxSeen seen = RunAbout(nullptr, GetParam(), &dataSlot, &result);
    ASSERT_TRUE(seen.appeared) << kNoBox;
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(result, 0);
    EXPECT_NE(dataSlot, 0) << "the first call creates FlareGlobals, about selector or not";
    EXPECT_EQ(seen.owner, nullptr) << "without a host window the box is unowned";
    ASSERT_EQ(seen.lines.size(), 5u);
    EXPECT_EQ(seen.lines[0], "Lens Flare");
    EXPECT_EQ(seen.lines[2], LENSFLARE_VERSION_TEXT);
    EXPECT_EQ(seen.lines[4], "generates synthetic lens flares.");
    EXPECT_TRUE(seen.clipped.empty()) << "a line is wider than its box: " << seen.clipped[0];
}

std::string AnswerName(const ::testing::TestParamInfo<CloseBy>& info)
{
    switch (info.param) {
    case CloseBy::OkCommand:
        return "OkCommand";
    case CloseBy::EscapeKey:
        return "EscapeKey";
    case CloseBy::Click:
        return "Click";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Answers, AboutSelectorTest,
                         ::testing::Values(CloseBy::OkCommand, CloseBy::EscapeKey, CloseBy::Click),
                         AnswerName);

TEST_F(AboutSelectorTest, BoxIsOwnedByTheHostWindow)
{
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    intptr_t dataSlot = 0;
    int16_t result = -1;
    const BoxSeen seen = RunAbout(host, CloseBy::OkCommand, &dataSlot, &result);
    DestroyWindow(host);
    ASSERT_TRUE(seen.appeared) << kNoBox;
    EXPECT_EQ(seen.owner, host);
    EXPECT_EQ(result, 0);
}

TEST_F(AboutSelectorTest, LaterCallsKeepTheGlobalsOfTheFirst)
{
    intptr_t dataSlot = 0;
    int16_t result = -1;
    ASSERT_TRUE(RunAbout(nullptr, CloseBy::OkCommand, &dataSlot, &result).appeared) << kNoBox;
    const intptr_t first = dataSlot;
    ASSERT_TRUE(RunAbout(nullptr, CloseBy::EscapeKey, &dataSlot, &result).appeared) << kNoBox;
    EXPECT_EQ(dataSlot, first);
    EXPECT_EQ(result, 0);
}

TEST(HostAboutCommand, ShowsTheBoxAndExitsWith0)
{
    const std::string program = FindBuiltFile("lensflare.exe");
    ASSERT_FALSE(program.empty()) << "lensflare.exe is not on the search path";
    std::unique_ptr<BoxCloser> closer;
    const ProgramRun run = RunProgram("\"" + program + "\" --about", [&](DWORD processId) {
        closer = std::make_unique<BoxCloser>(processId, CloseBy::OkCommand);
    });
    const BoxSeen seen = closer->Seen();
    EXPECT_TRUE(seen.appeared) << kNoBox;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    ASSERT_EQ(seen.lines.size(), 5u);
    EXPECT_EQ(seen.lines[0], "Lens Flare");
}

} // namespace
