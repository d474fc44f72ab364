// Image files read through the Windows Imaging Component. What the file itself says decides
// what is accepted (the PNG header, the decoder's own pixel format), so nothing is converted
// behind the caller's back unless conversion was asked for.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <utility>
#include <vector>

#include "app/image_files/image/image_limits.h"
#include "app/image_files/image_format.h"
#include "app/image_files/image_io.h"
#include "app/image_files/metadata/colour_profile.h"
#include "app/win/wic_common.h"

namespace {

std::string DamagedText(ImageFormat format)
{
    return std::string("the ") + FormatName(format) + " file is damaged or truncated";
}

// What the first bytes say. The PNG header always comes first (its size at bytes 16 to 23,
// depth and colour type at 24 and 25); the decoder hands out greyscale with alpha as BGRA and
// greyscale with a transparent grey as indexed, so the kind of image is taken from the header,
// as libpng reports it on Linux.
struct Head {
    ImageFormat format = ImageFormat::Png;
    bool recognised = false;
    bool pngHeader = false;
    uint32_t width = 0, height = 0;
    uint8_t bitDepth = 0, colourType = 0;
};

uint32_t BigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Leaves the stream at its start for the decoder.
bool PeekHead(IStream* stream, Head& head)
{
    uint8_t bytes[26] = {};
    ULONG got = 0;
    const LARGE_INTEGER start{};
    const bool read = SUCCEEDED(stream->Read(bytes, sizeof bytes, &got));
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) || !read)
        return false;
    const FileFormat* format = RecogniseFormat(bytes, got);
    head.recognised = format != nullptr && BuildReads(format->format);
    if (head.recognised)
        head.format = format->format;
    if (head.recognised && head.format == ImageFormat::Png) {
        head.pngHeader = got == sizeof bytes && std::memcmp(bytes + 12, "IHDR", 4) == 0;
        head.width = BigEndian(bytes + 16);
        head.height = BigEndian(bytes + 20);
        head.bitDepth = bytes[24];
        head.colourType = bytes[25];
    }
    return true;
}

// Empty for the 8-bit RGB and RGBA files the filter takes as they are.
std::string PngRefusal(const Head& png)
{
    if (png.bitDepth != 8)
        return NotRgbRefusal(std::to_string(png.bitDepth) + "-bit", true);
    switch (png.colourType) {
    case 0:
    case 4:
        return NotRgbRefusal("greyscale", true);
    case 3:
        return NotRgbRefusal("indexed-colour", true);
    }
    return "";
}

// Other formats the component decodes, named so that the refusal says what the file is.
const char* OtherContainerName(const GUID& container)
{
    static const struct {
        const GUID* container;
        const char* name;
    } kNames[] = {
        {&GUID_ContainerFormatBmp, "BMP"},     {&GUID_ContainerFormatGif, "GIF"},
        {&GUID_ContainerFormatTiff, "TIFF"},   {&GUID_ContainerFormatIco, "ICO"},
        {&GUID_ContainerFormatWmp, "JPEG XR"},
    };
    for (const auto& known : kNames)
        if (*known.container == container)
            return known.name;
    return nullptr;
}

// How a pixel format the decoder delivers maps onto Image.
struct AcceptedFormat {
    const GUID* format;
    int32_t channels;
    bool swapRedBlue;
};
const AcceptedFormat kAccepted[] = {
    {&GUID_WICPixelFormat24bppBGR, 3, true},
    {&GUID_WICPixelFormat24bppRGB, 3, false},
    {&GUID_WICPixelFormat32bppBGRA, 4, true},
    {&GUID_WICPixelFormat32bppRGBA, 4, false},
};

const AcceptedFormat* Accepted(const WICPixelFormatGUID& format)
{
    for (const auto& candidate : kAccepted)
        if (*candidate.format == format)
            return &candidate;
    return nullptr;
}

bool IsIndexed(const WICPixelFormatGUID& format)
{
    return format == GUID_WICPixelFormat1bppIndexed || format == GUID_WICPixelFormat2bppIndexed ||
           format == GUID_WICPixelFormat4bppIndexed || format == GUID_WICPixelFormat8bppIndexed;
}

// Whether the frame's pixels carry transparency that a conversion must keep as alpha.
bool HasAlpha(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
              const WICPixelFormatGUID& format)
{
    BOOL alpha = FALSE;
    if (IsIndexed(format)) {
        ComPtr<IWICPalette> palette;
        if (SUCCEEDED(factory->CreatePalette(&palette)) &&
            SUCCEEDED(frame->CopyPalette(palette.Get())))
            palette->HasAlpha(&alpha);
        return alpha != FALSE;
    }
    ComPtr<IWICComponentInfo> info;
    ComPtr<IWICPixelFormatInfo2> pixelInfo;
    if (SUCCEEDED(factory->CreateComponentInfo(format, &info)) && SUCCEEDED(info.As(&pixelInfo)))
        pixelInfo->SupportsTransparency(&alpha);
    return alpha != FALSE;
}

