// The progress line and the error lines, which share standard error; the signal wiring is
// per platform.
#include "app/cli/terminal.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex lineMutex;
bool progressShown = false;
bool progressDrawn = false;
int fileCount = 1, fileIndex = 0;
int lastPercent = -1;

void Draw()
{
    if (fileCount > 1)
        std::fprintf(stderr, "\rlensflare: file %d of %d, rendering %3d%%", fileIndex + 1,
                     fileCount, lastPercent);
    else
        std::fprintf(stderr, "\rlensflare: rendering %3d%%", lastPercent);
    std::fflush(stderr);
    progressDrawn = true;
}

void Clear()
{
    if (progressDrawn)
        std::fprintf(stderr, "\r%*s\r", 50, "");
    progressDrawn = false;
}

} // namespace

uint8_t HostAbort()
{
    return AbortRequested();
}

void HostProgress(int32_t done, int32_t total)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    if (!progressShown || total <= 0)
        return;
    int percent = int(int64_t(done) * 100 / total);
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (percent <= lastPercent) // the lenses report against several totals in turn
        return;
    lastPercent = percent;
    Draw();
}

void BeginProgress(bool enabled, int files)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    progressShown = enabled && ErrorIsTerminal();
    fileCount = files;
    fileIndex = 0;
    lastPercent = -1;
}

void ProgressFile(int index)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    fileIndex = index;
    lastPercent = -1;
}

void EndProgress()
{
    std::lock_guard<std::mutex> lock(lineMutex);
    Clear();
    progressShown = false;
}

void ReportError(const std::string& subject, const std::string& problem)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    const bool redraw = progressDrawn;
    Clear();
    if (subject.empty())
        std::fprintf(stderr, "lensflare: %s\n", problem.c_str());
    else
        std::fprintf(stderr, "lensflare: %s: %s\n", subject.c_str(), problem.c_str());
    if (redraw)
        Draw();
    else
        std::fflush(stderr);
}
