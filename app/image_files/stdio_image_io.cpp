// Image files on Linux: the format is recognised from the first bytes, then its row's codec
// reads the rest; "-" stands for standard input or output.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/image/sample_depth.h"
#include "app/image_files/image_format.h"
#include "app/image_files/metadata/exiv2_metadata.h"
#include "app/image_files/metadata/orientation.h"

namespace {

struct FileCloser {
    void operator()(FILE* file) const
    {
        std::fclose(file);
    }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

bool IsStandardStream(const std::string& path)
{
    return path == "-";
}

bool Decode(int descriptor, const ReadOptions& options, Image& image, ImageFileInfo& info,
            std::string& error)
{
    InputStream in(descriptor, options);
    std::vector<uint8_t> head(SignatureBytes());
    const size_t got = in.Peek(head.data(), head.size());
    // A format the build only writes is not read.
    const FileFormat* format = RecogniseFormat(head.data(), got);
    if (format != nullptr && format->read != nullptr) {
        info.format = format->format;
        return format->read(in, options, image, info, error);
    }
    error = in.Cancelled() ? "cancelled"
            : got == 0 && in.Failure() != 0
                ? std::string("cannot read: ") + std::strerror(in.Failure())
                : "not a " + ReadableNames(" or ") + " file";
    return false;
}

bool Cancelled(const WriteOptions& options)
{
    return options.cancelled && options.cancelled();
}

// Waits in short polls while a pipe is full, so that a cancel is seen on whichever thread
// writes.
bool CopyToStream(int descriptor, const char* bytes, size_t size, const WriteOptions& options,
                  std::string& error)
{
    // Into a pipe, a write no larger than PIPE_BUF never blocks once poll has seen room.
    struct stat status {};
    const size_t most = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
                            ? size_t(1) << 20
                            : size_t(PIPE_BUF);
    size_t written = 0;
    while (written < size) {
        if (Cancelled(options)) {
            error = "cancelled";
            return false;
        }
        pollfd wanted{descriptor, POLLOUT, 0};
        const int ready = poll(&wanted, 1, kPollMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t put = write(descriptor, bytes + written, std::min(most, size - written));
        if (put > 0) {
            written += size_t(put);
        } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
            // A reader that went away raised the abort flag on its way (SIGPIPE).
            error = Cancelled(options) ? "cancelled"
                                       : std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// A device or FIFO opens as a file (a FIFO once a reader has it open: until then the wait is
// polled); a socket is connected to. -1 with errno, or with `cancelled` set.
int OpenStream(const std::string& path, const WriteOptions& options, bool& cancelled)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socketFd >= 0 &&
            connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int why = errno;
            close(socketFd);
            errno = why;
            return -1;
        }
        return socketFd;
    }
    for (;;) {
        const int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0 || (errno != ENXIO && errno != EINTR))
            return descriptor;
        if ((cancelled = Cancelled(options)))
            return -1;
        poll(nullptr, 0, kPollMilliseconds); // no reader yet
    }
}

bool CopyToOutput(const std::string& path, const char* bytes, size_t size,
                  const WriteOptions& options, std::string& error)
{
    if (IsStandardStream(path))
        return CopyToStream(STDOUT_FILENO, bytes, size, options, error);
    bool cancelled = false;
    const int descriptor = OpenStream(path, options, cancelled);
    if (descriptor < 0) {
        error = cancelled ? "cancelled" : std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    const bool copied = CopyToStream(descriptor, bytes, size, options, error);
    close(descriptor);
    return copied;
}

} // namespace

bool BuildReads(ImageFormat format)
{
    return FormatOf(format).read != nullptr;
}

bool BuildWrites(ImageFormat format)
{
    return FormatOf(format).write != nullptr;
}

bool ReadImage(const std::string& path, Image& image, std::string& error,
               const ReadOptions& options, ImageFileInfo* info)
{
    Image decoded;
    decoded.pixels = std::move(image.pixels); // room the decoder may reuse
    image = Image{};
    ImageFileInfo found;
    bool ok = false;
    if (IsStandardStream(path)) {
        ok = Decode(STDIN_FILENO, options, decoded, found, error);
    } else {
        int descriptor = -1;
        do
            descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR && !(options.cancelled && options.cancelled()));
        if (descriptor < 0) {
            error =
                errno == EINTR ? "cancelled" : std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        ok = Decode(descriptor, options, decoded, found, error);
        close(descriptor);
    }
    const int orientation = ok ? PictureOrientation(decoded.metadata) : 1;
    if (!ok || !TurnUpright(decoded, orientation, error))
        return false;
    std::string note;
    FollowPixels(decoded.metadata, decoded.width, decoded.height, orientation >= 5,
                 FormatName(found.format), note);
    if (!note.empty() && options.warn)
        options.warn(note);
    image = std::move(decoded);
    if (info != nullptr)
        *info = found;
    return true;
}

bool WriteImage(const std::string& path, const Image& image, std::string& error,
                const WriteOptions& options)
{
    error = WriteRefusal(image, options);
    if (!error.empty())
        return false;
    // A format that holds shallower samples gets the picture converted, and says so.
    const FileFormat& format = FormatOf(options.format);
    std::optional<Image> converted;
    if (image.depth > format.deepest) {
        converted = WithShallowerDepth(image, format.deepest);
        if (options.warn)
            options.warn(std::string(format.name) + " holds " + DepthName(format.deepest) +
                         " samples at most: the " + DepthName(image.depth) +
                         " picture is written as " + DepthName(format.deepest) +
                         (image.depth == SampleDepth::F32 ? ", values above 1.0 as white" : ""));
    }
    const Image& written = converted ? *converted : image;
    // Standard output and other streams get the file whole or nothing, as a file does: it is
    // encoded in memory first, so that a failed or cancelled run sends no cut-off image.
    const bool toStandardOutput = IsStandardStream(path) || options.stream;
    char* encodedBytes = nullptr;
    size_t encodedSize = 0;
    OwnedFile file(toStandardOutput ? open_memstream(&encodedBytes, &encodedSize)
                                    : std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    const bool encoded = format.write(file.get(), written, options, error);
    const bool flushed = encoded && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    const int why = errno;
    const bool closed = std::fclose(file.release()) == 0;
    std::unique_ptr<char, decltype(&std::free)> owned(encodedBytes, &std::free);
    if (!encoded)
        return false;
    if (!flushed || !closed) {
        error = std::string("cannot write: ") + std::strerror(flushed ? errno : why);
        return false;
    }
    return !toStandardOutput || CopyToOutput(path, encodedBytes, encodedSize, options, error);
}
