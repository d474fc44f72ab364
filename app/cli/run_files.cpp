// The pipeline of a run: reading on worker threads ahead of the host's thread; rendering two
// files at a time, as their reads end, on render lanes, each with a module instance of its own
// (the first file on the host's thread alone when its outcome settles the run: a dialog, a
// record to keep; the files then go in their own order);
// writing on worker threads of their own behind, whose PNG bands and JPEG strips share the
// encoder pool's cores. As many files as there are cores are read and written at once, as far
// as the memory allows: see IoThreadCount and FileRun::RoomToReadAhead. A finished image's
// memory goes to the next file read, so that a long batch does not have the system fault in and
// zero the pixels' memory for every file.
#include "app/cli/run_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>

#include "app/cli/atomic_output.h"
#include "app/cli/exit_codes.h"
#include "app/cli/image_view.h"
#include "app/cli/option_descriptor.h"
#include "app/cli/picture_centre.h"
#include "app/cli/scene.h"
#include "app/cli/spare_pixels.h"
#include "app/cli/terminal.h"
#include "app/image_files/encoding/encoder_memory.h"
#include "app/image_files/encoding/worker_pool.h"
#include "app/image_files/image/image_limits.h"
#include "app/image_files/image_format.h"
#include "app/module_host/flare_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One file on its way through the pipeline.
struct Work {
    const FileTask* task = nullptr;
    int index = 0; // in the run's files
    Image image;
    WriteOptions write;
    std::optional<PictureCentre> centre; // set when --center depends on the picture
    int exitCode = kExitDone;
    std::string subject, error;
    double readSeconds = 0, writeSeconds = 0;
    uint64_t heldBytes = 0; // the memory of the pixels, counted in FileRun::bytesHeld_

    bool Fail(int code, const std::string& about, const std::string& problem)
    {
        exitCode = code;
        subject = about;
        error = problem;
        return false;
    }
};

// The files whose reads have ended, in the order they ended. [any thread]
class ReadsEnded {
public:
    void Push(int index)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_.push_back(index);
        }
        arrived_.notify_one();
    }
    int Pop() // waits for the next
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait(lock, [this] { return !ended_.empty(); });
        const int index = ended_.front();
        ended_.pop_front();
        return index;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<int> ended_;
};

// Files are named by their input; a generated image by its output.
std::string TaskSubject(const FileTask& task)
{
    return task.input.empty() ? Subject(task.output, true) : Subject(task.input);
}

class FileRun {
public:
    FileRun(const std::vector<FileTask>& tasks, const Options& options, FilterHost& host,
            const FilterSettings& settings);
    RunSummary Run();

private:
    bool Stopped() const;
    bool RoomToReadAhead() const;
    std::unique_ptr<Work> Load(int index);           // [worker-thread]
    bool Prepare(Work& work);                        // [worker-thread]
    bool LoadImage(Work& work, ImageFormat& format); // [worker-thread]
    bool Render(Work& work, FilterHost& host);       // [host-thread or render lane]
    void Pass(const std::shared_ptr<Work>& work, WorkerPool& writers); // [any thread]
    void Save(Work& work);                                             // [worker-thread]
    void Finish(Work& work);                                           // [any thread]

    const std::vector<FileTask>& tasks_;
    const Options& options_;
    FilterHost& host_;
    FilterSettings settings_;
    const int ioThreads_; // readers, and as many writers
    Slots slots_;
    std::atomic<bool> stopping_{false};
    bool halted_ = false; // the record could not be kept: nothing more is written [host-thread]
    std::atomic<uint64_t> bytesHeld_{0}; // pixels of the images read and not yet finished
    std::atomic<int> reading_{0};        // files being read now
    std::atomic<size_t> unread_;         // files whose reading has not started
    SparePixels spare_;                  // finished images' memory, for the unread files
    uint64_t largestImage_ = 0;          // [host-thread]
    bool settledByDialog_ = false;       // [host-thread] the dialog's centre, not each picture's
    // [host-thread] The lanes may render: at once when no file's outcome changes the run (no
    // dialog, no record to keep), else once the host's thread has rendered the first.
    bool lanesOpen_;

    std::mutex mutex_; // guards the figures below and summary_.filterSeconds
    int failed_ = 0, written_ = 0;
    bool moduleFailed_ = false, cancelled_ = false;
    RunSummary summary_;
};

// A read keeps one core busy (a PNG's two: inflating and unfiltering), a render takes every
// core for a moment, and a write's strips share the encoder pool. A batch starts, as separate
// runs started at once would, with a read on every core: until the first file is read there is
// nothing else to do (a JPEG without restart markers is decoded on one thread for a quarter of
// a second), and reading on half of them left the other half idle for that long. A writer
// mostly waits for the encoder pool, and its files are the first to be let go.
int IoThreadCount(size_t files)
{
    return int(std::min<size_t>(files, size_t(ConfiguredThreadCount())));
}

