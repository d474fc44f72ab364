// Photoshop's image resource blocks, as a JPEG's APP13 marker holds them after its
// "Photoshop 3.0" name: each "8BIM", a two-byte id, a padded name, a four-byte size and the
// padded data. IPTC is one of them (id 0x0404); the others (copyright flag, URLs, print
// settings …) are kept as they are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The blocks other than IPTC and the thumbnails (which would show the picture without its
// flare), as stored; empty when there are none or the resources cannot be read.
std::vector<uint8_t> OtherPhotoshopResources(const uint8_t* data, size_t size);
// Those blocks followed by one that holds these IPTC datasets, byte for byte as they are, so
// that times and every other field stay as stored.
std::vector<uint8_t> PhotoshopResources(const std::vector<uint8_t>& others,
                                        const std::vector<uint8_t>& iptc);
