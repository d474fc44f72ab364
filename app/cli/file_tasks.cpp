// Output names and formats, and the checks that spare a run which could not write anything.
#include "app/cli/file_tasks.h"

#include <filesystem>
#include <map>

#include "app/cli/atomic_output.h"
#include "app/cli/terminal.h"
#include "app/image_files/image_format.h"

namespace fs = std::filesystem;

namespace {

// Plans what a run reads and writes, and refuses it with a subject and a reason when an output
// could not be written. PlanFileTasks takes the folder plan when --out-dir is set and the single
// plan otherwise; both pass each output through CheckOutput and append to `tasks` only what it
// accepted. `subject` is moved along with the checks, so that at a refusal it names the file or
// folder the message is about.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code code;
    // Compares the files behind the names, so another spelling or a hard link of the input counts
    // as the same. An output that does not exist yet gives false.
    return fs::equivalent(fs::u8path(a), fs::u8path(b), code);
}

constexpr const char* kReplacesInput =
    "the output would replace the input; give --in-place to allow it";

// The output's own refusal (a folder, a read-only file …), its folder's, or its input's: an
// output may replace its input only when asked to.
bool CheckOutput(const Options& options, const FileTask& task, std::string& subject,
                 std::string& error)
{
    subject = Subject(task.output, true);
    if (task.output == "-")
        return true;
    OutputTarget target;
    if (!ResolveOutput(task.output, target, error))
        return false;
    // A stream is written in place: nothing is replaced and no temporary file needs a folder, so
    // the checks below do not apply.
    if (target.stream)
        return true;
    // `target.path` is where links lead, so an output that links to the input is caught too;
    // --canvas and --scene have no input to compare.
    if (!task.input.empty() && !options.inPlace && SameFile(task.input, target.path)) {
        subject = Subject(task.input);
        error = kReplacesInput;
        return false;
    }
    const std::string folder = fs::u8path(target.path).parent_path().u8string();
    if (!CanCreateFilesIn(folder, error)) {
        subject = folder.empty() ? "." : folder;
        return false;
    }
    return true;
}

bool PlanSingle(const Options& options, std::vector<FileTask>& tasks, std::string& subject,
                std::string& error)
{
    FileTask task;
    const bool generated = options.canvasWidth > 0 || options.sceneWidth > 0;
    // `files` must not be empty. With one name given, front and back are the same entry, so an
    // existing regular file is input and output at once, and CheckOutput accepts that only with
    // --in-place.
    task.input = generated ? "" : options.files.front();
    task.output = options.files.back();
    task.outputFormat = options.format;
    subject = Subject(task.output, true);
    if (task.output == "-") {
        if (OutputIsTerminal()) {
            error = "image data is not written to a terminal; redirect standard output";
            return false;
        }
    } else {
        ImageFormat format;
        if (!task.outputFormat && !FormatFromName(task.output, &format)) {
            error = "cannot tell the format from the name; end it in " + FormatExtensionsText() +
                    ", or give --format";
            return false;
        }
        if (!task.outputFormat)
            task.outputFormat = format;
    }
    if (!CheckOutput(options, task, subject, error))
        return false;
    tasks.push_back(task);
    return true;
}

bool PlanFolder(const Options& options, std::vector<FileTask>& tasks, std::string& subject,
                std::string& error)
{
    subject = options.outDir;
    std::error_code code;
    const fs::path folder = fs::u8path(options.outDir);
    // Runs started at once (by a job runner) may create the folder together: whoever made it,
    // a folder is what counts.
    std::error_code ignored;
    // The last test reports into `ignored`, so `code` keeps the reason create_directories gave.
    if (!fs::exists(folder, code) && !fs::create_directories(folder, code) &&
        !fs::exists(folder, ignored)) {
        error = "cannot create the folder: " + code.message();
        return false;
    }
    if (!CanCreateFilesIn(options.outDir, error))
        return false;
    std::map<std::string, std::string> inputOf; // output → the input that writes it
    for (const std::string& input : options.files) {
        FileTask task;
        task.input = input;
        // The folder part is dropped, so a/x.jpg and b/x.jpg both lead to DIR/x.jpg; the second is
        // refused below.
        fs::path name = fs::u8path(input).filename();
        if (options.format) {
            name.replace_extension(FormatExtension(*options.format));
            task.outputFormat = options.format;
        } else {
            ImageFormat format;
            if (FormatFromName(input, &format))
                task.outputFormat = format;
        }
        task.output = (folder / name).u8string();
        if (!CheckOutput(options, task, subject, error))
            return false;
        subject = Subject(input);
        // emplace leaves an existing entry alone, so on a clash `earlier` still holds the first
        // input for the message.
        const auto [earlier, added] = inputOf.emplace(task.output, input);
        if (!added) {
            error = "both this and " + earlier->second + " would be written to " + task.output;
            return false;
        }
        tasks.push_back(task);
    }
    return true;
}

} // namespace

std::string Subject(const std::string& path, bool output)
{
    if (path != "-")
        return path;
    return output ? "standard output" : "standard input";
}

bool PlanFileTasks(const Options& options, std::vector<FileTask>& tasks, std::string& subject,
                   std::string& error)
{
    return options.outDir.empty() ? PlanSingle(options, tasks, subject, error)
                                  : PlanFolder(options, tasks, subject, error);
}
