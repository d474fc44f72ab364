// --info prints what the host registered from the module's resources; --about runs the
// about selector with no owner window, as a host without a main window would.
#include "app/cli/module_commands.h"

#include <cstdio>
#include <vector>
#include <windows.h>

#include "abi/entry_point.h"
#include "abi/filter_record.h"
#include "app/cli/exit_codes.h"
#include "app/module_host/filter_host.h"
#include "app/module_host/module_loader.h"
#include "app/win/pipl_registration.h"

namespace {

// Sends the problem to standard error, so the report on standard output stays clean for piping,
// and returns the exit code for the caller to pass on.
int Fail(const std::string& path, const std::string& problem)
{
    std::fprintf(stderr, "lensflare: %s: %s\n", path.c_str(), problem.c_str());
    return kExitModuleFailed;
}

// Tests modes 0 to 15 in ascending order and joins the supported ones with commas. With modes
// equal to 0x5000, bits 14 and 12 are set, so the text is "mode 1, RGB".
std::string ModesText(const PiplRegistration& registration)
{
    std::string text;
    for (int mode = 0; mode < 16; ++mode) {
        if (!SupportsMode(registration, mode))
            continue;
        if (!text.empty())
            text += ", ";
        text += mode == kRGBMode ? std::string("RGB") : "mode " + std::to_string(mode);
    }
    return text;
}

// The file version of the version resource, or "unknown".
std::string FileVersion(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // VerQueryValueA returns a pointer into this block rather than a copy, so the block has to
    // outlive the reads through fixed. A size of 0 means there is no version data, and the test
    // below stops before the empty block is used.
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof(VS_FIXEDFILEINFO))
        return "unknown";
    std::string text = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(HIWORD(fixed->dwFileVersionLS));
    if (LOWORD(fixed->dwFileVersionLS) != 0)
        text += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    return text;
}

} // namespace

// LoadModule has already parsed and checked the property list but keeps only the handle and the
// entry point, so the list is read again here for printing. A module that fails those checks is
// therefore refused instead of described.
int RunInfoCommand(const std::string& modulePath)
{
    LoadedModule module;
    std::string error;
    if (!LoadModule(modulePath, module, error))
        return Fail(modulePath, error);
    PiplRegistration registration;
    const bool read = ReadRegistration(module.library, registration, error);
    // The registration holds its own strings and numbers, so the library can go before the outcome
    // is examined, which covers both paths with one call.
    UnloadModule(module);
    if (!read)
        return Fail(modulePath, error);

    std::printf("%s\n", modulePath.c_str());
    const std::string host =
        registration.requiredHost != 0 ? QuotedCode(registration.requiredHost) : "any";
    std::printf("  kind:        filter %s, host %s\n", QuotedCode(registration.kind).c_str(),
                host.c_str());
    std::printf("  category:    %s\n", registration.category.c_str());
    std::printf("  menu name:   %s\n", registration.menuName.c_str());
    std::printf("  image modes: %s\n", ModesText(registration).c_str());
    std::printf("  entry point: %s\n", registration.entryPoint.c_str());
    std::printf("  interface:   %u.%u\n", unsigned(registration.interfaceVersion >> 16),
                unsigned(registration.interfaceVersion & 0xFFFF));
    std::printf("  version:     %s\n", FileVersion(modulePath).c_str());
    return kExitDone;
}

int RunAboutCommand(const std::string& modulePath)
{
    LoadedModule module;
    std::string error;
    if (!LoadModule(modulePath, module, error))
        return Fail(modulePath, error);
    // The record points at this local, and both must stay alive until the entry point returns.
    HostPlatformData platform{};
    HostAboutRecord about{&platform};
    intptr_t dataSlot = 0;
    int16_t result = 0;
    module.entry(kSelectorAbout, &about, &dataSlot, &result);
    // The entry point is code inside the library, so unloading has to follow the call. The result
    // is a plain number and stays valid afterwards.
    UnloadModule(module);
    if (result != kResultNoError)
        return Fail(modulePath, DescribeResult(result));
    return kExitDone;
}
