// Links followed by hand (a dangling one still names the file to create), the file's kind
// decided from its status, then a temporary file and a rename.
#include "app/cli/atomic_output.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/cli/file_access.h"
#include "app/cli/terminal.h"

namespace fs = std::filesystem;

namespace {

// An output name is first resolved to the file it finally stands for, and what is found there
// decides how it is written. Streams are written in place; anything else goes through a
// StagedFile, where Write fills a temporary file and Commit renames it, in that order. A staged
// file that is not committed is removed by its destructor. The folder check borrows the same
// temporary names for a trial file.
constexpr int kMaxLinks = 40; // as the kernel follows them

// Adding to the full target path keeps the temporary in the same folder, since a rename cannot
// cross file systems. The counter separates names made at the same clock reading.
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

bool ResolveOutput(const std::string& output, OutputTarget& target, std::string& error)
{
    fs::path path = fs::u8path(output);
    std::error_code code;
    for (int links = 0;; ++links) {
        const fs::file_status status = fs::symlink_status(path, code);
        // symlink_status looks at the link itself. A missing path is no link either, so a dangling
        // link ends the loop at the name it points to.
        if (!fs::is_symlink(status))
            break;
        // Forty links are followed and the next is refused, which also ends a circle of links.
        if (links == kMaxLinks) {
            error = "too many levels of symbolic links";
            return false;
        }
        const fs::path next = fs::read_symlink(path, code);
        if (code) {
            error = "cannot follow the link: " + code.message();
            return false;
        }
        // A relative link counts from the folder that holds it: /out/a.png pointing to b.png gives
        // /out/b.png.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    target.path = path.u8string();
    target.stream = false;
    const fs::file_status status = fs::status(path, code);
    if (!fs::exists(status))
        return true;
    if (fs::is_directory(status)) {
        error = "is a folder; give a file name";
        return false;
    }
    // A rename would put an ordinary file in place of the device or pipe, so these are marked for
    // direct writing.
    if (fs::is_character_file(status) || fs::is_fifo(status) || fs::is_socket(status)) {
        target.stream = true;
        if (!MayWrite(target.path)) {
            error = "cannot write into it: permission denied";
            return false;
        }
        return true;
    }
    if (!fs::is_regular_file(status)) {
        error = "is neither a file nor a stream; it is not written";
        return false;
    }
    // A rename may need write access to the folder alone, so a read-only file would otherwise be
    // replaced.
    if (!MayWrite(target.path)) {
        error = "the file is read-only; it is not replaced";
        return false;
    }
    return true;
}

// Expects a resolved path, as the rename would replace a link itself. The temporary_ member must
// be declared before token_, whose initializer reads it.
StagedFile::StagedFile(const std::string& target)
    : target_(target), temporary_(TemporaryBeside(fs::u8path(target)).u8string()),
      token_(RegisterTemporaryFile(temporary_))
{
}

StagedFile::~StagedFile()
{
    Discard();
}

// Can be called repeatedly; after a commit it does nothing. The name is forgotten only after the
// removal has been tried.
void StagedFile::Discard()
{
    if (!pending_)
        return;
    std::error_code code;
    fs::remove(fs::u8path(temporary_), code);
    ForgetTemporaryFile(token_);
    pending_ = false;
}

bool StagedFile::Write(const OutputWriter& write, std::string& error)
{
    written_ = write(OutputTarget{temporary_, false}, error);
    if (!written_)
        Discard();
    return written_;
}

bool StagedFile::Commit(std::string& error)
{
    if (!written_)
        return false;
    const fs::path target = fs::u8path(target_), temporary = fs::u8path(temporary_);
    std::error_code code;
    const fs::file_status replaced = fs::status(target, code);
    // Permissions and owner are carried over before the rename, so the new file does not appear
    // under the target's name without them.
    if (fs::is_regular_file(replaced)) {
        fs::permissions(temporary, replaced.permissions(), code);
        KeepOwner(target_, temporary_);
    }
    fs::rename(temporary, target, code);
    if (code) {
        error = "cannot replace the file: " + code.message();
        Discard();
        return false;
    }
    ForgetTemporaryFile(token_);
    pending_ = false;
    return true;
}

bool WriteOutput(const std::string& output, const OutputWriter& write, std::string& error)
{
    OutputTarget target;
    if (!ResolveOutput(output, target, error))
        return false;
    if (target.stream)
        return write(target, error);
    StagedFile staged(target.path);
    // If Write fails, Commit is skipped and error keeps the writer's reason.
    return staged.Write(write, error) && staged.Commit(error);
}

bool CanCreateFilesIn(const std::string& folder, std::string& error)
{
    // A bare file name has an empty parent folder, which means the current one.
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
    // Saved at once, because the removal below may change errno.
    const int why = errno;
    fs::remove(probe, code);
    ForgetTemporaryFile(token);
    if (!created)
        error = std::string("cannot create files in this folder: ") +
                (why != 0 ? std::strerror(why) : "unknown error");
    return created;
}