// Renders two at a time: one render after another was the path a batch waited on (a render
// beside the reads and writes takes 0.05 s, against 0.02 s alone, and some 14 ms of it runs on
// the calling thread alone). More lanes measured no faster.
constexpr int kRenderLanes = 2;

// The module instance of a render lane's thread, made on its first render and ended with the
// thread. Each instance keeps its own parameters; every render is given the run's settings.
FilterHost& LaneHost(EntryPointProc entry) // [render lane]
{
    thread_local std::unique_ptr<FilterHost> host;
    if (!host)
        host = std::make_unique<FilterHost>(entry);
    return *host;
}

FileRun::FileRun(const std::vector<FileTask>& tasks, const Options& options, FilterHost& host,
                 const FilterSettings& settings)
    : tasks_(tasks), options_(options), host_(host), settings_(settings),
      ioThreads_(IoThreadCount(tasks.size())), slots_(ioThreads_ + 1), unread_(tasks.size()),
      lanesOpen_(tasks.size() > 1 && !settings.dialog && !settings.keepRecord)
{
}

bool FileRun::Stopped() const
{
    return stopping_.load() || AbortRequested();
}

// The budget: at most ioThreads_ + 1 images are in flight (read, rendering or being written),
// and another file is read ahead only while what is held would stay within half the memory
// with it: the images read and not finished, the finished images' memory kept for reuse, the
// files being read (each as large as the largest image so far), the writers' buffers as they
// count them, and the next image. The file next in turn is always read, since each image
// alone was checked against the memory.
bool FileRun::RoomToReadAhead() const
{
    const uint64_t reading = uint64_t(reading_.load() + 1) * largestImage_;
    return bytesHeld_.load() + spare_.Bytes() + reading + EncoderBytesHeld() <=
           MemoryLimitBytes() / 2;
}

bool FileRun::LoadImage(Work& work, ImageFormat& format)
{
    const FileTask& task = *work.task;
    std::string error;
    if (options_.canvasWidth > 0) {
        if (!AllocateImage(work.image, options_.canvasWidth, options_.canvasHeight, 3, error,
                           [this] { return Stopped(); }))
            return work.Fail(Stopped() ? kExitCancelled : kExitBadInput, work.subject, error);
        format = ImageFormat::Png;
        return true;
    }
    if (options_.sceneWidth > 0) {
        error = SizeRefusal(uint64_t(options_.sceneWidth), uint64_t(options_.sceneHeight), 3);
        if (!error.empty())
            return work.Fail(kExitBadInput, work.subject, error);
        work.image = DemoScene(options_.sceneWidth, options_.sceneHeight);
        format = ImageFormat::Png;
        return true;
    }
    ReadOptions read;
    read.convert = options_.convert;
    read.cancelled = [this] { return Stopped(); };
    read.progress = [&work](double done) { ProgressStage(work.index, Stage::Reading, done); };
    read.warn = [&work](const std::string& note) { ReportError(work.subject, note); };
    ImageFileInfo info;
    ProgressStage(work.index, Stage::Reading, 0);
    if (!ReadImage(task.input, work.image, error, read, &info))
        return work.Fail(Stopped() ? kExitCancelled : kExitBadInput, work.subject, error);
    format = info.format;
    const FileFormat& row = FormatOf(info.format);
    work.write.progressive = row.keepsProgressive && info.progressive;
    work.write.lossless = row.keepsLossless && info.lossless;
    work.write.tiffCompression = info.tiffCompression;
    return true;
}

bool FileRun::Prepare(Work& work)
{
    ImageFormat inputFormat = ImageFormat::Png;
    if (!LoadImage(work, inputFormat))
        return false;
    work.write.format = work.task->outputFormat.value_or(inputFormat);
    work.write.quality = options_.quality;
    work.write.dropAlpha = options_.convert;
    work.write.progressive = work.write.progressive && work.write.format == inputFormat;
    // A lossless WebP stays lossless; quality 100 asks for it from any input.
    work.write.lossless = work.write.lossless || options_.quality == 100;
    work.write.cancelled = [] { return AbortRequested(); };
    const std::string refusal = WriteRefusal(work.image, work.write);
    if (!refusal.empty())
        return work.Fail(kExitBadInput, work.subject, refusal);
    const ImageArea* area = options_.area ? &*options_.area : nullptr;
    if (area && !AreaInPicture(*area, work.image.width, work.image.height))
        return work.Fail(kExitBadInput, work.subject,
                         "--area " + AreaText(*area) + " " +
                             AreaOutside(work.image.width, work.image.height));
    if (options_.centre && options_.centre->unit != CentreOption::Unit::Fraction) {
        std::string error;
        work.centre.emplace();
        if (!CentreOnPicture(*options_.centre, work.image, options_.area, &*work.centre, error))
            return work.Fail(kExitBadInput, work.subject, error);
    }
    return true;
}

