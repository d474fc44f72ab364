// Windows keeps write permission in the read-only attribute; the owner stays the user's.
#include "app/cli/file_access.h"

#include <filesystem>

bool MayWrite(const std::string& path)
{
    std::error_code code;
    const auto status = std::filesystem::status(std::filesystem::u8path(path), code);
    return code || (status.permissions() & std::filesystem::perms::owner_write) !=
                       std::filesystem::perms::none;
}

void KeepOwner(const std::string&, const std::string&) {}
