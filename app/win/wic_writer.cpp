// Image files written through the Windows Imaging Component: 8-bit RGB or RGBA PNG, or JPEG at
// the chosen quality, with the colour profile where the component can store one.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <vector>

#include "app/image_files/image_format.h"
#include "app/image_files/image_io.h"
#include "app/win/wic_common.h"

namespace {

// WriteImage calls this before anything else, because Encode narrows the sizes to UINT and walks
// the rows without checking again. A 4 by 2 RGBA image passes only with exactly 4 * 4 * 2 = 32
// bytes of pixels; an empty one fails on its width or height.
bool CheckWritable(const Image& image, std::string& error)
{
    const bool shapeOk =
        (image.channels == 3 || image.channels == 4) && image.width > 0 && image.height > 0;
    // Computed in 64 bits so that the product cannot wrap before it is compared; a bad shape gives
    // 0, which keeps a negative width out of the multiplication.
    const uint64_t rowBytes = shapeOk ? uint64_t(image.width) * uint64_t(image.channels) : 0;
    if (!shapeOk || rowBytes > UINT_MAX ||
        uint64_t(image.pixels.size()) != rowBytes * uint64_t(image.height)) {
        error = "cannot write: the image has no pixels or an unsupported layout";
        return false;
    }
    return true;
}

// The encoder's options; a JPEG at high quality keeps colour at full resolution, since the
// fine coloured streaks of a flare are what chroma subsampling smears first.
HRESULT SetOptions(IPropertyBag2* options, const WriteOptions& write)
{
    // Quality and subsampling are JPEG options, so for other formats the bag goes to the frame
    // untouched.
    if (write.format != ImageFormat::Jpeg)
        return S_OK;
    PROPBAG2 name{};
    VARIANT value;
    VariantInit(&value);
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    value.vt = VT_R4;
    // The component takes quality as a fraction from 0 to 1, so 85 becomes 0.85.
    value.fltVal = float(write.quality) / 100.0f;
    HRESULT result = options->Write(1, &name, &value);
    // The same name and variant serve again, with the type tag changed to match the byte. Neither
    // type owns memory, so the variant needs no clearing. At 89 the encoder keeps its own
    // subsampling.
    if (SUCCEEDED(result) && write.quality >= 90) {
        name.pstrName = const_cast<LPOLESTR>(L"JpegYCrCbSubsampling");
        value.vt = VT_UI1;
        value.bVal = WICJpegYCrCbSubsampling444;
        result = options->Write(1, &name, &value);
    }
    return result;
}

// A profile the encoder cannot store is reported, and the image written without it.
void WriteProfile(IWICImagingFactory* factory, IWICBitmapFrameEncode* frame, const Image& image,
                  const WriteOptions& options)
{
    const std::vector<uint8_t>& profile = image.metadata.iccProfile;
    if (profile.empty())
        return;
    ComPtr<IWICColorContext> context;
    HRESULT result = factory->CreateColorContext(&context);
    if (SUCCEEDED(result))
        result = context->InitializeFromMemory(profile.data(), UINT(profile.size()));
    IWICColorContext* contexts[1] = {context.Get()};
    if (SUCCEEDED(result))
        result = frame->SetColorContexts(1, contexts);
    // The failure goes to the warn callback alone; nothing is returned, so Encode carries on with
    // the rows.
    if (FAILED(result) && options.warn)
        options.warn("the colour profile was not kept: " + Describe(result));
}

// Shared by both destinations. The component expects this order: encoder, frame, options, size,
// pixel format, profile, rows, then the two commits. A failed step skips those after it through
// result, and false comes back with error filled in.
bool Encode(IWICImagingFactory* factory, IStream* stream, const Image& image,
            const WriteOptions& options, std::string& error)
{
    // A format without alpha drops it, when allowed to.
    const int32_t channels = FormatOf(options.format).alpha ? image.channels : 3;
    // Cannot overflow: CheckWritable bounded the width times image.channels by UINT_MAX, and
    // channels is never larger than that.
    const UINT rowBytes = UINT(image.width) * UINT(channels);
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> properties;
    HRESULT result = factory->CreateEncoder(*WicContainer(options.format), nullptr, &encoder);
    if (SUCCEEDED(result))
        result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result))
        result = encoder->CreateNewFrame(&frame, &properties);
    // The options have to be in the bag before the frame's Initialize takes it.
    if (SUCCEEDED(result))
        result = SetOptions(properties.Get(), options);
    if (SUCCEEDED(result))
        result = frame->Initialize(properties.Get());
    if (SUCCEEDED(result))
        result = frame->SetSize(UINT(image.width), UINT(image.height));
    if (FAILED(result)) {
        error = "cannot write: " + Describe(result);
        return false;
    }
    const WICPixelFormatGUID wanted =
        channels == 4 ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    WICPixelFormatGUID format = wanted;
    // The call may succeed and still replace format with the nearest one the encoder supports,
    // hence the comparison with wanted as well as the check of the result.
    result = frame->SetPixelFormat(&format);
    if (FAILED(result) || format != wanted) {
        // The encoder would store something else; that is never what the caller asked for.
        error = std::string("the ") + FormatName(options.format) + " encoder cannot store " +
                (channels == 4 ? "RGBA" : "RGB") + " pixels unchanged";
        return false;
    }
    WriteProfile(factory, frame.Get(), image, options);
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < image.height && SUCCEEDED(result); ++y) {
        // Returning before the commits leaves the output incomplete; WriteToFile then deletes the
        // file, and WriteStandardOutput sends nothing.
        if (options.cancelled && options.cancelled()) {
            error = "cancelled";
            return false;
        }
        const uint8_t* source = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            // Source and target step separately: for RGBA going to JPEG, pixel 2 is read from byte
            // 8 and written at byte 6. Red and blue trade places because the frame takes BGR
            // order.
            const uint8_t* pixel = source + size_t(x) * image.channels;
            uint8_t* target = &row[size_t(x) * channels];
            target[0] = pixel[2];
            target[1] = pixel[1];
            target[2] = pixel[0];
            if (channels == 4)
                target[3] = pixel[3];
        }
        result = frame->WritePixels(1, rowBytes, rowBytes, row.data());
    }
    // The frame must be committed before the encoder, which then finishes the file.
    if (SUCCEEDED(result))
        result = frame->Commit();
    if (SUCCEEDED(result))
        result = encoder->Commit();
    if (FAILED(result))
        error = "cannot write: " + Describe(result);
    return SUCCEEDED(result);
}

