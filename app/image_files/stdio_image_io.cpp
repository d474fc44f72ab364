// Image files on Linux: the format is recognised from the first bytes, then libpng or
// libjpeg reads the rest; "-" stands for standard input or output.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <png.h>

#include "app/image_files/image_format.h"
#include "app/image_files/stdio_codecs.h"

InputStream::InputStream(FILE* file, const ReadOptions& options) : file_(file), options_(options) {}

bool InputStream::Cancelled() const
{
    return options_.cancelled && options_.cancelled();
}

size_t InputStream::Read(void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < size && headUsed_ < headSize_)
        bytes[got++] = head_[headUsed_++];
    while (got < size) {
        got += std::fread(bytes + got, 1, size - got, file_);
        // Ctrl-C interrupts a read from a pipe; it ends the read only when it cancels it.
        if (got == size || !std::ferror(file_) || errno != EINTR || Cancelled())
            break;
        std::clearerr(file_);
    }
    return got;
}

size_t InputStream::Peek(uint8_t* data, size_t size)
{
    size = size < sizeof head_ ? size : sizeof head_;
    while (headSize_ < size) {
        const size_t got = std::fread(head_ + headSize_, 1, size - headSize_, file_);
        headSize_ += got;
        if (got == 0 && (!std::ferror(file_) || errno != EINTR || Cancelled()))
            break;
        std::clearerr(file_);
    }
    const size_t peeked = headSize_ < size ? headSize_ : size;
    std::memcpy(data, head_, peeked);
    return peeked;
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

bool Decode(FILE* file, const ReadOptions& options, Image& image, ImageFileInfo& info,
            std::string& error)
{
    InputStream in(file, options);
    uint8_t head[8] = {};
    const size_t got = in.Peek(head, sizeof head);
    if (got == sizeof head && png_sig_cmp(head, 0, sizeof head) == 0)
        return DecodePng(in, options, image, info, error);
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return DecodeJpeg(in, options, image, info, error);
    error = in.Cancelled() ? "cancelled"
            : got == 0 && std::ferror(file) != 0
                ? std::string("cannot read: ") + std::strerror(errno)
                : "not a PNG or JPEG file";
    return false;
}

// Ctrl-C interrupts a write into a full pipe; it ends the write only when it cancels it.
bool CopyToStandardOutput(const char* bytes, size_t size, const WriteOptions& options,
                          std::string& error)
{
    size_t written = 0;
    while (written < size) {
        written += std::fwrite(bytes + written, 1, size - written, stdout);
        if (written == size)
            break;
        if (options.cancelled && options.cancelled()) {
            error = "cancelled";
            return false;
        }
        if (errno != EINTR) {
            error = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        std::clearerr(stdout);
    }
    if (std::fflush(stdout) != 0) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool ReadImage(const std::string& path, Image& image, std::string& error,
               const ReadOptions& options, ImageFileInfo* info)
{
    Image decoded;
    ImageFileInfo found;
    bool ok = false;
    if (IsStandardStream(path)) {
        ok = Decode(stdin, options, decoded, found, error);
    } else {
        OwnedFile file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        ok = Decode(file.get(), options, decoded, found, error);
    }
    if (!ok)
        return false;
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
    // Standard output gets the file whole or nothing, as a file does: it is encoded in memory
    // first, so that a failed or cancelled run sends no cut-off image down the pipe.
    const bool toStandardOutput = IsStandardStream(path);
    char* encodedBytes = nullptr;
    size_t encodedSize = 0;
    OwnedFile file(toStandardOutput ? open_memstream(&encodedBytes, &encodedSize)
                                    : std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    const bool encoded = options.format == ImageFormat::Jpeg
                             ? EncodeJpeg(file.get(), image, options, error)
                             : EncodePng(file.get(), image, options, error);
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
    return !toStandardOutput || CopyToStandardOutput(encodedBytes, encodedSize, options, error);
}
