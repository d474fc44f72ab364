// The progress line and the abort callback; the signal wiring is per platform.
#include "terminal.h"

#include <cstdio>

namespace {

bool progressShown = false;
int lastPercent = -1;

} // namespace

uint8_t HostAbort()
{
    return AbortRequested();
}

void HostProgress(int32_t done, int32_t total)
{
    if (!progressShown || total <= 0)
        return;
    int percent = int(int64_t(done) * 100 / total);
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (percent <= lastPercent) // the lenses report against several totals in turn
        return;
    lastPercent = percent;
    std::fprintf(stderr, "\rlensflare: rendering %3d%%", percent);
    std::fflush(stderr);
}

void BeginProgress(bool enabled)
{
    progressShown = enabled && ErrorIsTerminal();
    lastPercent = -1;
}

void EndProgress()
{
    if (progressShown && lastPercent >= 0)
        std::fprintf(stderr, "\r%*s\r", 30, "");
    progressShown = false;
}
