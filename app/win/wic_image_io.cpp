// Image files on Windows through the Windows Imaging Component. What the decoder reports for the
// file itself decides what is accepted, so nothing is converted behind the caller's back.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include "app/image_io.h"

namespace {

using Microsoft::WRL::ComPtr;

// Joins the thread's apartment for one read or write. A thread that already has one keeps it,
// whatever its model: the imaging factory is free-threaded.
class ComApartment {
public:
    // The result is stored, not acted on, because both the usability test and the cleanup depend
    // on it.
    ComApartment()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {
    }
    ~ComApartment()
    {
        // Balances successful initialisation only, including S_FALSE on a thread that was already
        // initialised. After RPC_E_CHANGED_MODE there is no reference of ours to give back.
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for one initialisation.
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // A thread already in another apartment model can still use COM, so that one failure code is
    // accepted.
    bool Usable() const
    {
        return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE;
    }
    HRESULT Result() const
    {
        return result_;
    }

private:
    HRESULT result_;
};

// Begins with a space because it is appended to a word for the kind of image, as in "16-bit images
// are not supported".
const char kNotRgb[] = " images are not supported (the filter works on 8-bit RGB)";

std::string Describe(HRESULT result)
{
    static const struct {
        HRESULT result;
        const char* text;
    } kKnown[] = {
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "No such file or directory"},
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "No such file or directory"},
        {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "No such file or directory"},
        {E_ACCESSDENIED, "Permission denied"},
        {STG_E_ACCESSDENIED, "Permission denied"},
        {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), "the file is in use by another program"},
        {STG_E_SHAREVIOLATION, "the file is in use by another program"},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "No space left on device"},
        {HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), "No space left on device"},
        {STG_E_MEDIUMFULL, "No space left on device"},
        {E_OUTOFMEMORY, "not enough memory"},
    };
    // A linear search is enough for a table this small, used only on failure. Unlisted results are
    // shown as their hexadecimal number.
    for (const auto& known : kKnown)
        if (known.result == result)
            return known.text;
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(result));
    return text;
}

bool ToWidePath(const std::string& path, std::wstring& wide, std::string& error)
{
    // The message is in place before the first check, so the failing returns need not set it.
    error = "the file name is not valid UTF-8";
    // MultiByteToWideChar takes an int length and fails on 0, and a zero byte inside the path
    // would end it early for the file functions.
    if (path.empty() || path.size() > INT_MAX || path.find('\0') != std::string::npos)
        return false;
    // The first call only measures. MB_ERR_INVALID_CHARS makes bad UTF-8 fail instead of being
    // replaced, which could name another file.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0)
        return false;
    wide.assign(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                            static_cast<int>(path.size()), &wide[0], length) != length)
        return false;
    error.clear();
    return true;
}

bool CreateFactory(ComPtr<IWICImagingFactory>& factory, std::string& error)
{
    const HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_PPV_ARGS(&factory));
    if (FAILED(result))
        error = "the Windows Imaging Component is not available: " + Describe(result);
    return SUCCEEDED(result);
}

// How a pixel format the decoder delivers maps onto Image.
struct AcceptedFormat {
    // Points at the system's GUID, so comparisons must dereference it and compare values, not
    // addresses.
    const GUID* format;
    // Also the bytes per pixel, since the accepted formats have 8 bits a channel.
    int32_t channels;
    // True when blue comes first in memory; Image holds red first.
    bool swapRedBlue;
};
// Formats outside this table are refused, not converted. A new row must keep 8-bit channels and
// its colours in the first three bytes, because the decoding below relies on both.
const AcceptedFormat kAccepted[] = {
    {&GUID_WICPixelFormat24bppBGR, 3, true},
    {&GUID_WICPixelFormat24bppRGB, 3, false},
    {&GUID_WICPixelFormat32bppBGRA, 4, true},
    {&GUID_WICPixelFormat32bppRGBA, 4, false},
};

const char kDamaged[] = "the PNG file is damaged or truncated";

// Decoding failures after the file was recognised mean damaged data, unless memory ran out.
std::string DamagedOr(HRESULT result)
{
    return result == E_OUTOFMEMORY ? Describe(result) : kDamaged;
}

