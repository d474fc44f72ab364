// Runs the host program through the shell and collects its exit code and error output.
#include "run_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

ProgramRun RunLensflare(const std::string& arguments)
{
    const char* output = std::getenv("LENSFLARE_OUTPUT_DIR");
    const std::string program = std::string(output ? output : ".") + "/bin/lensflare";
    const fs::path errors =
        fs::temp_directory_path() / ("lensflare-stderr-" + std::to_string(std::random_device{}()));
    const std::string command = program + " " + arguments + " 2>" + errors.string();
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errorOutput = ReadFile(errors.string());
    fs::remove(errors);
    return run;
}

ScratchFolder::ScratchFolder()
{
    root =
        (fs::temp_directory_path() / ("lensflare-test-" + std::to_string(std::random_device{}())))
            .string();
    fs::create_directories(root);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::string ScratchFolder::Path(const std::string& name) const
{
    return root + "/" + name;
}

Image TestImage(int32_t width, int32_t height, int32_t channels)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize(image.RowBytes() * height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint8_t((i * 7 + i / 13) % 200);
    return image;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

bool FileExists(const std::string& path)
{
    return fs::exists(path);
}

int CountFiles(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.is_regular_file();
    return count;
}
