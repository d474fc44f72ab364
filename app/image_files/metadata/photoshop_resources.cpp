// Blocks are walked by their sizes, never trusted beyond the data given.
#include "app/image_files/metadata/photoshop_resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kIptc = 0x0404;
constexpr uint16_t kThumbnails[] = {0x0409, 0x040C}; // Photoshop 4 and 5 on

uint32_t BigEndian(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

} // namespace

std::vector<uint8_t> OtherPhotoshopResources(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> kept;
    size_t at = 0;
    // Twelve bytes is the smallest block: signature 4, id 2, empty name 2, size 4. The walk stops
    // at the first bytes that are no block, and the blocks collected so far are still returned.
    while (at + 12 <= size && std::memcmp(data + at, "8BIM", 4) == 0) {
        const uint16_t id = uint16_t(BigEndian(data + at + 4, 2));
        // The length byte and the text are rounded up to an even count: a name of 0 letters takes
        // 2 bytes, one of 3 takes 4 and one of 4 takes 6.
        const size_t name = (size_t(data[at + 6]) + 2) & ~size_t(1); // length byte and text
        const size_t sizeAt = at + 6 + name;
        if (sizeAt + 4 > size)
            break;
        const size_t length = BigEndian(data + sizeAt, 4);
        const size_t end = sizeAt + 4 + length + (length & 1);
        // Data of odd length is followed by a padding byte, so 5 bytes take 6. The last block may
        // lack that byte, hence the one byte of slack here and the min in the copy below. The
        // length is also tested alone, since a huge one could wrap the sum where size_t has 32
        // bits.
        if (length > size || end > size + (length & 1))
            break;
        const bool thumbnail = id == kThumbnails[0] || id == kThumbnails[1];
        if (id != kIptc && !thumbnail)
            kept.insert(kept.end(), data + at, data + std::min(end, size));
        at = end;
    }
    if (kept.size() % 2 != 0) // a last block cut at the marker's end, padded again
        kept.push_back(0);
    return kept;
}

std::vector<uint8_t> PhotoshopResources(const std::vector<uint8_t>& others,
                                        const std::vector<uint8_t>& iptc)
{
    std::vector<uint8_t> blocks = others;
    if (iptc.empty())
        return blocks;
    const uint32_t length = uint32_t(iptc.size());
    // The size is stored high byte first and counts the data without its padding: 300 bytes give
    // 0, 0, 1, 44.
    const uint8_t head[] = {'8',
                            'B',
                            'I',
                            'M',
                            kIptc >> 8,
                            kIptc & 0xFF,
                            0,
                            0, // no name
                            uint8_t(length >> 24),
                            uint8_t(length >> 16),
                            uint8_t(length >> 8),
                            uint8_t(length)};
    blocks.insert(blocks.end(), head, head + sizeof head);
    blocks.insert(blocks.end(), iptc.begin(), iptc.end());
    if (length % 2 != 0)
        blocks.push_back(0);
    return blocks;
}
