// The progress line and the error lines, which share standard error; the signal wiring is
// per platform.
#include "app/cli/terminal.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

const char* const kStageNames[] = {"reading", "rendering", "writing"};
constexpr int kStages = 3;

// Guards the progress state below, apart from the thread-local index. It is not recursive: Line,
// Draw, Clear and Update run with it already held and must not lock it.
std::mutex lineMutex;
bool progressShown = false;
size_t drawnWidth = 0; // of the line on the terminal now, 0 when none is drawn
int fileCount = 1, filesDone = 0;
thread_local int renderingFile = 0;       // a batch renders two files at once
std::map<int, int> stagePercent[kStages]; // file → percent, for the files in each stage

std::string Line()
{
    std::string line = "lensflare: ";
    if (fileCount > 1)
        line += std::to_string(filesDone) + " of " + std::to_string(fileCount) + " done";
    for (int stage = 0; stage < kStages; ++stage) {
        if (stagePercent[stage].empty())
            continue;
        // The map is sorted by file index, so the first entry is the earliest file in this stage.
        const auto& [file, percent] = *stagePercent[stage].begin();
        char part[64];
        // The prefix is 11 characters, so a single file's stage takes a comma only when an earlier
        // stage is already on the line.
        if (fileCount > 1)
            std::snprintf(part, sizeof part, ", %s #%d %3d%%", kStageNames[stage], file + 1,
                          percent);
        else
            std::snprintf(part, sizeof part, "%s%s %3d%%", line.size() > 11 ? ", " : "",
                          kStageNames[stage], percent);
        line += part;
    }
    return line;
}

void Draw()
{
    const std::string line = Line();
    std::fprintf(stderr, "\r%s", line.c_str());
    // Blanks cover what a longer line left behind: 30 characters over 40 add 10 spaces, and the
    // width stays at 40 until Clear.
    if (line.size() < drawnWidth)
        std::fprintf(stderr, "%*s", int(drawnWidth - line.size()), "");
    std::fflush(stderr);
    drawnWidth = std::max(drawnWidth, line.size());
}

void Clear()
{
    if (drawnWidth > 0)
        std::fprintf(stderr, "\r%*s\r", int(drawnWidth), "");
    drawnWidth = 0;
}

int Percent(double fraction)
{
    return std::clamp(int(fraction * 100), 0, 100);
}

// Draws when the shown figure changed; a stage's share only grows (the lenses report
// against several totals in turn).
void Update(int file, Stage stage, int percent)
{
    // A new entry starts at -1 so that a first report of 0 percent counts as a change and is
    // drawn.
    int& shown = stagePercent[int(stage)].try_emplace(file, -1).first->second;
    if (percent <= shown)
        return;
    shown = percent;
    if (progressShown)
        Draw();
}

} // namespace

uint8_t HostAbort()
{
    return AbortRequested();
}

void HostProgress(int32_t done, int32_t total)
{
    if (total <= 0)
        return;
    std::lock_guard<std::mutex> lock(lineMutex);
    // The callback carries no file index, so the one ProgressFile stored for this thread is used.
    Update(renderingFile, Stage::Rendering, Percent(double(done) / double(total)));
}

void BeginProgress(bool enabled, int files)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    progressShown = enabled && ErrorIsTerminal();
    fileCount = files;
    filesDone = 0;
    for (auto& files : stagePercent)
        files.clear();
}

void ProgressFile(int index)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    renderingFile = index;
}

void ProgressStage(int file, Stage stage, double fraction)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    Update(file, stage, Percent(fraction));
}

void EndStage(int file, Stage stage)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    // Erases without drawing, so the stage stays on the terminal until the next Draw; a later
    // report for this file would start afresh.
    stagePercent[int(stage)].erase(file);
}

void FileDone(int file)
{
    std::lock_guard<std::mutex> lock(lineMutex);
    // A failed file may have stopped in whichever stage, so it is erased from all three.
    for (auto& files : stagePercent)
        files.erase(file);
    ++filesDone;
    if (progressShown && fileCount > 1)
        Draw();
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
    // Read before Clear, which sets the width to 0.
    const bool redraw = drawnWidth > 0;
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
