// The memory one image may take: physical memory, narrowed by the process's resource limits
// and by the control group's limit when there is one.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "app/image_files/image/image_limits.h"

namespace {

void Narrow(uint64_t& limit, uint64_t candidate)
{
    if (candidate > 0 && candidate < limit)
        limit = candidate;
}

uint64_t ResourceLimit(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return uint64_t(limit.rlim_cur);
}

uint64_t ControlGroupLimit()
{
    std::ifstream file("/sys/fs/cgroup/memory.max");
    std::string text;
    if (!(file >> text) || text == "max")
        return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

} // namespace

uint64_t MemoryLimitBytes()
{
    uint64_t limit = UINT64_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        Narrow(limit, uint64_t(pages) * uint64_t(pageSize));
    Narrow(limit, ResourceLimit(RLIMIT_AS));
    Narrow(limit, ResourceLimit(RLIMIT_DATA));
    Narrow(limit, ControlGroupLimit());
    return limit;
}