// Asks the component's own PNG decoder whether the stream matches its signature. A failure along
// the way counts as no match.
bool LooksLikePng(IWICImagingFactory* factory, IWICStream* stream)
{
    ComPtr<IWICComponentInfo> info;
    ComPtr<IWICBitmapDecoderInfo> decoderInfo;
    BOOL matches = FALSE;
    return SUCCEEDED(factory->CreateComponentInfo(CLSID_WICPngDecoder, &info)) &&
           SUCCEEDED(info.As(&decoderInfo)) &&
           SUCCEEDED(decoderInfo->MatchesPattern(stream, &matches)) && matches;
}

// Other formats the component decodes, named so that the refusal says what the file is.
const char* OtherContainerName(const GUID& container)
{
    static const struct {
        const GUID* container;
        const char* name;
    } kNames[] = {
        {&GUID_ContainerFormatBmp, "BMP"},   {&GUID_ContainerFormatGif, "GIF"},
        {&GUID_ContainerFormatJpeg, "JPEG"}, {&GUID_ContainerFormatTiff, "TIFF"},
        {&GUID_ContainerFormatIco, "ICO"},   {&GUID_ContainerFormatWmp, "JPEG XR"},
    };
    // GUIDs are compared by value. A container missing from the list gives null, and the caller
    // falls back to "not a PNG file".
    for (const auto& known : kNames)
        if (*known.container == container)
            return known.name;
    return nullptr;
}

// Bit depth and colour type from the PNG header, which always comes first (bytes 24 and 25 of the
// file). The decoder hands out greyscale with alpha as BGRA and greyscale with a transparent grey
// as indexed, so the kind of image is taken from the file itself, as libpng reports it on Linux.
struct PngHeader {
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
};

// Leaves the stream at its start for the decoder.
bool PeekPngHeader(IStream* stream, PngHeader& png)
{
    // The signature takes 8 bytes, the chunk length 4, the chunk name 4, and width and height 4
    // each, which puts the bit depth at 24 and the colour type at 25. Zero filling keeps a short
    // read well defined.
    uint8_t header[26] = {};
    ULONG got = 0;
    const LARGE_INTEGER start{};
    const bool read = SUCCEEDED(stream->Read(header, sizeof header, &got)) && got == sizeof header;
    // Rewinds even after a short read, because the decoder still has to identify the file. A
    // failed rewind counts as having no header.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    png.bitDepth = header[24];
    png.colourType = header[25];
    // The chunk name is checked as well as the size, so that another format's bytes are not taken
    // for a PNG header.
    return read && std::memcmp(header + 12, "IHDR", 4) == 0;
}

// Empty for the 8-bit RGB and RGBA files the filter takes.
std::string RefusalOf(const PngHeader& png)
{
    // Depth is judged before colour type, so a 16-bit greyscale file is refused as "16-bit".
    if (png.bitDepth != 8)
        return std::to_string(png.bitDepth) + "-bit" + kNotRgb;
    switch (png.colourType) {
    // Types 0 and 4 are greyscale without and with alpha, and 3 is a palette. Types 2 and 6, RGB
    // and RGBA, reach the empty result.
    case 0:
    case 4:
        return "greyscale" + std::string(kNotRgb);
    case 3:
        return "indexed-colour" + std::string(kNotRgb);
    }
    return "";
}

// Opens the file's first frame if it is a PNG of a kind the filter takes in principle; what the
// decoder delivers is checked by the caller.
bool OpenPngFrame(IWICImagingFactory* factory, const std::wstring& path,
                  ComPtr<IWICBitmapFrameDecode>& frame, std::string& error)
{
    ComPtr<IWICStream> stream;
    HRESULT result = factory->CreateStream(&stream);
    if (SUCCEEDED(result))
        result = stream->InitializeFromFilename(path.c_str(), GENERIC_READ);
    if (FAILED(result)) {
        error = "cannot open: " + Describe(result);
        return false;
    }
    PngHeader png;
    // Only remembered at this point: a short or foreign file should first be identified by the
    // decoder, so that a BMP is called a BMP and not a damaged PNG.
    const bool hasHeader = PeekPngHeader(stream.Get(), png);
    ComPtr<IWICBitmapDecoder> decoder;
    result = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              &decoder);
    if (FAILED(result)) {
        // The decoder's failure alone does not tell a broken PNG from some other file, so the
        // signature decides which message fits.
        error = LooksLikePng(factory, stream.Get()) ? DamagedOr(result) : "not a PNG file";
        return false;
    }
    GUID container{};
    result = decoder->GetContainerFormat(&container);
    // The component opens several formats, so a working decoder is no proof of a PNG.
    if (FAILED(result) || container != GUID_ContainerFormatPng) {
        const char* name = SUCCEEDED(result) ? OtherContainerName(container) : nullptr;
        error = name ? name + std::string(" files are not supported (only PNG)") : "not a PNG file";
        return false;
    }
    if (!hasHeader) {
        error = kDamaged;
        return false;
    }
    // An empty string means acceptance, so this also clears the error on the way to success.
    error = RefusalOf(png);
    if (!error.empty())
        return false;
    result = decoder->GetFrame(0, &frame);
    if (FAILED(result))
        error = DamagedOr(result);
    return SUCCEEDED(result);
}

