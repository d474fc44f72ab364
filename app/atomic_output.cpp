// Temporary file, then rename; the temporary is removed on every failure.
#include "atomic_output.h"

#include <atomic>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

// One call makes the whole exchange: the caller's writer fills a temporary file in the target's
// own folder, and a rename puts it in place only if the writer returned true. On failure the old
// target stays, and error carries the writer's text or the rename's.
bool WriteAtomically(const std::string& target,
                     const std::function<bool(const std::string&, std::string&)>& write,
                     std::string& error)
{
    static std::atomic<unsigned> counter{0};
    const fs::path path = fs::u8path(target);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path temporary = path;
    // The counter keeps two names apart when calls read the same clock value.
    temporary += ".lensflare-" + std::to_string(stamp % 1000000007) + "-" +
                 std::to_string(counter++) + ".tmp";
    std::error_code code;
    if (!write(temporary.u8string(), error)) {
        fs::remove(temporary, code);
        return false;
    }
    fs::rename(temporary, path, code);
    if (code) {
        error = "cannot replace the file: " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}
