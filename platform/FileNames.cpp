// The parts of a path (folder, name, extension) and the program's own folder, where its pictures and
// language files stand.

#include "platform/File.h"

#include "platform/testing/ProgramFolderOverride.h"

#include <unistd.h>

namespace platform {
namespace {

std::string g_programFolderOverride; // set by tests only

} // namespace

std::string programFolder() {
    if (!g_programFolderOverride.empty()) return g_programFolderOverride;
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "./";
    return folderOf(std::string(buffer, static_cast<size_t>(length)));
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string baseNameOf(const std::string& path) {
    const std::string name = fileNameOf(path);
    return name.substr(0, name.rfind('.'));
}

std::string extensionOf(const std::string& path) {
    const std::string name = fileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

namespace testing {

void setProgramFolder(const std::string& folder) {
    g_programFolderOverride = folder;
    if (!folder.empty() && folder.back() != '/') g_programFolderOverride += '/';
}

} // namespace testing
} // namespace platform