// Fills a local image and moves it out at the end, so a failed read leaves the caller's image as
// it was.
bool DecodePng(IWICImagingFactory* factory, const std::wstring& path, Image& image,
               std::string& error)
{
    ComPtr<IWICBitmapFrameDecode> frame;
    if (!OpenPngFrame(factory, path, frame, error))
        return false;

    // The frame's own format, before any conversion: only these come out without one.
    WICPixelFormatGUID format{};
    HRESULT result = frame->GetPixelFormat(&format);
    if (FAILED(result)) {
        error = DamagedOr(result);
        return false;
    }
    const AcceptedFormat* accepted = nullptr;
    // The loop compares the GUIDs themselves; accepted stays null when none is equal.
    for (const auto& candidate : kAccepted)
        if (*candidate.format == format)
            accepted = &candidate;
    if (!accepted) {
        error = "images of this pixel format are not supported (the filter works on 8-bit RGB)";
        return false;
    }

    UINT width = 0, height = 0;
    result = frame->GetSize(&width, &height);
    // A zero size is rejected even when the call succeeded; DamagedOr then words it as damage. The
    // division below also relies on a width above 0.
    if (FAILED(result) || width == 0 || height == 0) {
        error = DamagedOr(result);
        return false;
    }
    // CopyPixels measures its buffer in UINT, and Image in int32 pixels.
    const uint64_t rowBytes = uint64_t(width) * uint64_t(accepted->channels);
    // The division tests the total without computing it first. For 40000 x 30000 RGBA a row is
    // 160000 bytes, and UINT_MAX / 160000 is 26843, below 30000, so the image is refused.
    if (width > INT32_MAX || height > INT32_MAX || rowBytes > UINT_MAX ||
        height > UINT_MAX / rowBytes || uint64_t(height) * rowBytes > SIZE_MAX) {
        char text[96];
        std::snprintf(text, sizeof text, "the image is too large (%u x %u pixels)", width, height);
        error = text;
        return false;
    }
    const UINT totalBytes = UINT(rowBytes * height);

    Image decoded;
    decoded.width = int32_t(width);
    decoded.height = int32_t(height);
    decoded.channels = accepted->channels;
    decoded.pixels.resize(totalBytes);
    // A null rectangle means the whole frame, and a stride of exactly rowBytes packs the rows
    // without padding.
    result = frame->CopyPixels(nullptr, UINT(rowBytes), totalBytes, decoded.pixels.data());
    if (FAILED(result)) {
        error = DamagedOr(result);
        return false;
    }
    // Exchanges the first and third byte of each pixel in place, so 10 20 30 FF becomes 30 20 10
    // FF. Green and alpha keep their places.
    if (accepted->swapRedBlue)
        for (size_t i = 0; i < decoded.pixels.size(); i += size_t(decoded.channels))
            std::swap(decoded.pixels[i], decoded.pixels[i + 2]);
    image = std::move(decoded);
    return true;
}

