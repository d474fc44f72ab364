// The rows of a reserved image made ready ahead of a decoder that fills them in turn: zeroed,
// their pages faulted in, on the encoder pool a chunk ahead, so that the decoding thread does
// not wait on the memory. The first chunk is grown as it is decoded, so that a header claiming
// rows its data does not hold costs nothing ahead; after that, a chunk at most. A chunk not
// yet begun when the decoder reaches it is grown by the decoder itself, so that a busy pool
// never holds it up.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

#include "app/image_files/image_io.h"

class RowsAhead {
public:
    RowsAhead() = default;
    ~RowsAhead();
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // `image` is reserved (ReserveImage) and has no rows yet; until Finish, the decoder
    // reaches its rows through Row alone, for the image's vector grows meanwhile.
    void Begin(Image& image);
    // Makes rows [0, rows) ready; those asked for before are filled. [decoder thread]
    void Need(int32_t rows);
    uint8_t* Row(int32_t y) const
    {
        return base_ + size_t(y) * rowBytes_;
    }
    // Waits for the chunk in flight; the image is the caller's again.
    void Finish();

private:
    // Shared with the pool's task, which must not hold its own future.
    struct Claim {
        std::atomic<bool> taken{false}; // by the pool's task or by the decoder
        int32_t rows = 0;               // the image's rows once the chunk is grown
    };
    struct Chunk {
        std::shared_ptr<Claim> claim;
        std::future<void> done;
    };
    void Start(); // the next chunk, on the pool

    Image* image_ = nullptr;
    uint8_t* base_ = nullptr;
    size_t rowBytes_ = 0;
    int32_t ready_ = 0, chunkRows_ = 0;
    std::unique_ptr<Chunk> pending_;
};
