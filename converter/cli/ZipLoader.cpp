// papyrant-cli's side of zipped books: the archive test by name, and libpapyrant-zip loaded on the
// first archive (libzip and the libraries it needs cost every start a few milliseconds).

#include "platform/File.h"
#include "zip/ZippedBook.h"

#include <dlfcn.h>
#include <strings.h>

namespace zipped {
namespace {

// Stands in for an archive that could not be opened at all.
class UnopenedArchive final : public Archive {
public:
    explicit UnopenedArchive(std::string error) : m_error(std::move(error)) {}
    bool isOpen() const override { return false; }
    const std::string& error() const override { return m_error; }
    std::vector<Entry> books() override { return {}; }
    std::unique_ptr<UnpackedBook> unpack(const Entry&, const std::string&) override { return nullptr; }

private:
    std::string m_error;
};

using OpenFunction = Archive* (*)(const char*);

} // namespace

bool isArchiveName(const std::string& path) {
    return path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".zip") == 0;
}

std::unique_ptr<Archive> openArchive(const std::string& path) {
    // Beside the program; else through the program's RUNPATH, for a program linked into another folder.
    // (By full path first: under AddressSanitizer dlopen's caller is the sanitizer's runtime, whose
    // RUNPATH is not the program's.) Kept loaded.
    static void* const module = [] {
        void* found = ::dlopen((platform::programFolder() + "libpapyrant-zip.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        return found ? found : ::dlopen("libpapyrant-zip.so", RTLD_NOW | RTLD_LOCAL);
    }();
    static const OpenFunction open =
        module ? reinterpret_cast<OpenFunction>(::dlsym(module, "papyrant_zip_open")) : nullptr;
    if (!open) {
        const char* why = ::dlerror();
        return std::make_unique<UnopenedArchive>(std::string("zipped books need libpapyrant-zip.so: ") +
                                                 (why ? why : "not found"));
    }
    return std::unique_ptr<Archive>(open(path.c_str()));
}

} // namespace zipped
