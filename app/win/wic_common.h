// What reading and writing through the Windows Imaging Component share: the thread's COM
// apartment, the imaging factory, UTF-8 paths and readable HRESULTs.
#pragma once

#include <string>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include "app/image_files/image_io.h"

using Microsoft::WRL::ComPtr;

// The component's container for a format it reads and writes here; null for the others.
const GUID* WicContainer(ImageFormat format);

// Joins the thread's apartment for one read or write. A thread that already has one keeps it,
// whatever its model: the imaging factory is free-threaded.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // False, with the reason, when COM cannot be used on this thread.
    bool Usable(std::string& error) const;

private:
    HRESULT result_;
};

// The message for an HRESULT, in the words the C library uses on Linux where there are some.
std::string Describe(HRESULT result);
bool ToWidePath(const std::string& path, std::wstring& wide, std::string& error);
bool CreateFactory(ComPtr<IWICImagingFactory>& factory, std::string& error);
