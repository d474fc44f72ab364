// lensflare: applies the Lens Flare filter module to an image file, as an editor would.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "action_file.h"
#include "atomic_output.h"
#include "filter_host.h"
#include "image_io.h"
#include "interactive.h"
#include "module_commands.h"
#include "module_loader.h"
#include "options.h"
#include "scene.h"
#include "terminal.h"

namespace {

// The codes cover more than their names say: kBadInput is also the answer to bad options, a dialog
// session that cannot begin and an output file that cannot be written, and kModuleFailed to a
// module that does not load as well as to a filter run that fails.
enum ExitCode { kDone = 0, kCancelled = 1, kBadInput = 2, kModuleFailed = 3 };

constexpr const char* kVersion = "3.0.4";

// Hands back the code it was given, so that a caller can report and leave in one return statement.
int Fail(int code, const std::string& subject, const std::string& problem)
{
    if (subject.empty())
        std::fprintf(stderr, "lensflare: %s\n", problem.c_str());
    else
        std::fprintf(stderr, "lensflare: %s: %s\n", subject.c_str(), problem.c_str());
    return code;
}

bool ReadText(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open the action file";
        return false;
    }
    // An empty file gives empty text and still counts as read; ParseAction then decides whether
    // that is an action.
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

// The recorded action, then the options on top of it.
std::shared_ptr<Descriptor> DescriptorFromOptions(const Options& options, const Action& action)
{
    // A copy, so that the options never change the loaded action; its descriptor must not be null.
    auto descriptor = std::make_shared<Descriptor>(*action.descriptor);
    if (options.brightness) {
        DescriptorEntry entry;
        entry.key = FourCC("Brgh");
        entry.integer = *options.brightness;
        descriptor->Set(entry);
    }
    // Only centreX is tested, so whoever fills the options must set centreY along with it.
    if (options.centreX)
        descriptor->Set(PointEntry(FourCC("FlrC"), *options.centreX, *options.centreY));
    if (options.lens) {
        const std::string& lens = *options.lens;
        DescriptorEntry entry;
        entry.key = FourCC("Lns ");
        entry.kind = DescriptorEntry::Kind::Enumerated;
        entry.enumType = FourCC("Lns ");
        // Any name but the three tested ends up as Nkn1, so an unknown lens has to be refused
        // before it gets here.
        entry.enumValue = lens == "zoom"    ? FourCC("Zm  ")
                          : lens == "movie" ? FourCC("PnVs")
                          : lens == "35mm"  ? FourCC("Nkn ")
                                            : FourCC("Nkn1");
        descriptor->Set(entry);
    }
    return descriptor;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes nothing itself until the filter has succeeded, so a failure before that leaves an
// existing output as it was. `started` is set anew for each timed stage, which keeps loading the
// module out of the filter's time.
int Run(const Options& options)
{
    Action action;
    if (!options.actionFile.empty()) {
        std::string text, error;
        if (!ReadText(options.actionFile, text, error) || !ParseAction(text, action, error))
            return Fail(kBadInput, options.actionFile, error);
    }

    auto started = std::chrono::steady_clock::now();
    Image image;
    if (options.sceneWidth > 0) {
        image = DemoScene(options.sceneWidth, options.sceneHeight);
    } else {
        std::string error;
        if (!ReadImage(options.input, image, error))
            return Fail(kBadInput, options.input, error);
        // A side of 32767 pixels passes and one of 32768 is refused, before the module is loaded.
        if (image.width > 32767 || image.height > 32767)
            return Fail(kBadInput, options.input,
                        "images wider or taller than 32767 pixels are "
                        "not supported");
    }
    const double readSeconds = Seconds(started);

    LoadedModule module;
    const std::string modulePath =
        options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    std::string error;
    if (!LoadModule(modulePath, module, error))
        return Fail(kModuleFailed, modulePath, error);

    InteractiveSession session;
    const bool dialog = options.dialog || action.dialog;
    // Either the option or the action can ask for the dialog. The module is loaded by now, so this
    // early return has to unload it.
    if (dialog && !BeginInteractive(session, error)) {
        UnloadModule(module);
        return Fail(kBadInput, "", error);
    }

    started = std::chrono::steady_clock::now();
    // The outcome is read after the block, but the host must be gone by its end: it was built on
    // the module's entry, and its request points to the session, both of which are given up next.
    FilterOutcome outcome;
    {
        FilterHost host(module.entry);
        FilterRequest request;
        request.image = &image;
        request.descriptor = DescriptorFromOptions(options, action);
        request.dialogRequest = dialog;
        request.interactive = dialog ? &session : nullptr;
        request.abort = HostAbort;
        request.progress = HostProgress;
        BeginProgress(true);
        outcome = host.Run(request);
        EndProgress();
    }
    const double filterSeconds = Seconds(started);
    if (dialog)
        EndInteractive(session);
    // Unloading before the outcome is looked at lets the returns below leave without any cleanup.
    UnloadModule(module);

    // A scene has no input file, so its messages name the output.
    const std::string& subject = options.sceneWidth > 0 ? options.output : options.input;
    if (!outcome.failure.empty())
        return Fail(kModuleFailed, subject, outcome.failure);
    // An abort request counts even if the module returned 0, so a run it did not cut short still
    // writes nothing.
    if (outcome.result == kResultCancelled || AbortRequested())
        return Fail(kCancelled, subject, "cancelled; nothing written");
    if (outcome.result != 0)
        return Fail(kModuleFailed, subject, DescribeResult(outcome.result));

    started = std::chrono::steady_clock::now();
    // The image goes to the path the callback is handed, not to options.output, which would bypass
    // the atomic step.
    if (!WriteAtomically(
            options.output,
            [&](const std::string& path, std::string& why) { return WriteImage(path, image, why); },
            error))
        return Fail(kBadInput, options.output, error);
    // Comes after the image, so a failure here is reported with the image already written.
    if (!options.recordFile.empty()) {
        Action recorded;
        if (outcome.recorded)
            recorded.descriptor = outcome.recorded;
        const std::string text = FormatAction(recorded);
        if (!WriteAtomically(
                options.recordFile,
                [&](const std::string& path, std::string& why) {
                    std::ofstream file(path, std::ios::binary);
                    file << text;
                    // Closing flushes what is still buffered, so an error that shows only then,
                    // such as a full disk, is caught by the test below.
                    file.close();
                    if (!file)
                        why = "cannot write the action file";
                    return bool(file);
                },
                error))
            return Fail(kBadInput, options.recordFile, error);
    }
    // The write time includes the action file, since `started` was last set before the image was
    // written.
    if (options.timings)
        std::fprintf(stderr, "lensflare: read %.3f s, filter %.3f s, write %.3f s\n", readSeconds,
                     filterSeconds, Seconds(started));
    return kDone;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error))
        return Fail(kBadInput, "", error);
    // Help and version are answered before a module path is needed; with both given, help wins.
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return kDone;
    }
    if (options.version) {
        std::printf("lensflare %s\n", kVersion);
        return kDone;
    }
    const std::string modulePath =
        options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    if (options.info)
        return RunInfoCommand(modulePath);
    if (options.about)
        return RunAboutCommand(modulePath);
    // Reached only for a filter run: the info and about commands have returned by now.
    InstallInterruptHandler();
    return Run(options);
}
