#include "zip/ZippedBook.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace zipped {
namespace {

bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// libzip's archive.
class LibzipArchive final : public Archive {
public:
    explicit LibzipArchive(const std::string& path);
    ~LibzipArchive() override;

    bool isOpen() const override { return m_zip != nullptr; }
    const std::string& error() const override { return m_error; }
    std::vector<Entry> books() override;
    std::unique_ptr<UnpackedBook> unpack(const Entry& entry, const std::string& folder) override;

private:
    zip_t* m_zip = nullptr;
    std::string m_error;
    // Bytes unpacked through this handle so far: a second check beside the declared sizes that books()
    // adds up (papyrant-cli's workers each unpack through a handle of their own).
    uint64_t m_unpacked = 0;
};

std::string gibibytes(uint64_t bytes) { return std::to_string(bytes >> 30) + " GiB"; }

LibzipArchive::LibzipArchive(const std::string& path) {
    int code = 0;
    m_zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!m_zip) m_error = code == ZIP_ER_OPEN || code == ZIP_ER_READ ? std::strerror(errno) : zipErrorText(code);
}

LibzipArchive::~LibzipArchive() {
    if (m_zip) zip_discard(m_zip);
}

std::vector<Entry> LibzipArchive::books() {
    std::vector<Entry> entries;
    uint64_t declared = 0; // by the entries that are not refused
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        Entry entry;
        entry.index = static_cast<uint64_t>(i);
        entry.name = st.name;
        if (!endsWithNoCase(entry.name, ".fb2")) continue;
        entry.size = st.valid & ZIP_STAT_SIZE ? st.size : 0;
        if (entry.name.find_first_of("/\\") != std::string::npos)
            entry.refusal = "the entry's name holds a folder; only plain names are unpacked";
        else if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            entry.refusal = "the entry is encrypted";
        else if (entry.size > kMaxBookSize)
            entry.refusal = "the entry unpacks to " + std::to_string(entry.size) + " bytes, more than the limit of " +
                            std::to_string(kMaxBookSize) + " (2 GiB)";
        else if (const uint64_t packed = st.valid & ZIP_STAT_COMP_SIZE ? st.comp_size : 0;
                 entry.size > kRatioFloor && entry.size / kMaxRatio >= packed && entry.size > kMaxRatio * packed)
            entry.refusal = "the entry unpacks to more than " + std::to_string(kMaxRatio) + " times its packed size (" +
                            std::to_string(entry.size) + " bytes from " + std::to_string(packed) +
                            "): no real book packs so tightly";
        else if (declared + entry.size > kMaxArchiveSize)
            entry.refusal = "the archive's books unpack to more than the limit of " + std::to_string(kMaxArchiveSize) +
                            " bytes (" + gibibytes(kMaxArchiveSize) + ") together";
        if (entry.refusal.empty()) declared += entry.size;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::unique_ptr<UnpackedBook> LibzipArchive::unpack(const Entry& entry, const std::string& folder) {
    m_error.clear();
    const int fd = createNamelessFile(folder);
    if (fd < 0) {
        m_error = "cannot make a temporary file in '" + (folder.empty() ? std::string(".") : folder) +
                  "': " + std::strerror(errno);
        return nullptr;
    }
    auto book = std::make_unique<UnpackedBook>(fd);
    zip_file_t* file = zip_fopen_index(m_zip, entry.index, 0);
    if (!file) {
        m_error = std::string("the entry cannot be read: ") + zip_strerror(m_zip);
        return nullptr;
    }
    // Reading past the declared size (by one byte) shows an archive that lies about it; libzip checks
    // the CRC when the entry ends.
    const uint64_t limit = std::min(entry.size, kMaxBookSize);
    uint64_t total = 0;
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            m_error = std::string("the archive is damaged: ") + zip_file_strerror(file);
            break;
        }
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        if (total > limit) {
            m_error = "the archive is damaged: the entry holds more bytes than it declares";
            break;
        }
        if (m_unpacked + total > kMaxArchiveSize) {
            m_error = "the archive's books unpack to more than the limit of " + std::to_string(kMaxArchiveSize) +
                      " bytes (" + gibibytes(kMaxArchiveSize) + ") together";
            break;
        }
        if (!writeAllTo(fd, buffer, static_cast<size_t>(got))) {
            m_error = std::string("cannot unpack the entry: ") + std::strerror(errno);
            break;
        }
    }
    zip_fclose(file);
    m_unpacked += total;
    if (!m_error.empty()) return nullptr;
    if (total != entry.size) {
        m_error = "the archive is damaged: the entry is shorter than it declares";
        return nullptr;
    }
    return book;
}

} // namespace
} // namespace zipped

// The module's one entry point, looked up by papyrant-cli with dlsym.
extern "C" __attribute__((visibility("default"))) zipped::Archive* papyrant_zip_open(const char* path) {
    return new zipped::LibzipArchive(path);
}
