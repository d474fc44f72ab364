// What the Linux codecs share: the input stream that recognition peeks into and every reader
// reads from, and whole writes to an output stream.
#include "app/image_files/codecs/stdio_codecs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/image_files/image/image_limits.h"

namespace {

} // namespace

InputStream::InputStream(int descriptor, const ReadOptions& options)
    : descriptor_(descriptor), options_(options)
{
}

bool InputStream::Cancelled() const
{
    return options_.cancelled && options_.cancelled();
}

// Zero stands for no known size: a pipe, a failed fstat and an empty file all give it.
uint64_t InputStream::FileSize() const
{
    struct stat status {};
    return fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
               ? uint64_t(status.st_size)
               : 0;
}

// Gives the file offset of the buffer's first byte, for reading by offset instead of through the
// stream. With 64 bytes peeked from a descriptor that began at 100, lseek gives 164 and start is
// 100. A failed lseek gives -1, which is below end_ and so refused.
bool InputStream::RegularFile(int* descriptor, uint64_t* start) const
{
    const off_t at = lseek(descriptor_, 0, SEEK_CUR); // past the peeked bytes
    if (FileSize() == 0 || at < off_t(end_))
        return false;
    *descriptor = descriptor_;
    *start = uint64_t(at) - end_;
    return true;
}

// True once at least one byte was added; false at the end of the input, on cancelling, on a read
// error (kept in failure_) or when the buffer has no room behind end_.
bool InputStream::Fill()
{
    if (begin_ == end_)
        begin_ = end_ = 0;
    while (end_ < sizeof buffer_ && failure_ == 0) {
        if (Cancelled())
            return false;
        pollfd wanted{descriptor_, POLLIN, 0};
        // The wait is bounded so that cancelling is noticed while a pipe stays silent. A poll
        // error other than EINTR goes on to read, whose own result then decides.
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

// Returns fewer bytes than asked only when Fill gives up, so a short count alone does not tell the
// end from a failure or cancelling.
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

// The bytes stay in the buffer for the next Read, since begin_ does not move.
size_t InputStream::Peek(uint8_t* data, size_t size)
{
    size = std::min(size, sizeof buffer_);
    while (end_ - begin_ < size && Fill()) {
    }
    const size_t peeked = std::min(size, end_ - begin_);
    std::memcpy(data, buffer_ + begin_, peeked);
    return peeked;
}

// Appends to what bytes already holds.
bool InputStream::ReadAll(std::vector<uint8_t>& bytes, const char* format, std::string& error)
{
    const uint64_t limit = MemoryLimitBytes();
    size_t size = bytes.size();
    // A file's room is taken once, for what it holds: growing by halves would copy it and hold
    // half as much again.
    struct stat status {};
    // The extra 65536 keep the loop below from growing the vector just to find the end: into an
    // empty vector, a file of 1,000,000 bytes leaves exactly 65536 spare, which is enough.
    if (fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        uint64_t(status.st_size) < limit)
        bytes.resize(std::max(size, size_t(status.st_size)) + 65536);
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
    // A zero from Read ended the loop for whichever reason; the end of the input is what remains
    // once these two are ruled out.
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

bool WriteBytes(FILE* out, const void* bytes, size_t size, std::string& error)
{
    if (std::fwrite(bytes, 1, size, out) == size)
        return true;
    error = std::string("cannot write: ") + std::strerror(errno);
    return false;
}

bool WriteBytes(FILE* out, const std::vector<uint8_t>& bytes, std::string& error)
{
    return WriteBytes(out, bytes.data(), bytes.size(), error);
}

// pread leaves the descriptor's own position alone. failure is written only on an error, so the
// caller sets it beforehand; the bytes read until then still count.
uint64_t ReadFileAt(int descriptor, uint64_t offset, uint8_t* to, uint64_t count, int& failure)
{
    uint64_t got = 0;
    while (got < count) {
        const ssize_t read = pread(descriptor, to + got, size_t(count - got), off_t(offset + got));
        if (read > 0) {
            got += uint64_t(read);
        } else if (read == 0) {
            break;
        } else if (errno != EINTR) {
            failure = errno;
            break;
        }
    }
    return got;
}
