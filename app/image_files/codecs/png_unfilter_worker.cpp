#include "app/image_files/codecs/png_unfilter_worker.h"

#include <sys/mman.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "app/image_files/codecs/png_unfilter.h"

namespace {

bool LittleEndian()
{
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

// Faults in the pages of [begin, end) as a write would, their bytes unchanged; a system that
// cannot leaves them to the first write.
void FaultIn(uint8_t* begin, uint8_t* end)
{
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) / page * page;
    const auto last = reinterpret_cast<uintptr_t>(end);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

} // namespace

PngUnfilterWorker::PngUnfilterWorker(Image& image) : image_(image), base_(image.pixels.data())
{
    try {
        thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had under a limit: Finish unfilters the rows on its caller's.
    }
}

PngUnfilterWorker::~PngUnfilterWorker()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PngUnfilterWorker::Release(int32_t rows)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (rows <= released_)
            return;
        released_ = rows;
    }
    changed_.notify_all();
}

void PngUnfilterWorker::Prefault(size_t bytes)
{
    if (!thread_.joinable())
        return; // no thread to do it ahead
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (bytes <= prefaultTo_)
            return;
        prefaultTo_ = bytes;
    }
    changed_.notify_all();
}

bool PngUnfilterWorker::Finish()
{
    Release(image_.height);
    if (!thread_.joinable())
        Work();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    return !failed_;
}

void PngUnfilterWorker::Work()
{
    uint8_t* const base = base_;
    const size_t rowBytes = image_.RowBytes();
    const int pixelBytes = int(image_.PixelBytes());
    // 16-bit samples are turned a row late, once the row below has used them.
    const bool swap = image_.depth == SampleDepth::U16 && LittleEndian();
    const auto swapRow = [&](int32_t y) {
        uint8_t* row = base + size_t(y) * rowBytes;
        for (size_t i = 0; i + 1 < rowBytes; i += 2)
            std::swap(row[i], row[i + 1]);
    };
    bool failed = false;
    for (int32_t y = 0; y < image_.height && !failed;) {
        int32_t ready;
        size_t prefault;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock,
                          [&] { return stopping_ || released_ > y || prefaultTo_ > prefaulted_; });
            if (stopping_)
                break;
            ready = released_;
            prefault = prefaultTo_;
        }
        if (prefault > prefaulted_) { // first: the inflating writes there soon, the rows can wait
            FaultIn(base + prefaulted_, base + prefault);
            prefaulted_ = prefault;
        }
        for (; y < ready; ++y) {
            const uint8_t* in = base + size_t(y) * (rowBytes + 1);
            uint8_t* out = base + size_t(y) * rowBytes;
            if (!UnfilterPngRow(in[0], in + 1, y > 0 ? out - rowBytes : nullptr, rowBytes,
                                pixelBytes, out)) {
                failed = true;
                break;
            }
            if (swap && y > 0)
                swapRow(y - 1);
        }
        if (swap && y == image_.height)
            swapRow(y - 1);
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        failed_ = failed;
        done_ = true;
    }
    changed_.notify_all();
}
