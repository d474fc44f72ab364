#include "app/image_files/codecs/rows_ahead.h"

#include <algorithm>

#include "app/image_files/encoding/encoder_pool.h"
#include "app/image_files/image/image_limits.h"

namespace {

constexpr size_t kChunkBytes = 4 << 20;

} // namespace

void RowsAhead::Begin(Image& image)
{
    image_ = &image;
    base_ = image.pixels.data();
    rowBytes_ = image.RowBytes();
    ready_ = 0;
    chunkRows_ = int32_t(std::max<size_t>(16, kChunkBytes / std::max<size_t>(rowBytes_, 1)));
}

RowsAhead::~RowsAhead()
{
    Finish();
}

void RowsAhead::Start()
{
    if (ready_ >= image_->height)
        return;
    Image& image = *image_;
    try {
        auto chunk = std::make_unique<Chunk>();
        chunk->claim = std::make_shared<Claim>();
        chunk->claim->rows = std::min(image.height, ready_ + chunkRows_);
        chunk->done = EncoderPool().Submit([claim = chunk->claim, &image] {
            if (!claim->taken.exchange(true))
                GrowRows(image, claim->rows);
        });
        pending_ = std::move(chunk);
    } catch (...) { // no room for the task: the decoder grows the rows itself
    }
}

void RowsAhead::Need(int32_t rows)
{
    const int32_t decoded = ready_; // the rows asked for before, which the decoder has filled
    while (ready_ < rows) {
        if (!pending_) {
            ready_ = std::min(image_->height, rows);
            GrowRows(*image_, ready_);
            break;
        }
        if (!pending_->claim->taken.exchange(true))
            GrowRows(*image_, pending_->claim->rows);
        else
            pending_->done.wait();
        ready_ = pending_->claim->rows;
        pending_.reset();
    }
    // Only once a chunk's worth of rows came from the file: a header claiming rows that its
    // data does not hold costs nothing ahead.
    if (!pending_ && decoded >= chunkRows_)
        Start();
}

void RowsAhead::Finish()
{
    if (pending_ && pending_->claim->taken.exchange(true))
        pending_->done.wait();
    pending_.reset();
}
