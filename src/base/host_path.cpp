// Host path helpers. See host_path.h.
#include "base/host_path.h"

#include <sys/stat.h>

std::string parent_of(const std::string &host)
{
    size_t slash = host.rfind('/');
    // With "/a", slash is 0 and substr alone would give an empty string.
    return slash == std::string::npos || slash == 0 ? "/" : host.substr(0, slash);
}

bool is_regular(const std::string &path)
{
    struct stat st;
    // st is read only once stat has filled it.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