// The first colour profile the decoder reports; none where it cannot report any.
void ReadProfile(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, ImageMetadata& metadata)
{
    ComPtr<IWICColorContext> context;
    IWICColorContext* contexts[1] = {nullptr};
    UINT count = 0;
    WICColorContextType type = WICColorContextUninitialized;
    UINT size = 0;
    if (FAILED(factory->CreateColorContext(&context)))
        return;
    contexts[0] = context.Get();
    if (FAILED(frame->GetColorContexts(1, contexts, &count)) || count == 0 ||
        FAILED(context->GetType(&type)) || type != WICColorContextProfile ||
        FAILED(context->GetProfileBytes(0, nullptr, &size)) || size == 0)
        return;
    std::vector<uint8_t> profile(size);
    if (SUCCEEDED(context->GetProfileBytes(size, profile.data(), &size)))
        metadata.iccProfile = std::move(profile);
}

bool Cancelled(const ReadOptions& options)
{
    return options.cancelled && options.cancelled();
}

// Standard input read whole, since the decoder needs a stream it can seek in.
bool ReadStandardInput(const ReadOptions& options, std::vector<uint8_t>& bytes, std::string& error)
{
    _setmode(_fileno(stdin), _O_BINARY);
    std::vector<uint8_t> block(1 << 16);
    for (;;) {
        if (Cancelled(options)) {
            error = "cancelled";
            return false;
        }
        const size_t got = std::fread(block.data(), 1, block.size(), stdin);
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
        if (got < block.size())
            break;
    }
    if (std::ferror(stdin)) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (bytes.size() > MAXDWORD) {
        error = "standard input holds more than 4 GB";
        return false;
    }
    return true;
}

struct Decoding {
    const ReadOptions& options;
    Image& image;
    ImageFileInfo& info;
    std::string& error;
    IWICImagingFactory* factory = nullptr;
};

bool Fail(Decoding& d, const std::string& message)
{
    d.error = message;
    return false;
}

bool Damaged(Decoding& d, HRESULT result, const Head& head)
{
    if (result == E_OUTOFMEMORY)
        return Fail(d, Describe(result));
    return Fail(d, DamagedText(head.format));
}

// What the frame delivers, checked and, when asked for, converted to 8-bit RGB or RGBA.
bool PlanPixels(Decoding& d, const Head& head, IWICBitmapFrameDecode* frame,
                ComPtr<IWICBitmapSource>& source, const AcceptedFormat*& accepted, bool& dropAlpha)
{
    dropAlpha = false;
    WICPixelFormatGUID format{};
    HRESULT result = frame->GetPixelFormat(&format);
    if (FAILED(result))
        return Damaged(d, result, head);
    source = frame;
    accepted = Accepted(format);
    const bool grey = format == GUID_WICPixelFormat8bppGray;
    if (format == GUID_WICPixelFormat32bppCMYK)
        return Fail(d, NotRgbRefusal("CMYK", false));
    if (accepted && (head.format == ImageFormat::Jpeg || PngRefusal(head).empty()))
        return true;
    if (!d.options.convert) {
        if (head.format == ImageFormat::Png)
            return Fail(d, PngRefusal(head));
        return Fail(d, grey ? NotRgbRefusal("greyscale", true)
                            : "images of this pixel format are not supported (the filter works "
                              "on 8-bit RGB)");
    }
    // Every format converts to 32-bit BGRA (Wine's converter takes fewer to 24-bit BGR); the
    // alpha is dropped again when the file had none.
    dropAlpha = !HasAlpha(d.factory, frame, format);
    ComPtr<IWICFormatConverter> converter;
    result = d.factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(result))
        result = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                       nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(result))
        return Fail(d, "cannot convert these pixels to 8-bit RGB: " + Describe(result));
    if (head.colourType == 0 || head.colourType == 4 || grey)
        KeepOnlyRgbProfile(d.image.metadata);
    source = converter;
    accepted = Accepted(GUID_WICPixelFormat32bppBGRA);
    return true;
}

