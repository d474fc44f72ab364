// JPEG through libjpeg (libjpeg-turbo): baseline and progressive files in, YCbCr or RGB as
// 8-bit RGB (greyscale only when conversion was asked for), written at the chosen quality.
// The colour profile (APP2) and EXIF (APP1) travel with the pixels.
//
// libjpeg reports errors by longjmp, so each setjmp sits in a function whose own locals are
// all trivial; everything with a destructor lives in the caller's frame. Warnings that mean
// the image data is damaged are errors here: a grey patch where a photograph was cut off is
// not a result.
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE and size_t
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

#include "app/image_files/image_format.h"
#include "app/image_files/image_limits.h"
#include "app/image_files/stdio_codecs.h"

namespace {

// APP1 is shared with other metadata such as XMP, so a marker counts as EXIF only if its data also
// starts with kExifHeader. DecodeJpeg strips those six bytes from what it stores and EncodeJpeg
// puts them back.
constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;
const char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// What libjpeg hands back as cinfo->err; a plain record, so the cast back is sound.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would exit the process. libjpeg expects it not to
// return. The text is formatted before the jump, because DecodeJpeg and EncodeJpeg read it after
// the codec object is destroyed.
void OnError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

bool DamagesImageData(int code)
{
    // These codes mean lost or misread image data. Other warnings, such as a broken ICC marker
    // sequence, leave the pixels intact, so decoding goes on.
    switch (code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

// A negative level is a warning, zero and above are trace messages. Damage warnings take the same
// jump as errors; the rest are dropped without being printed.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && DamagesImageData(cinfo->err->msg_code))
        OnError(cinfo);
}

void InstallErrors(ErrorManager& errors, jpeg_error_mgr*& slot)
{
    // jpeg_std_error fills the whole record, so the two overrides must come after it. Both must be
    // in place before the codec object is created, since creation can already report an error.
    slot = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    errors.message[0] = '\0';
}

// The source manager: the input stream in blocks, as libjpeg's own stdio source does.
struct Source {
    // Must stay the first member: libjpeg keeps a pointer to it, and FillInput casts that pointer
    // back to Source.
    jpeg_source_mgr base;
    InputStream* in;
    JOCTET* buffer;
    size_t bufferSize;
    bool cancelled;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Called when the buffer is used up. A zero-length read is either a cancellation, flagged so that
// DecodeJpeg reports "cancelled" and not damage, or the end of the input before the end-of-image
// marker, whose warning OnMessage turns into a failed decode.
boolean FillInput(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    size_t got = source->in->Read(source->buffer, source->bufferSize);
    if (got == 0) {
        if (source->in->Cancelled()) {
            source->cancelled = true;
            ERREXIT(cinfo, JERR_INPUT_EOF);
        }
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF; // a fake end-of-image marker, as libjpeg's sources insert
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    // A skip may span several blocks. With 1000 bytes buffered and full 65536-byte reads, skipping
    // 70000 leaves 69000, then 3464, and the last block is advanced by 3464. A zero or negative
    // count does nothing.
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        FillInput(cinfo);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
}

// State that must survive a longjmp. The jump runs no destructors in the frames it crosses, so
// strings, vectors and the flags read afterwards live here, in DecodeJpeg's frame. The referenced
// options, image and info must outlive it.
struct JpegDecoding {
    JpegDecoding(const ReadOptions& options, Image& image, ImageFileInfo& info)
        : options(options), image(image), info(info)
    {
    }
    const ReadOptions& options;
    Image& image;
    ImageFileInfo& info;
    ErrorManager errors{};
    Source source{};
    std::vector<JOCTET> buffer = std::vector<JOCTET>(65536);
    jpeg_decompress_struct cinfo{};
    bool created = false;
    bool cancelled = false;
    std::string refusal;
};

void ReadMetadata(JpegDecoding& d)
{
    // The first EXIF marker wins. One holding nothing after the header is passed over; 106 bytes
    // of marker data give 100 bytes of EXIF.
    for (jpeg_saved_marker_ptr marker = d.cinfo.marker_list; marker; marker = marker->next)
        if (marker->marker == kExifMarker && marker->data_length > sizeof kExifHeader &&
            std::memcmp(marker->data, kExifHeader, sizeof kExifHeader) == 0) {
            d.image.metadata.exif.assign(marker->data + sizeof kExifHeader,
                                         marker->data + marker->data_length);
            break;
        }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    // Joins a profile split over several APP2 markers into one malloc'd block, which the caller
    // must free. It returns false if there is none or the sequence is inconsistent.
    if (jpeg_read_icc_profile(&d.cinfo, &profile, &length)) {
        d.image.metadata.iccProfile.assign(profile, profile + length);
        std::free(profile);
    }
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
        // Relies on ReadMetadata having run already; otherwise the grey profile would be attached
        // after this check.
        KeepOnlyRgbProfile(d.image.metadata);
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.refusal = NotRgbRefusal("CMYK", false);
        return false;
    default:
        d.refusal = NotRgbRefusal("unknown-colour-space", false);
        return false;
    }
    d.cinfo.out_color_space = JCS_RGB;
    return true;
}

// The order matters: creation clears the struct apart from its error manager and client data, so
// the source is set afterwards, and markers must be requested before the header is read.
bool DecodeSteps(JpegDecoding& d)
{
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.src = &d.source.base;
    jpeg_save_markers(&d.cinfo, kExifMarker, 0xFFFF);
    jpeg_save_markers(&d.cinfo, kIccMarker, 0xFFFF);
    jpeg_read_header(&d.cinfo, TRUE);
    ReadMetadata(d);
    if (!PlanPixels(d))
        return false;
    // Checked before jpeg_start_decompress, where libjpeg allocates its own working memory; for a
    // progressive file that covers the whole image.
    d.refusal = SizeRefusal(d.cinfo.image_width, d.cinfo.image_height, 3);
    if (!d.refusal.empty())
        return false;
    d.info.format = ImageFormat::Jpeg;
    d.info.progressive = d.cinfo.progressive_mode != 0;
    // A progressive file is read through all its scans here, before the first row and the first
    // progress call. A cancellation during that time is noticed by FillInput.
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_components != 3) {
        d.refusal = "libjpeg delivered an unexpected pixel layout";
        return false;
    }
    if (!AllocateImage(d.image, int32_t(d.cinfo.output_width), int32_t(d.cinfo.output_height), 3,
                       d.refusal))
        return false;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        if (d.source.in->Cancelled()) {
            d.cancelled = true;
            std::longjmp(d.errors.jump, 1);
        }
        JSAMPROW row = d.image.Row(int32_t(d.cinfo.output_scanline));
        jpeg_read_scanlines(&d.cinfo, &row, 1);
        // The scanline counter has already advanced, so for 400 rows the first call reports 0.0025
        // and the last exactly 1.
        if (d.options.progress)
            d.options.progress(double(d.cinfo.output_scanline) / double(d.cinfo.output_height));
    }
    // Reads on to the end-of-image marker, so a file cut off after its last row still fails.
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

bool RunDecode(JpegDecoding& d)
{
    InstallErrors(d.errors, d.cinfo.err);
    // setjmp returns 0 at first and 1 after a longjmp. This frame must still be active when the
    // jump comes, which is why the steps run in a function called from here.
    if (setjmp(d.errors.jump))
        return false;
    return DecodeSteps(d);
}

struct JpegEncoding {
    JpegEncoding(FILE* out, const Image& image, const WriteOptions& options)
        : out(out), image(image), options(options)
    {
    }
    FILE* out;
    const Image& image;
    const WriteOptions& options;
    ErrorManager errors{};
    jpeg_compress_struct cinfo{};
    std::vector<JOCTET> exifMarker;
    std::vector<JSAMPLE> row; // RGB of an RGBA row
    bool created = false;
    bool cancelled = false;
};

void SetUpCompression(JpegEncoding& e)
{
    jpeg_compress_struct& cinfo = e.cinfo;
    cinfo.image_width = JDIMENSION(e.image.width);
    cinfo.image_height = JDIMENSION(e.image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space and overwrite the other settings, so this
    // follows the former and precedes quality, sampling and progression.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, e.options.quality, TRUE);
    // At high quality, colour is kept at full resolution: the fine coloured streaks of a flare
    // are what 4:2:0 subsampling smears first.
    if (e.options.quality >= 90) {
        // Only luma needs changing: the default is 2×2 for it and 1×1 for both chroma components,
        // so 1×1 throughout means no subsampling.
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    // Huffman tables fitted to the image make a smaller file but need a pass over all of it first.
    // The compressed scan data is therefore written in jpeg_finish_compress, after progress has
    // reached 1.
    cinfo.optimize_coding = TRUE;
    if (e.options.progressive)
        jpeg_simple_progression(&cinfo);
    // A file with EXIF starts with its APP1 marker, as the EXIF standard asks.
    cinfo.write_JFIF_header = e.image.metadata.exif.empty() ? TRUE : FALSE;
}

void EncodeSteps(JpegEncoding& e)
{
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_stdio_dest(&e.cinfo, e.out);
    SetUpCompression(e);
    jpeg_start_compress(&e.cinfo, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline. EXIF
    // goes before the profile so that it directly follows the start of the file.
    if (!e.exifMarker.empty())
        jpeg_write_marker(&e.cinfo, kExifMarker, e.exifMarker.data(),
                          unsigned(e.exifMarker.size()));
    const std::vector<uint8_t>& profile = e.image.metadata.iccProfile;
    if (!profile.empty())
        jpeg_write_icc_profile(&e.cinfo, profile.data(), unsigned(profile.size()));
    const int32_t channels = e.image.channels;
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        if (e.options.cancelled && e.options.cancelled()) {
            e.cancelled = true;
            std::longjmp(e.errors.jump, 1);
        }
        const uint8_t* pixels = e.image.Row(int32_t(e.cinfo.next_scanline));
        JSAMPROW row = const_cast<JSAMPROW>(pixels);
        if (channels == 4) {
            // Drops alpha by copying three of every four bytes: pixel 2 moves from bytes 8–10 to
            // bytes 6–8.
            for (int32_t x = 0; x < e.image.width; ++x)
                std::memcpy(&e.row[size_t(x) * 3], pixels + size_t(x) * 4, 3);
            row = e.row.data();
        }
        jpeg_write_scanlines(&e.cinfo, &row, 1);
        if (e.options.progress)
            e.options.progress(double(e.cinfo.next_scanline) / double(e.cinfo.image_height));
    }
    jpeg_finish_compress(&e.cinfo);
}

bool RunEncode(JpegEncoding& e)
{
    InstallErrors(e.errors, e.cinfo.err);
    if (setjmp(e.errors.jump))
        return false;
    EncodeSteps(e);
    return true;
}

} // namespace

bool DecodeJpeg(InputStream& in, const ReadOptions& options, Image& image, ImageFileInfo& info,
                std::string& error)
{
    JpegDecoding d(options, image, info);
    // The zeroed base has no bytes buffered, so libjpeg's first request for data goes to
    // FillInput.
    d.source = Source{{}, &in, d.buffer.data(), d.buffer.size(), false};
    d.source.base.init_source = InitSource;
    d.source.base.fill_input_buffer = FillInput;
    d.source.base.skip_input_data = SkipInput;
    d.source.base.resync_to_restart = jpeg_resync_to_restart;
    d.source.base.term_source = TermSource;
    const bool decoded = RunDecode(d);
    if (d.created)
        jpeg_destroy_decompress(&d.cinfo);
    if (decoded)
        return true;
    // Cancellation comes first, since FillInput also leaves an end-of-file message behind; then a
    // refusal; libjpeg's message is used only when neither applies.
    error = d.cancelled || d.source.cancelled ? "cancelled"
            : !d.refusal.empty()              ? d.refusal
                                              : std::string("damaged JPEG: ") + d.errors.message;
    return false;
}

bool EncodeJpeg(FILE* out, const Image& image, const WriteOptions& options, std::string& error)
{
    JpegEncoding e(out, image, options);
    const std::vector<uint8_t>& exif = image.metadata.exif;
    if (!exif.empty()) {
        // Built here because a vector local to EncodeSteps would leak if libjpeg jumped out.
        e.exifMarker.resize(sizeof kExifHeader + exif.size());
        std::memcpy(e.exifMarker.data(), kExifHeader, sizeof kExifHeader);
        std::memcpy(e.exifMarker.data() + sizeof kExifHeader, exif.data(), exif.size());
    }
    if (image.channels == 4)
        e.row.resize(size_t(image.width) * 3);
    // A failed write to `out` also arrives as a libjpeg error and returns false here. The stream
    // is not closed; that stays with the caller.
    const bool encoded = RunEncode(e);
    if (e.created)
        jpeg_destroy_compress(&e.cinfo);
    if (!encoded)
        error = e.cancelled ? "cancelled" : std::string("cannot write JPEG: ") + e.errors.message;
    return encoded;
}
