// Each filter written once for a constant pixel size, so that the byte loops unroll; the
// bytes are taken strictly in order, which lets the output overlap the input behind it.
#include "app/image_files/codecs/png_unfilter.h"

#include "app/image_files/codecs/png_paeth.h"

namespace {

// Paeth with the pixel to the left and the one above it held in registers: read back from the
// output, each pixel waited for the stores before it, and took half as long again.
template <int Bpp>
void UndoPaeth(const uint8_t* in, const uint8_t* above, size_t size, uint8_t* out)
{
    int left[Bpp] = {}, aboveLeft[Bpp] = {}; // zeros left of the first pixel
    const auto undo = [&](size_t i, size_t k) {
        const int up = above[i + k];
        left[k] = uint8_t(in[i + k] + PaethPredictor(left[k], up, aboveLeft[k]));
        aboveLeft[k] = up;
        out[i + k] = uint8_t(left[k]);
    };
    size_t i = 0;
    for (; i + Bpp <= size; i += Bpp)
        for (size_t k = 0; k < size_t(Bpp); ++k)
            undo(i, k);
    for (size_t k = 0; i + k < size; ++k) // a part of a pixel, in no row of ours
        undo(i, k);
}

template <int Bpp>
bool Unfilter(uint8_t filter, const uint8_t* in, const uint8_t* above, size_t size, uint8_t* out)
{
    const size_t lead = size < size_t(Bpp) ? size : size_t(Bpp);
    switch (filter) {
    case 0:
        for (size_t i = 0; i < size; ++i)
            out[i] = in[i];
        return true;
    case 1:
        for (size_t i = 0; i < lead; ++i)
            out[i] = in[i];
        for (size_t i = lead; i < size; ++i)
            out[i] = uint8_t(in[i] + out[i - Bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < size; ++i)
            out[i] = uint8_t(in[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < lead; ++i)
            out[i] = uint8_t(in[i] + (above[i] >> 1));
        for (size_t i = lead; i < size; ++i)
            out[i] = uint8_t(in[i] + ((out[i - Bpp] + above[i]) >> 1));
        return true;
    case 4:
        UndoPaeth<Bpp>(in, above, size, out);
        return true;
    default:
        return false;
    }
}

template <int Bpp> bool UnfilterFirst(uint8_t filter, const uint8_t* in, size_t size, uint8_t* out)
{
    // Above the first row all is zero: Up is None, Paeth is Sub, Average halves the left.
    switch (filter) {
    case 2:
        return Unfilter<Bpp>(0, in, nullptr, size, out);
    case 4:
        return Unfilter<Bpp>(1, in, nullptr, size, out);
    case 3: {
        const size_t lead = size < size_t(Bpp) ? size : size_t(Bpp);
        for (size_t i = 0; i < lead; ++i)
            out[i] = in[i];
        for (size_t i = lead; i < size; ++i)
            out[i] = uint8_t(in[i] + (out[i - Bpp] >> 1));
        return true;
    }
    default:
        return Unfilter<Bpp>(filter, in, nullptr, size, out);
    }
}

template <int Bpp>
bool UnfilterAny(uint8_t filter, const uint8_t* in, const uint8_t* above, size_t size, uint8_t* out)
{
    return above ? Unfilter<Bpp>(filter, in, above, size, out)
                 : UnfilterFirst<Bpp>(filter, in, size, out);
}

} // namespace

bool UnfilterPngRow(uint8_t filter, const uint8_t* filtered, const uint8_t* previous,
                    size_t rowBytes, int bytesPerPixel, uint8_t* out)
{
    switch (bytesPerPixel) {
    case 3:
        return UnfilterAny<3>(filter, filtered, previous, rowBytes, out);
    case 4:
        return UnfilterAny<4>(filter, filtered, previous, rowBytes, out);
    case 6:
        return UnfilterAny<6>(filter, filtered, previous, rowBytes, out);
    default:
        return UnfilterAny<8>(filter, filtered, previous, rowBytes, out);
    }
}
