// Write permission as the kernel decides it (root included), and owner and group through chown.
#include "app/cli/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

bool MayWrite(const std::string& path)
{
    return access(path.c_str(), W_OK) == 0;
}

void KeepOwner(const std::string& replaced, const std::string& replacement)
{
    struct stat status {};
    if (stat(replaced.c_str(), &status) != 0)
        return;
    // Only root may give a file away; anyone may hand it to a group of their own.
    if (chown(replacement.c_str(), status.st_uid, status.st_gid) != 0 &&
        chown(replacement.c_str(), uid_t(-1), status.st_gid) != 0)
        return;
}
