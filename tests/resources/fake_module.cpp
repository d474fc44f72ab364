// A stand-in module for the host's registration checks. Its entry points end the process
// with a code of their own, so a test sees whether the host called one and which.
#include <cstdint>
#include <windows.h>

extern "C" __declspec(dllexport) void ENTRYPOINT1(int16_t, void*, intptr_t*, int16_t*)
{
    ExitProcess(98);
}

extern "C" __declspec(dllexport) void FlareEntry(int16_t, void*, intptr_t*, int16_t*)
{
    ExitProcess(99);
}
