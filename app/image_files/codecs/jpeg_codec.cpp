// Reading JPEG through libjpeg (libjpeg-turbo): baseline and progressive files, YCbCr or RGB
// as 8-bit RGB (greyscale and CMYK only when conversion was asked for). The metadata of
// jpeg_markers.h is kept. The file comes in chunks as libjpeg asks for them. Where restart
// markers may cut it into strips to decode at once, a regular file's strips are read by their
// offsets and a pipe is read whole.
//
// libjpeg reports errors by longjmp, so each setjmp sits in a function whose own locals are
// all trivial; everything with a destructor lives in the caller's frame.
#include <algorithm>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <vector>

#include "app/image_files/codecs/cmyk_to_rgb.h"
#include "app/image_files/codecs/jpeg_strip_decoder.h"
#include "app/image_files/codecs/rows_ahead.h"
#include "app/image_files/codecs/stdio_codecs.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/metadata/colour_profile.h"
#include "app/image_files/metadata/jpeg_markers.h"

namespace {

constexpr size_t kChunk = 1 << 16; // read at a time

// libjpeg's input from the stream. While `keep` is set every chunk is appended to `bytes`, so
// that the file read so far is there whole; otherwise `bytes` holds the latest chunk.
struct StreamSource {
    jpeg_source_mgr base;
    InputStream* in;
    std::vector<uint8_t>* bytes;
    bool keep;
    bool whole; // `bytes` holds the whole file: past it is the end
    bool cancelled;
    int failure; // errno of a failed read
};

StreamSource& SourceOf(j_decompress_ptr cinfo)
{
    return *reinterpret_cast<StreamSource*>(cinfo->src);
}

// As libjpeg's memory source does at the end of its data: the file is cut short.
boolean EndOfFile(j_decompress_ptr cinfo)
{
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = sizeof kEnd;
    return TRUE;
}

boolean FillInput(j_decompress_ptr cinfo)
{
    StreamSource& s = SourceOf(cinfo);
    if (s.whole)
        return EndOfFile(cinfo);
    if (!s.keep)
        s.bytes->clear();
    const size_t at = s.bytes->size();
    bool grown = true;
    try {
        s.bytes->resize(at + kChunk);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    const size_t got = s.in->Read(s.bytes->data() + at, kChunk);
    s.bytes->resize(at + got);
    if (got == 0) {
        s.cancelled = s.in->Cancelled();
        s.failure = s.in->Failure();
        if (s.cancelled || s.failure != 0)
            std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
        return EndOfFile(cinfo);
    }
    cinfo->src->next_input_byte = s.bytes->data() + at;
    cinfo->src->bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    while (size_t(count) > cinfo->src->bytes_in_buffer) {
        count -= long(cinfo->src->bytes_in_buffer);
        FillInput(cinfo);
    }
    cinfo->src->next_input_byte += count;
    cinfo->src->bytes_in_buffer -= size_t(count);
}

void NoSourceAction(j_decompress_ptr) {}

struct JpegDecoding {
    JpegDecoding(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info)
        : options(options), image(image), info(info)
    {
        source.base.init_source = NoSourceAction;
        source.base.fill_input_buffer = FillInput;
        source.base.skip_input_data = SkipInput;
        source.base.resync_to_restart = jpeg_resync_to_restart;
        source.base.term_source = NoSourceAction;
        source.in = &in;
        source.bytes = &file;
        source.keep = true;
    }
    const ReadOptions& options;
    Image& image;
    ImageFileInfo& info;
    std::vector<uint8_t> file;    // the headers and a chunk; a pipe's whole file, for strips
    int descriptor = -1;          // of a regular file, read by offset for strips
    uint64_t start = 0, size = 0; // where the JPEG lies in it; size 0 for a pipe
    StreamSource source{};
    ErrorManager errors{};
    jpeg_decompress_struct cinfo{};
    bool created = false;
    bool cancelled = false;
    std::string refusal;
    std::unique_ptr<CmykToRgb> cmyk; // CMYK files, converted row by row
    std::vector<JSAMPLE> cmykRow;
    RowsAhead rows; // of a file decoded in one pass
};

// Reads the rest of the file after what libjpeg has read, and serves it from memory.
bool ReadWhole(JpegDecoding& d)
{
    const size_t consumed = d.file.size() - d.cinfo.src->bytes_in_buffer;
    if (!d.source.in->ReadAll(d.file, "JPEG", d.refusal)) {
        d.cancelled = d.refusal == "cancelled";
        return false;
    }
    d.source.whole = true;
    d.cinfo.src->next_input_byte = d.file.data() + consumed;
    d.cinfo.src->bytes_in_buffer = d.file.size() - consumed;
    return true;
}

// Empty when the header describes something the filter takes (after conversion, if asked).
bool PlanPixels(JpegDecoding& d)
{
    if (d.cinfo.data_precision != 8) {
        d.refusal = NotRgbRefusal(std::to_string(d.cinfo.data_precision) + "-bit", false);
        return false;
    }
    switch (d.cinfo.jpeg_color_space) {
    case JCS_YCbCr:
    case JCS_RGB:
        break;
    case JCS_GRAYSCALE:
        if (!d.options.convert) {
            d.refusal = NotRgbRefusal("greyscale", true);
            return false;
        }
        KeepOnlyRgbProfile(d.image.metadata);
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        if (!d.options.convert) {
            d.refusal = NotRgbRefusal("CMYK", true);
            return false;
        }
        d.cinfo.out_color_space = JCS_CMYK;
        d.cmyk =
            std::make_unique<CmykToRgb>(d.image.metadata.iccProfile, d.cinfo.saw_Adobe_marker != 0);
        // Converted through the profile, the pixels are sRGB; converted plainly, they have no
        // profile of their own.
        d.image.metadata.iccProfile =
            d.cmyk->UsesProfile() ? CmykToRgb::SrgbProfile() : std::vector<uint8_t>{};
        return true;
    default:
        d.refusal = NotRgbRefusal("unknown-colour-space", false);
        return false;
    }
    d.cinfo.out_color_space = JCS_RGB;
    return true;
}

bool DecodeSteps(JpegDecoding& d)
{
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.src = &d.source.base;
    SaveJpegMarkers(&d.cinfo);
    jpeg_read_header(&d.cinfo, TRUE);
    ReadJpegMarkers(&d.cinfo, d.image.metadata);
    // JFIF's density: units 0 (a ratio alone; 1:1 says nothing), 1 inch, 2 centimetre.
    if (d.cinfo.saw_JFIF_marker && d.cinfo.X_density > 0 && d.cinfo.Y_density > 0 &&
        d.cinfo.density_unit <= 2 &&
        (d.cinfo.density_unit != 0 || d.cinfo.X_density != d.cinfo.Y_density))
        d.image.metadata.resolution = {double(d.cinfo.X_density), double(d.cinfo.Y_density),
                                       Resolution::Unit(d.cinfo.density_unit + 1)};
    if (!PlanPixels(d))
        return false;
    d.refusal = SizeRefusal(d.cinfo.image_width, d.cinfo.image_height, 3);
    if (!d.refusal.empty())
        return false;
    d.info.progressive = d.cinfo.progressive_mode != 0;
    d.source.keep = false;
    if (!d.cmyk && MayDecodeJpegStrips(d.cinfo)) {
        // A regular file is read by offset as the strips need it; a pipe is read whole.
        JpegBytes bytes;
        bytes.head = &d.file;
        bytes.descriptor = d.descriptor;
        bytes.start = d.start;
        bytes.size = d.size;
        if (d.size == 0) {
            if (!ReadWhole(d))
                return false;
            bytes.whole = true;
        }
        const StripDecoding strips = DecodeJpegStrips(bytes, d.cinfo, d.options, d.image);
        if (strips == StripDecoding::Done)
            return true;
        if (strips == StripDecoding::Cancelled) {
            d.cancelled = true;
            return false;
        }
    }
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_components != (d.cmyk ? 4 : 3)) {
        d.refusal = "libjpeg delivered an unexpected pixel layout";
        return false;
    }
    if (!ReserveImage(d.image, int32_t(d.cinfo.output_width), int32_t(d.cinfo.output_height), 3,
                      d.refusal))
        return false;
    if (d.cmyk)
        d.cmykRow.resize(size_t(d.cinfo.output_width) * 4);
    d.rows.Begin(d.image);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        if (d.options.cancelled && d.options.cancelled()) {
            d.cancelled = true;
            std::longjmp(d.errors.jump, 1);
        }
        const int32_t y = int32_t(d.cinfo.output_scanline);
        if (d.cmyk) {
            d.rows.Need(y + 1);
            JSAMPROW row = d.cmykRow.data();
            jpeg_read_scanlines(&d.cinfo, &row, 1);
            d.cmyk->Convert(row, d.rows.Row(y), d.cinfo.output_width);
        } else {
            // Several rows a call, some 256 KiB: libjpeg hands out whole row groups with fewer
            // copies.
            JSAMPROW rows[16];
            const int32_t count = std::min(
                {int32_t(16), std::max(int32_t(1), int32_t((256 << 10) / d.image.RowBytes())),
                 int32_t(d.cinfo.output_height) - y});
            d.rows.Need(y + count);
            for (int32_t i = 0; i < count; ++i)
                rows[i] = d.rows.Row(y + i);
            jpeg_read_scanlines(&d.cinfo, rows, JDIMENSION(count));
        }
        if (d.options.progress)
            d.options.progress(double(d.cinfo.output_scanline) / double(d.cinfo.output_height));
    }
    jpeg_finish_decompress(&d.cinfo);
    d.rows.Finish();
    return true;
}

