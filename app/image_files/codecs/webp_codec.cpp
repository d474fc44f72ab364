// WebP through libwebp, read from and written to memory: lossy and lossless pictures with or
// without alpha; animations are refused. The profile, EXIF and XMP travel as the container's
// chunks (libwebpmux and libwebpdemux).
#include <algorithm>
#include <cstring>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/metadata/exiv2_metadata.h"

namespace {

const char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

void ReadChunks(const std::vector<uint8_t>& file, ImageMetadata& metadata)
{
    const WebPData data = {file.data(), file.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (demuxer == nullptr)
        return;
    const auto chunk = [&](const char* name, auto assign) {
        WebPChunkIterator iterator;
        if (WebPDemuxGetChunk(demuxer, name, 1, &iterator)) {
            const uint8_t* bytes = iterator.chunk.bytes;
            assign(bytes, bytes + iterator.chunk.size);
            WebPDemuxReleaseChunkIterator(&iterator);
        }
    };
    chunk("ICCP", [&](const uint8_t* begin, const uint8_t* end) {
        metadata.iccProfile.assign(begin, end);
    });
    chunk("EXIF", [&](const uint8_t* begin, const uint8_t* end) {
        // Some writers keep JPEG's "Exif\0\0" before the TIFF structure.
        if (end - begin > 6 && std::memcmp(begin, kExifHeader, 6) == 0)
            begin += 6;
        metadata.exif.assign(begin, end);
    });
    chunk("XMP ", [&](const uint8_t* begin, const uint8_t* end) {
        metadata.xmp.assign(reinterpret_cast<const char*>(begin), size_t(end - begin));
    });
    WebPDemuxDelete(demuxer);
}

struct Cancellation {
    const WriteOptions* options;
    bool cancelled = false;
};

int OnProgress(int, const WebPPicture* picture)
{
    auto* cancellation = static_cast<Cancellation*>(picture->user_data);
    cancellation->cancelled =
        cancellation->options->cancelled && cancellation->options->cancelled();
    return cancellation->cancelled ? 0 : 1;
}

// The bitstream in its container with the metadata chunks; false when libwebpmux cannot.
bool AddChunks(std::vector<uint8_t>& file, const ImageMetadata& metadata)
{
    // WebP states a resolution only in EXIF, which then holds it alone when there was none.
    const std::vector<uint8_t> exif =
        metadata.exif.empty() ? ExifOfResolution(metadata.resolution) : metadata.exif;
    const std::string& xmp = metadata.XmpFor("WebP");
    if (metadata.iccProfile.empty() && exif.empty() && xmp.empty())
        return true;
    const WebPData bitstream = {file.data(), file.size()};
    WebPMux* mux = WebPMuxCreate(&bitstream, 0);
    bool ok = mux != nullptr;
    const auto set = [&](const char* name, const void* bytes, size_t size) {
        const WebPData chunk = {static_cast<const uint8_t*>(bytes), size};
        ok = ok && (size == 0 || WebPMuxSetChunk(mux, name, &chunk, 0) == WEBP_MUX_OK);
    };
    set("ICCP", metadata.iccProfile.data(), metadata.iccProfile.size());
    set("EXIF", exif.data(), exif.size());
    set("XMP ", xmp.data(), xmp.size());
    WebPData assembled = {nullptr, 0};
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    if (ok)
        file.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return ok;
}

// Decoded straight into the image, a slice of the file at a time, so that a read can be
// cancelled and its progress told.
bool DecodeInto(const std::vector<uint8_t>& file, const ReadOptions& options, Image& image,
                std::string& error)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        error = "libwebp does not match its headers";
        return false;
    }
    config.options.use_threads = 1; // filtering on a thread of its own, behind the decoding
    WebPDecBuffer& output = config.output;
    output.colorspace = image.channels == 4 ? MODE_RGBA : MODE_RGB;
    output.is_external_memory = 1;
    output.u.RGBA.rgba = image.pixels.data();
    output.u.RGBA.stride = int(image.RowBytes());
    output.u.RGBA.size = image.pixels.size();
    WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
    if (decoder == nullptr) {
        error = "not enough memory to decode the WebP";
        return false;
    }
    constexpr size_t kSlice = 256 * 1024;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    bool cancelled = false;
    for (size_t at = 0; at < file.size() && status == VP8_STATUS_SUSPENDED; at += kSlice) {
        cancelled = options.cancelled && options.cancelled();
        if (cancelled)
            break;
        status = WebPIAppend(decoder, file.data() + at, std::min(kSlice, file.size() - at));
        if (options.progress)
            options.progress(double(std::min(file.size(), at + kSlice)) / double(file.size()));
    }
    WebPIDelete(decoder);
    if (cancelled)
        error = "cancelled";
    else if (status == VP8_STATUS_SUSPENDED)
        error = "damaged WebP: the file ends early";
    else if (status != VP8_STATUS_OK)
        error = "damaged WebP: the picture cannot be decoded";
    return status == VP8_STATUS_OK && !cancelled;
}

} // namespace

bool DecodeWebP(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error)
{
    std::vector<uint8_t> file;
    if (!in.ReadAll(file, "WebP", error))
        return false;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
        error = "damaged WebP: the header cannot be read";
        return false;
    }
    if (features.has_animation) {
        error = "animated WebP images are not supported (the filter takes one picture)";
        return false;
    }
    const int channels = features.has_alpha ? 4 : 3;
    // libwebp decodes into the whole picture, so its room is taken at once (at most 16383 x
    // 16383 pixels, and never beyond the memory limit).
    if (!AllocateImage(image, features.width, features.height, channels, error, options.cancelled))
        return false;
    if (!DecodeInto(file, options, image, error))
        return false;
    ReadChunks(file, image.metadata);
    info.lossless = features.format == 2;
    return true;
}

bool EncodeWebP(FILE* out, const Image& image, const WriteOptions& options, std::string& error)
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        error = "cannot write WebP: libwebp does not match its headers";
        return false;
    }
    config.lossless = options.lossless ? 1 : 0;
    config.quality = options.lossless ? 75.0f : float(options.quality);
    config.exact = 1;        // colour under transparent pixels is kept, as alpha travels untouched
    config.thread_level = 1; // analysis and coding overlapped, as `cwebp -mt`: the same bytes
    picture.use_argb = options.lossless ? 1 : 0;
    picture.width = image.width;
    picture.height = image.height;
    Cancellation cancellation{&options};
    picture.progress_hook = OnProgress;
    picture.user_data = &cancellation;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const int stride = int(image.RowBytes());
    const bool imported = image.channels == 4
                              ? WebPPictureImportRGBA(&picture, image.pixels.data(), stride)
                              : WebPPictureImportRGB(&picture, image.pixels.data(), stride);
    const bool encoded = imported && WebPEncode(&config, &picture);
    const int code = picture.error_code;
    WebPPictureFree(&picture);
    std::vector<uint8_t> file(writer.mem, writer.mem + (encoded ? writer.size : 0));
    WebPMemoryWriterClear(&writer);
    if (!encoded) {
        error = cancellation.cancelled ? "cancelled"
                                       : "cannot write WebP: libwebp error " + std::to_string(code);
        return false;
    }
    if (!AddChunks(file, image.metadata) && options.warn)
        options.warn("libwebpmux cannot add the profile, EXIF and XMP; the file is written "
                     "without them");
    return WriteBytes(out, file, error);
}
