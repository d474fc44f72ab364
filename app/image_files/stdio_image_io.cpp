// Image files on Linux: the format is recognised from the first bytes, then libpng or
// libjpeg reads the rest; "-" stands for standard input or output.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/image_files/exiv2_metadata.h"
#include "app/image_files/image_format.h"
#include "app/image_files/image_limits.h"
#include "app/image_files/orientation.h"
#include "app/image_files/stdio_codecs.h"

namespace {

constexpr int kPollMilliseconds = 20; // how long a read or write waits before it looks again

} // namespace

InputStream::InputStream(int descriptor, const ReadOptions& options)
    : descriptor_(descriptor), options_(options)
{
}

bool InputStream::Cancelled() const
{
    return options_.cancelled && options_.cancelled();
}

bool InputStream::Fill()
{
    if (begin_ == end_)
        begin_ = end_ = 0;
    while (end_ < sizeof buffer_ && failure_ == 0) {
        if (Cancelled())
            return false;
        pollfd wanted{descriptor_, POLLIN, 0};
        const int ready = poll(&wanted, 1, kPollMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t got = read(descriptor_, buffer_ + end_, sizeof buffer_ - end_);
        if (got > 0) {
            end_ += size_t(got);
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR && errno != EAGAIN)
            failure_ = errno;
    }
    return false;
}

size_t InputStream::Read(void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < size) {
        if (begin_ == end_ && !Fill())
            break;
        const size_t take = std::min(size - got, end_ - begin_);
        std::memcpy(bytes + got, buffer_ + begin_, take);
        begin_ += take;
        got += take;
    }
    return got;
}

size_t InputStream::Peek(uint8_t* data, size_t size)
{
    size = std::min(size, sizeof buffer_);
    while (end_ - begin_ < size && Fill()) {
    }
    const size_t peeked = std::min(size, end_ - begin_);
    std::memcpy(data, buffer_ + begin_, peeked);
    return peeked;
}

bool InputStream::ReadAll(std::vector<uint8_t>& bytes, const char* format, std::string& error)
{
    const uint64_t limit = MemoryLimitBytes();
    bytes.clear();
    size_t size = 0;
    for (;;) {
        if (bytes.size() - size < 65536) {
            if (bytes.size() >= limit) {
                error = std::string("the ") + format + " file is larger than the memory allows";
                return false;
            }
            bytes.resize(bytes.size() + std::max<size_t>(65536, bytes.size() / 2));
        }
        const size_t got = Read(bytes.data() + size, bytes.size() - size);
        size += got;
        if (got == 0)
            break;
    }
    bytes.resize(size);
    if (Cancelled()) {
        error = "cancelled";
        return false;
    }
    if (failure_ != 0) {
        error = std::string("cannot read: ") + std::strerror(failure_);
        return false;
    }
    return true;
}

bool WriteBytes(FILE* out, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size())
        return true;
    error = std::string("cannot write: ") + std::strerror(errno);
    return false;
}

std::string NotRgbRefusal(const std::string& kind, bool convertible)
{
    return kind + " images are not supported (the filter works on 8-bit RGB" +
           (convertible ? "; --convert converts them)" : ")");
}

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
    uint8_t head[8] = {};
    const size_t got = in.Peek(head, sizeof head);
    if (got == sizeof head && png_sig_cmp(head, 0, sizeof head) == 0)
        return DecodePng(in, options, image, info, error);
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return DecodeJpeg(in, options, image, info, error);
    // Classic and big TIFF, in either byte order.
    if (got >= 4 &&
        ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))))
        return DecodeTiff(in, options, image, info, error);
    uint8_t riff[12] = {};
    if (in.Peek(riff, sizeof riff) == sizeof riff && std::memcmp(riff, "RIFF", 4) == 0 &&
        std::memcmp(riff + 8, "WEBP", 4) == 0)
        return DecodeWebP(in, options, image, info, error);
    error = in.Cancelled() ? "cancelled"
            : got == 0 && in.Failure() != 0
                ? std::string("cannot read: ") + std::strerror(in.Failure())
                : "not a PNG, JPEG, TIFF or WebP file";
    return false;
}

bool Encode(FILE* file, const Image& image, const WriteOptions& options, std::string& error)
{
    switch (options.format) {
    case ImageFormat::Jpeg:
        return EncodeJpeg(file, image, options, error);
    case ImageFormat::Tiff:
        return EncodeTiff(file, image, options, error);
    case ImageFormat::WebP:
        return EncodeWebP(file, image, options, error);
    default:
        return EncodePng(file, image, options, error);
    }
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

bool ReadImage(const std::string& path, Image& image, std::string& error,
               const ReadOptions& options, ImageFileInfo* info)
{
    Image decoded;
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
    if (!ok || !TurnUpright(decoded, ExifOrientation(decoded.metadata.exif), error))
        return false;
    std::string note;
    FollowPixels(decoded.metadata, decoded.width, decoded.height, note);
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
    const bool encoded = Encode(file.get(), image, options, error);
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