bool RunDecode(JpegDecoding& d)
{
    InstallErrors(d.errors, d.cinfo.err);
    if (setjmp(d.errors.jump))
        return false;
    return DecodeSteps(d);
}

} // namespace

bool DecodeJpeg(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error)
{
    JpegDecoding d(in, options, image, info);
    if (in.RegularFile(&d.descriptor, &d.start) && in.FileSize() > d.start)
        d.size = in.FileSize() - d.start;
    const bool decoded = RunDecode(d);
    d.rows.Finish();
    // libjpeg refuses sides above its own maximum while it reads the header, as damage; the
    // size read by then is told as what it is.
    const std::string tooLarge = d.created && (d.cinfo.image_width > uint32_t(kMaxImageSide) ||
                                               d.cinfo.image_height > uint32_t(kMaxImageSide))
                                     ? SizeRefusal(d.cinfo.image_width, d.cinfo.image_height, 3)
                                     : "";
    if (d.created)
        jpeg_destroy_decompress(&d.cinfo);
    if (decoded)
        return true;
    if (d.refusal.empty())
        d.refusal = tooLarge;
    error = d.cancelled || d.source.cancelled ? "cancelled"
            : d.source.failure != 0 ? std::string("cannot read: ") + std::strerror(d.source.failure)
            : !d.refusal.empty()    ? d.refusal
                                    : std::string("damaged JPEG: ") + d.errors.message;
    return false;
}
