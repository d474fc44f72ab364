// The rows of a PNG image unfiltered in place on a thread of their own, behind the inflating
// (or, where no thread can be had, all at the end on the caller's): each filtered row (its
// type byte, then its bytes) becomes the image row it holds, moved up over the type bytes
// before it; 16-bit samples are turned to the machine's byte order. Ahead of the inflating,
// the same thread has the system fault in the memory the rows will soon be written to, which
// it otherwise does, zeroing each page, on the inflating thread as it writes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "app/image_files/image/image.h"

class PngUnfilterWorker {
public:
    // image.pixels holds the filtered rows as they are inflated, its room reserved for them.
    explicit PngUnfilterWorker(Image& image);
    ~PngUnfilterWorker(); // stops where it is
    PngUnfilterWorker(const PngUnfilterWorker&) = delete;
    PngUnfilterWorker& operator=(const PngUnfilterWorker&) = delete;

    // The first `rows` filtered rows are final and no longer read by the inflating.
    void Release(int32_t rows);
    // The first `bytes` bytes of the reserved room will be written soon.
    void Prefault(size_t bytes);
    // Waits until every row is unfiltered; false on a filter type beyond Paeth.
    bool Finish();

private:
    void Work(); // [worker-thread]

    Image& image_;
    uint8_t* const base_; // stays: the rows grow within the room reserved for them
    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t released_ = 0;
    size_t prefaultTo_ = 0; // bytes asked to be faulted in
    size_t prefaulted_ = 0; // [worker-thread] bytes faulted in
    bool stopping_ = false;
    bool failed_ = false;
    bool done_ = false;
    std::thread thread_;
};
