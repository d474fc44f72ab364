/*
 * Recycles pixel buffers between threads: Keep stores emptied vectors up to the caller's limit,
 * Take hands one back, and one mutex guards both the list and its byte total.
 */
#include "app/cli/spare_pixels.h"

#include <algorithm>

void SparePixels::Keep(std::vector<uint8_t> pixels, size_t wanted)
{
    if (pixels.capacity() == 0)
        return;
    // Drops the contents but leaves the capacity, which is what `bytes_` counts.
    pixels.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() >= wanted)
        return; // freed as `pixels` ends
    bytes_ += pixels.capacity();
    kept_.push_back(std::move(pixels));
}

std::vector<uint8_t> SparePixels::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.empty())
        return {};
    const auto largest =
        std::max_element(kept_.begin(), kept_.end(),
                         [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    std::vector<uint8_t> taken = std::move(*largest);
    kept_.erase(largest);
    bytes_ -= taken.capacity();
    return taken;
}

uint64_t SparePixels::Bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}
