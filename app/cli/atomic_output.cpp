// Temporary file, then rename; the temporary is removed on every failure, and is known to the
// interrupt handler while it exists.
#include "app/cli/atomic_output.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/cli/terminal.h"

namespace fs = std::filesystem;

namespace {

fs::path TemporaryBeside(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    // Runs started together (by a job runner) may write the same name at the same moment: a
    // number drawn once per process keeps their temporary files apart.
    static const unsigned process = std::random_device{}();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path temporary = target;
    temporary += ".lensflare-" + std::to_string(process) + "-" +
                 std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++) + ".tmp";
    return temporary;
}

} // namespace

bool WriteAtomically(const std::string& target,
                     const std::function<bool(const std::string&, std::string&)>& write,
                     std::string& error)
{
    const fs::path path = fs::u8path(target);
    const fs::path temporary = TemporaryBeside(path);
    const int token = RegisterTemporaryFile(temporary.u8string());
    std::error_code code;
    bool written = write(temporary.u8string(), error);
    if (written) {
        fs::rename(temporary, path, code);
        if (code) {
            error = "cannot replace the file: " + code.message();
            written = false;
        }
    }
    if (!written)
        fs::remove(temporary, code);
    ForgetTemporaryFile(token);
    return written;
}

bool CanCreateFilesIn(const std::string& folder, std::string& error)
{
    const fs::path path = fs::u8path(folder.empty() ? "." : folder);
    std::error_code code;
    if (!fs::is_directory(path, code)) {
        error = fs::exists(path, code) ? "not a folder" : "no such folder";
        return false;
    }
    const fs::path probe = TemporaryBeside(path / "probe");
    const int token = RegisterTemporaryFile(probe.u8string());
    errno = 0;
    const bool created = std::ofstream(probe, std::ios::binary).is_open();
    const int why = errno;
    fs::remove(probe, code);
    ForgetTemporaryFile(token);
    if (!created)
        error = std::string("cannot create files in this folder: ") +
                (why != 0 ? std::strerror(why) : "unknown error");
    return created;
}