std::unique_ptr<Work> FileRun::Load(int index)
{
    auto work = std::make_unique<Work>();
    work->task = &tasks_[size_t(index)];
    work->index = index;
    work->subject = TaskSubject(*work->task);
    work->image.pixels = spare_.Take();
    const auto started = Clock::now();
    try {
        Prepare(*work);
    } catch (const std::bad_alloc&) {
        work->image = Image{};
        work->Fail(kExitBadInput, work->subject, "not enough memory for the image");
    } catch (const std::system_error&) { // a decoder's thread refused, under a limit
        work->image = Image{};
        work->Fail(kExitBadInput, work->subject, "not enough memory or threads to read the image");
    }
    work->heldBytes = work->image.pixels.capacity();
    bytesHeld_ += work->heldBytes;
    --reading_;
    work->readSeconds = Seconds(started);
    EndStage(index, Stage::Reading);
    return work;
}

bool FileRun::Render(Work& work, FilterHost& host)
{
    FilterRequest request;
    request.view = ViewOf(work.image);
    request.area = options_.area;
    request.descriptor = settings_.descriptor;
    if (work.centre && !settledByDialog_) {
        if (!work.centre->note.empty())
            ReportError(work.subject, work.centre->note);
        request.descriptor = WithCentre(settings_.descriptor, work.centre->x, work.centre->y);
    }
    request.dialogRequest = settings_.dialog;
    request.interactive = settings_.dialog ? settings_.interactive : nullptr;
    request.abort = HostAbort;
    request.progress = HostProgress;
    const auto started = Clock::now();
    ProgressFile(work.index);
    const FilterOutcome outcome = host.Run(request);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        summary_.filterSeconds += Seconds(started);
    }
    EndStage(work.index, Stage::Rendering);

    if (!outcome.failure.empty())
        return work.Fail(kExitModuleFailed, work.subject, outcome.failure);
    if (outcome.result == kResultCancelled || AbortRequested())
        return work.Fail(kExitCancelled, work.subject, "cancelled; nothing written");
    if (outcome.result != 0)
        return work.Fail(kExitModuleFailed, work.subject, DescribeResult(outcome.result));
    if (&host != &host_)
        return true;
    if (!summary_.recorded && outcome.recorded) {
        summary_.recorded = outcome.recorded;
        std::string error;
        if (settings_.keepRecord && !settings_.keepRecord(*outcome.recorded, error)) {
            halted_ = true;
            return work.Fail(kExitBadInput, options_.recordFile, error);
        }
    }
    // The rest of the files take what the dialog settled, without asking again.
    if (settings_.dialog && outcome.recorded) {
        settings_.descriptor = outcome.recorded;
        settings_.dialog = false;
        settledByDialog_ = true;
    }
    // The lanes take over once the host's thread has settled the run and kept its record.
    lanesOpen_ = summary_.recorded != nullptr;
    return true;
}

// A rendered (or failed) file goes on to its writer, or ends here.
void FileRun::Pass(const std::shared_ptr<Work>& work, WorkerPool& writers)
{
    // A file read whole before the stop came is still not written: it must not count.
    if (Stopped() && work->exitCode == kExitDone)
        work->Fail(kExitCancelled, work->subject, "cancelled; nothing written");
    if (work->exitCode != kExitDone) {
        Finish(*work);
        slots_.Give();
        return;
    }
    writers.Submit([this, work] {
        Save(*work);
        Finish(*work);
        slots_.Give();
    });
}