// Runs the encoder's steps in the order it requires, each only if the one before succeeded, so the
// first failure reaches the message. CheckWritable must have accepted the image, since sizes are
// narrowed to UINT without another test.
bool EncodePng(IWICImagingFactory* factory, IWICStream* stream, const Image& image,
               std::string& error)
{
    const UINT rowBytes = UINT(image.RowBytes());
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    HRESULT result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(result))
        result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result))
        result = encoder->CreateNewFrame(&frame, &options);
    // The options from CreateNewFrame are passed back unchanged, which keeps the encoder's
    // defaults.
    if (SUCCEEDED(result))
        result = frame->Initialize(options.Get());
    if (SUCCEEDED(result))
        result = frame->SetSize(UINT(image.width), UINT(image.height));
    if (FAILED(result)) {
        error = "cannot write: " + Describe(result);
        return false;
    }
    const WICPixelFormatGUID wanted =
        image.channels == 4 ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat overwrites its argument with the format it will really use, so it gets a copy
    // to compare with the wanted one.
    WICPixelFormatGUID format = wanted;
    result = frame->SetPixelFormat(&format);
    if (FAILED(result) || format != wanted) {
        // The encoder would store something else; that is never what the caller asked for.
        error = "the PNG encoder cannot store " +
                std::string(image.channels == 4 ? "RGBA" : "RGB") + " pixels unchanged";
        return false;
    }
    // The image is const and stored red first, so each row is reordered to blue first in this one
    // buffer, reused for the whole image.
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < image.height && SUCCEEDED(result); ++y) {
        const uint8_t* source = image.Row(y);
        for (UINT i = 0; i < rowBytes; i += UINT(image.channels)) {
            row[i] = source[i + 2];
            row[i + 1] = source[i + 1];
            row[i + 2] = source[i];
            if (image.channels == 4)
                row[i + 3] = source[i + 3];
        }
        // One row per call, so the stride and the buffer size are the same number.
        result = frame->WritePixels(1, rowBytes, rowBytes, row.data());
    }
    // The frame must be committed before the encoder, and the file is complete only after both.
    if (SUCCEEDED(result))
        result = frame->Commit();
    if (SUCCEEDED(result))
        result = encoder->Commit();
    if (FAILED(result))
        error = "cannot write: " + Describe(result);
    return SUCCEEDED(result);
}

// Guards the row reads and UINT casts in EncodePng. The pixel buffer must match the dimensions
// exactly: 100 x 50 RGB needs 300 * 50 = 15000 bytes.
bool CheckWritable(const Image& image, std::string& error)
{
    const bool shapeOk =
        (image.channels == 3 || image.channels == 4) && image.width > 0 && image.height > 0;
    // Computed only for a valid shape, so a negative width is not turned into a huge unsigned
    // number.
    const uint64_t rowBytes = shapeOk ? uint64_t(image.width) * uint64_t(image.channels) : 0;
    if (!shapeOk || rowBytes > UINT_MAX ||
        uint64_t(image.pixels.size()) != rowBytes * uint64_t(image.height)) {
        error = "cannot write: the image has no pixels or an unsupported layout";
        return false;
    }
    return true;
}

} // namespace

// [host-thread]
bool ReadImage(const std::string& path, Image& image, std::string& error, const ReadOptions&,
               ImageFileInfo* info)
{
    // Reset before the first possible failure, so the caller never sees details left from an
    // earlier file.
    if (info != nullptr)
        *info = ImageFileInfo{};
    std::wstring widePath;
    if (!ToWidePath(path, widePath, error))
        return false;
    // Declared outside the try block, so the COM pointers inside are released before the apartment
    // is left.
    ComApartment apartment;
    if (!apartment.Usable()) {
        error = "cannot start COM: " + Describe(apartment.Result());
        return false;
    }
    try {
        ComPtr<IWICImagingFactory> factory;
        return CreateFactory(factory, error) && DecodePng(factory.Get(), widePath, image, error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the image";
        return false;
    }
}

// [host-thread]
bool WriteImage(const std::string& path, const Image& image, std::string& error,
                const WriteOptions&)
{
    std::wstring widePath;
    // Both checks come before the file is opened, so an unusable image or path creates and
    // overwrites nothing.
    if (!CheckWritable(image, error) || !ToWidePath(path, widePath, error))
        return false;
    ComApartment apartment;
    if (!apartment.Usable()) {
        error = "cannot start COM: " + Describe(apartment.Result());
        return false;
    }
    bool written = false;
    bool created = false;
    try {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICStream> stream;
        if (CreateFactory(factory, error)) {
            HRESULT result = factory->CreateStream(&stream);
            if (SUCCEEDED(result))
                result = stream->InitializeFromFilename(widePath.c_str(), GENERIC_WRITE);
            // Separates a file that was opened from one that could not be. Without this, a refused
            // open could lead to deleting an existing file that was never touched.
            created = SUCCEEDED(result);
            if (!created)
                error = "cannot create: " + Describe(result);
            else
                written = EncodePng(factory.Get(), stream.Get(), image, error);
        }
    } catch (const std::bad_alloc&) {
        // Encoding may already have begun, so control goes on to the cleanup below instead of
        // returning here.
        error = "not enough memory to write the image";
    }
    // The stream is released by now, so the file is closed and a failed one can go.
    if (created && !written)
        DeleteFileW(widePath.c_str());
    return written;
}
