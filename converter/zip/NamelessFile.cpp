#include "zip/NamelessFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>

int createNamelessFile(const std::string& folder) {
    const std::string dir = folder.empty() ? "." : folder;
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // The file system has no O_TMPFILE: a named file, unlinked at once.
    std::string pattern = dir + (dir.back() == '/' ? "" : "/") + ".papyrant-unzip-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(pattern.c_str());
    return named;
}