void FileRun::Save(Work& work)
{
    const std::string& output = work.task->output;
    work.write.warn = [&output](const std::string& note) {
        ReportError(Subject(output, true), note);
    };
    work.write.progress = [&work](double done) { ProgressStage(work.index, Stage::Writing, done); };
    ProgressStage(work.index, Stage::Writing, 0);
    const auto started = Clock::now();
    std::string error;
    bool written = false;
    try {
        written = output == "-" ? WriteImage(output, work.image, error, work.write)
                                : WriteOutput(
                                      output,
                                      [&](const OutputTarget& into, std::string& why) {
                                          work.write.stream = into.stream;
                                          return WriteImage(into.path, work.image, why, work.write);
                                      },
                                      error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to write the image";
    } catch (const std::system_error&) {
        error = "not enough memory or threads to write the image";
    }
    work.writeSeconds = Seconds(started);
    if (!written)
        work.Fail(AbortRequested() ? kExitCancelled : kExitBadInput, Subject(output, true), error);
}

void FileRun::Finish(Work& work)
{
    bytesHeld_ -= work.heldBytes;
    spare_.Keep(std::move(work.image.pixels), unread_.load());
    work.image = Image{};
    FileDone(work.index);
    std::lock_guard<std::mutex> lock(mutex_);
    summary_.readSeconds += work.readSeconds;
    summary_.writeSeconds += work.writeSeconds;
    if (work.exitCode == kExitDone) {
        ++written_;
        return;
    }
    ++failed_;
    moduleFailed_ = moduleFailed_ || work.exitCode == kExitModuleFailed;
    cancelled_ = cancelled_ || work.exitCode == kExitCancelled;
    // Cancellation is told once, at the end.
    if (work.exitCode != kExitCancelled && !AbortRequested())
        ReportError(work.subject, work.error);
}

RunSummary FileRun::Run()
{
    const size_t count = tasks_.size();
    std::vector<std::future<std::unique_ptr<Work>>> loaded(count);
    ReadsEnded ended;
    // Files go on in the order their reads end, so that one slow to read holds up no other;
    // when the first file's outcome settles the run, they go in their own order.
    const bool inTurn = !lanesOpen_;
    bool cancelled = false;
    BeginProgress(!options_.quiet, int(count));
    {
        // Readers end first (a file read ahead sees the stop and ends at once), then the lanes,
        // then the writers that the lanes hand files to.
        WorkerPool writers(ioThreads_);
        WorkerPool lanes(count > 1 ? kRenderLanes : 0);
        WorkerPool readers(ioThreads_);
        size_t submitted = 0;
        auto submit = [&] {
            const int index = int(submitted++);
            ++reading_;
            --unread_;
            loaded[size_t(index)] = readers.Submit([this, index, &ended] {
                struct Told { // also when the read throws
                    ReadsEnded& ended;
                    int index;
                    ~Told()
                    {
                        ended.Push(index);
                    }
                } told{ended, index};
                return Load(index);
            });
        };
        for (size_t i = 0; i < count && !cancelled && !halted_; ++i) {
            const auto waiting = Clock::now();
            while (submitted <= i) {
                slots_.Take();
                submit();
            }
            summary_.roomWaitSeconds += Seconds(waiting);
            while (submitted < count && RoomToReadAhead() && slots_.TryTake())
                submit();
            const auto reading = Clock::now();
            std::shared_ptr<Work> work = loaded[inTurn ? i : size_t(ended.Pop())].get();
            summary_.readWaitSeconds += Seconds(reading);
            largestImage_ = std::max(largestImage_, work->heldBytes);
            cancelled = Stopped() || work->exitCode == kExitCancelled;
            if (lanesOpen_ && !cancelled && work->exitCode == kExitDone) {
                lanes.Submit([this, work, &writers] {
                    if (!Stopped())
                        Render(*work, LaneHost(host_.Entry()));
                    Pass(work, writers);
                });
                continue;
            }
            if (work->exitCode == kExitDone && !cancelled)
                Render(*work, host_);
            cancelled = Stopped() || work->exitCode == kExitCancelled;
            Pass(work, writers);
        }
        // The pools finish what is queued: the files read ahead see the stop and end at once.
        stopping_ = cancelled || halted_;
    }
    EndProgress();

    const int total = int(count);
    summary_.written = written_;
    if (halted_) {
        summary_.exitCode = kExitBadInput;
    } else if ((cancelled || cancelled_ || AbortRequested()) && written_ < total) {
        const int unwritten = total - written_;
        if (total == 1)
            ReportError(TaskSubject(tasks_[0]), "cancelled; nothing written");
        else
            ReportError("", "cancelled; " + std::to_string(unwritten) + " of " +
                                std::to_string(total) + " files not written");
        summary_.exitCode = kExitCancelled;
    } else if (failed_ > 0) {
        if (failed_ > 1)
            ReportError("",
                        std::to_string(failed_) + " of " + std::to_string(total) + " files failed");
        summary_.exitCode = moduleFailed_ ? kExitModuleFailed : kExitBadInput;
    }
    return summary_;
}

} // namespace

RunSummary RunFileTasks(const std::vector<FileTask>& tasks, const Options& options,
                        FilterHost& host, const FilterSettings& settings)
{
    return FileRun(tasks, options, host, settings).Run();
}
