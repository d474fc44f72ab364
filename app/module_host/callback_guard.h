// The host side's exception boundary: every callback a host hands to the module (the
// descriptor reader and writer tables, abort, progress, display) runs inside a catch-all, so
// that nothing unwinds through the module's frames, and answers what its contract allows for
// a failure. What it caught waits here until the run that called the module reports it.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

// The exception being handled in words, written into text without allocating: "not enough
// memory in WHAT", "WHAT failed: …" with its what(), or "WHAT failed"; inside a catch block only.
void DescribeCaught(const char* what, char* text, size_t size) noexcept;

// [host-thread] Notes the exception being handled; call it inside a catch block only.
void NoteCallbackFailure() noexcept;
// [host-thread] Whether a callback has failed since the last TakeCallbackFailure.
bool CallbackFailed() noexcept;
// [host-thread] The failure in words ("not enough memory in a host callback"), and clears it.
std::string TakeCallbackFailure();

template <typename Proc> struct CallbackGuard;

// CallbackGuard<decltype(&F)>::Call<&F, fallback> is F behind the boundary: the fallback is
// what it answers when F throws (ignored for callbacks that return nothing).
template <typename Result, typename... Args> struct CallbackGuard<Result (*)(Args...)> {
    template <Result (*Function)(Args...), auto Fallback> static Result Call(Args... args) noexcept
    {
        try {
            return Function(args...);
        } catch (...) {
            NoteCallbackFailure();
            if constexpr (!std::is_void_v<Result>)
                return Result(Fallback);
        }
    }
};

#define LENSFLARE_GUARDED(function, fallback)                                                      \
    (&CallbackGuard<decltype(&function)>::Call<&function, fallback>)