// Band by band, so that a cancelled read stops soon; each pixel lands as RGB or RGBA.
bool CopyRows(Decoding& d, const Head& head, IWICBitmapSource* source, UINT width, UINT height,
              const AcceptedFormat& accepted, bool dropAlpha)
{
    Image decoded;
    decoded.metadata = std::move(d.image.metadata);
    const int32_t channels = dropAlpha ? 3 : accepted.channels;
    if (!ReserveImage(decoded, int32_t(width), int32_t(height), channels, d.error))
        return false;
    const UINT sourceRowBytes = width * UINT(accepted.channels);
    const UINT bandRows = 64;
    std::vector<uint8_t> band(size_t(sourceRowBytes) * bandRows);
    const int red = accepted.swapRedBlue ? 2 : 0, blue = 2 - red;
    for (UINT y = 0; y < height; y += bandRows) {
        if (Cancelled(d.options))
            return Fail(d, "cancelled");
        const UINT rows = height - y < bandRows ? height - y : bandRows;
        const WICRect rect{0, INT(y), INT(width), INT(rows)};
        const HRESULT result =
            source->CopyPixels(&rect, sourceRowBytes, sourceRowBytes * rows, band.data());
        if (FAILED(result))
            return Damaged(d, result, head);
        GrowRows(decoded, int32_t(y + rows));
        for (UINT row = 0; row < rows; ++row) {
            const uint8_t* from = band.data() + size_t(row) * sourceRowBytes;
            uint8_t* to = decoded.Row(int32_t(y + row));
            for (UINT x = 0; x < width; ++x, from += accepted.channels, to += channels) {
                to[0] = from[red];
                to[1] = from[1];
                to[2] = from[blue];
                if (channels == 4)
                    to[3] = from[3];
            }
        }
    }
    d.image = std::move(decoded);
    return true;
}

bool Decode(Decoding& d, IWICStream* stream)
{
    Head head;
    if (!PeekHead(stream, head))
        return Fail(d, "cannot read the file");
    ComPtr<IWICBitmapDecoder> decoder;
    if (!head.recognised) {
        GUID container{};
        const char* name = nullptr;
        if (SUCCEEDED(d.factory->CreateDecoderFromStream(
                stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetContainerFormat(&container)))
            name = OtherContainerName(container);
        return Fail(d, name ? name + std::string(" files are not supported (only ") +
                                  ReadableNames(" and ") + ")"
                            : "not a " + ReadableNames(" or ") + " file");
    }
    if (head.format == ImageFormat::Png) {
        if (!head.pngHeader)
            return Fail(d, DamagedText(head.format));
        // Refused by the header's size before the decoder reads on.
        const std::string tooLarge = SizeRefusal(head.width, head.height, 3);
        if (!tooLarge.empty())
            return Fail(d, tooLarge);
    }
    HRESULT result = d.factory->CreateDecoderFromStream(stream, nullptr,
                                                        WICDecodeMetadataCacheOnDemand, &decoder);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, &frame);
    if (FAILED(result))
        return Damaged(d, result, head);
    UINT width = 0, height = 0;
    result = frame->GetSize(&width, &height);
    if (FAILED(result))
        return Damaged(d, result, head);
    ReadProfile(d.factory, frame.Get(), d.image.metadata);
    ComPtr<IWICBitmapSource> source;
    const AcceptedFormat* accepted = nullptr;
    bool dropAlpha = false;
    if (!PlanPixels(d, head, frame.Get(), source, accepted, dropAlpha))
        return false;
    d.error = SizeRefusal(width, height, dropAlpha ? 3 : accepted->channels);
    if (!d.error.empty())
        return false;
    d.info.format = head.format;
    d.info.progressive = false; // the component does not say
    return CopyRows(d, head, source.Get(), width, height, *accepted, dropAlpha);
}

} // namespace

// [any thread]: each call joins the thread's COM apartment itself.
bool ReadImage(const std::string& path, Image& image, std::string& error,
               const ReadOptions& options, ImageFileInfo* info)
{
    const bool standardInput = path == "-";
    std::wstring widePath;
    if (!standardInput && !ToWidePath(path, widePath, error))
        return false;
    ComApartment apartment;
    if (!apartment.Usable(error))
        return false;
    try {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICStream> stream;
        std::vector<uint8_t> bytes; // standard input, which the stream reads from
        if (!CreateFactory(factory, error))
            return false;
        HRESULT result = factory->CreateStream(&stream);
        if (standardInput) {
            if (!ReadStandardInput(options, bytes, error))
                return false;
            bytes.reserve(1); // a memory stream wants a buffer even for no bytes
            if (SUCCEEDED(result))
                result = stream->InitializeFromMemory(bytes.data(), DWORD(bytes.size()));
        } else if (SUCCEEDED(result)) {
            result = stream->InitializeFromFilename(widePath.c_str(), GENERIC_READ);
        }
        if (FAILED(result)) {
            error = "cannot open: " + Describe(result);
            return false;
        }
        Image decoded;
        ImageFileInfo found;
        Decoding d{options, decoded, found, error, factory.Get()};
        if (!Decode(d, stream.Get()))
            return false;
        image = std::move(decoded);
        if (info != nullptr)
            *info = found;
        return true;
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the image";
        return false;
    }
}