// Encoded into memory, then copied out: standard output is no stream the encoder could seek in.
bool WriteStandardOutput(IWICImagingFactory* factory, const Image& image,
                         const WriteOptions& options, std::string& error)
{
    ComPtr<IStream> memory;
    // TRUE hands the memory block to the stream, which frees it on its last release, so the block
    // is used only while memory is alive and is not freed here.
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
    if (FAILED(result)) {
        error = "cannot write: " + Describe(result);
        return false;
    }
    if (!Encode(factory, memory.Get(), image, options, error))
        return false;
    HGLOBAL block = nullptr;
    STATSTG status{};
    result = GetHGlobalFromStream(memory.Get(), &block);
    // The size comes from the stream, since the block behind it can be larger than the data.
    // STATFLAG_NONAME saves a name that would have to be freed.
    if (SUCCEEDED(result))
        result = memory->Stat(&status, STATFLAG_NONAME);
    const void* bytes = SUCCEEDED(result) ? GlobalLock(block) : nullptr;
    if (bytes == nullptr) {
        // A failed GlobalLock leaves result successful, so an error code is supplied for the
        // message.
        error = "cannot write: " + Describe(FAILED(result) ? result : E_OUTOFMEMORY);
        return false;
    }
    // In text mode each 0x0A byte of the image would go out as 0x0D 0x0A.
    _setmode(_fileno(stdout), _O_BINARY);
    const size_t size = size_t(status.cbSize.QuadPart);
    // The flush counts too, since a buffered write may fail only then.
    const bool written = std::fwrite(bytes, 1, size, stdout) == size && std::fflush(stdout) == 0;
    GlobalUnlock(block);
    if (!written)
        error = std::string("cannot write: ") + std::strerror(errno);
    return written;
}

bool WriteToFile(IWICImagingFactory* factory, const std::wstring& path, const Image& image,
                 const WriteOptions& options, std::string& error)
{
    ComPtr<IWICStream> stream;
    HRESULT result = factory->CreateStream(&stream);
    if (SUCCEEDED(result))
        result = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (FAILED(result)) {
        error = "cannot create: " + Describe(result);
        return false;
    }
    const bool written = Encode(factory, stream.Get(), image, options, error);
    stream.Reset(); // closes the file, so that a failed one can go
    // The deletion's own outcome is ignored, so error still holds the reason Encode gave.
    if (!written)
        DeleteFileW(path.c_str());
    return written;
}

} // namespace

// [any thread]: each call joins the thread's COM apartment itself.
bool WriteImage(const std::string& path, const Image& image, std::string& error,
                const WriteOptions& options)
{
    const bool standardOutput = path == "-";
    std::wstring widePath;
    if (!CheckWritable(image, error))
        return false;
    // An empty text means the write is allowed. All these checks come before the file is created,
    // so a refused image leaves the path untouched.
    error = WriteRefusal(image, options);
    if (!error.empty() || (!standardOutput && !ToWidePath(path, widePath, error)))
        return false;
    // Declared outside the try block so that it outlives the factory and the other COM pointers,
    // which must be released first.
    ComApartment apartment;
    if (!apartment.Usable(error))
        return false;
    try {
        ComPtr<IWICImagingFactory> factory;
        if (!CreateFactory(factory, error))
            return false;
        return standardOutput ? WriteStandardOutput(factory.Get(), image, options, error)
                              : WriteToFile(factory.Get(), widePath, image, options, error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to write the image";
        return false;
    }
}
