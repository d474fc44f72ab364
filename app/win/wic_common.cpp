// COM, the factory, paths and messages for the image reader and writer.
#include "app/win/wic_common.h"

#include <climits>
#include <cstdio>

#include "app/image_files/image_format.h"

// Supplies the groundwork for image reading and writing through the Windows Imaging Component. One
// table of containers decides which formats count as readable and writable, so a new row changes
// both answers together. A caller holds a ComApartment and checks Usable before calling
// CreateFactory, and releases its COM pointers before the apartment goes. Failures come back as
// false with a message, which Describe words from the HRESULT where one exists.
const GUID* WicContainer(ImageFormat format)
{
    static const struct {
        ImageFormat format;
        const GUID* container;
    } kContainers[] = {
        {ImageFormat::Png, &GUID_ContainerFormatPng},
        {ImageFormat::Jpeg, &GUID_ContainerFormatJpeg},
    };
    for (const auto& known : kContainers)
        if (known.format == format)
            return known.container;
    return nullptr;
}

bool BuildReads(ImageFormat format)
{
    return WicContainer(format) != nullptr;
}

bool BuildWrites(ImageFormat format)
{
    return WicContainer(format) != nullptr;
}

// A constructor cannot return the failure, so the result is kept for Usable and for the
// destructor.
ComApartment::ComApartment()
    : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
{
}

ComApartment::~ComApartment()
{
    // S_FALSE, for a thread already initialised in the same model, also succeeds and must be
    // balanced. RPC_E_CHANGED_MODE added no reference, so uninitialising then would undo somebody
    // else's.
    if (SUCCEEDED(result_))
        CoUninitialize();
}

bool ComApartment::Usable(std::string& error) const
{
    if (SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE)
        return true;
    error = "cannot start COM: " + Describe(result_);
    return false;
}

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
        {E_NOTIMPL, "not implemented by this Windows Imaging Component"},
        {WINCODEC_ERR_UNSUPPORTEDOPERATION, "not supported by this Windows Imaging Component"},
    };
    // Results outside the table fall through to their number in hexadecimal, such as "error
    // 0x80004005".
    for (const auto& known : kKnown)
        if (known.result == result)
            return known.text;
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(result));
    return text;
}

bool ToWidePath(const std::string& path, std::wstring& wide, std::string& error)
{
    // Set in advance so that each early return carries it; success clears it at the end.
    error = "the file name is not valid UTF-8";
    // An embedded zero would cut the path short once it is passed as a C string, naming a
    // different file.
    if (path.empty() || path.size() > INT_MAX || path.find('\0') != std::string::npos)
        return false;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0)
        return false;
    // The byte count was passed instead of -1, so the length includes no terminator; the string
    // keeps its own.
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
