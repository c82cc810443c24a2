#include "zip/ZippedBook.h"

#include "platform/Text.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zipped {
namespace {

bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// An entry's name as UTF-8. A name without the UTF-8 flag that is not UTF-8 either is in the DOS code
// page of the archiver: CP866, the program's DOS code page (libzip's guess, CP437, turns Russian names
// into pseudo-graphics). libzip's own name is kept when its name is UTF-8 as stored, or where the system
// cannot convert from CP866.
std::string entryName(zip_t* zip, zip_uint64_t index, const char* guessed) {
    const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    if (!raw || std::strcmp(raw, guessed) == 0) return guessed;
    // Such a name has bytes beyond ASCII: converted, it differs from them.
    const std::string converted = platform::oemToAnsi(raw);
    return converted == raw ? std::string(guessed) : converted;
}

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The archive's bytes for libzip, read with pread through a buffer of its own. libzip's own file source
// reads through stdio in 4 KiB pieces and seeks before each piece it reads (it shares the file between
// the entries): three system calls per 8 KiB of the archive, 47,000 for an archive of 120 MB. Here
// one read of 256 KiB serves the pieces of an entry, which libzip asks for in order.
//
// flagBytes (sorted) are the offsets of bytes whose bit 3 libzip is given cleared: the high byte of an
// entry's flags, where bit 11 marks its name and comment as UTF-8 (see falseUtf8Flags).
class BufferedSource {
public:
    // A source that owns fd (and closes it, made or not).
    static zip_source_t* create(int fd, uint64_t size, std::vector<uint64_t> flagBytes, zip_error_t* error) {
        auto* source = new BufferedSource(fd, size, std::move(flagBytes));
        zip_source_t* made = zip_source_function_create(&BufferedSource::callback, source, error);
        if (!made) delete source;
        return made;
    }

private:
    BufferedSource(int fd, uint64_t size, std::vector<uint64_t> flagBytes)
        : m_fd(fd), m_size(size), m_buffer(256 * 1024), m_flagBytes(std::move(flagBytes)) {
        zip_error_init(&m_error);
    }
    ~BufferedSource() {
        zip_error_fini(&m_error);
        ::close(m_fd);
    }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<BufferedSource*>(self)->handle(data, length, command);
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            m_position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = m_size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t position = zip_source_seek_compute_offset(m_position, m_size, data, length, &m_error);
            if (position < 0) return -1;
            m_position = static_cast<uint64_t>(position);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(m_position);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Up to length bytes at the position; 0 at the end.
    zip_int64_t read(char* data, uint64_t length) {
        length = std::min(length, m_size - std::min(m_size, m_position));
        uint64_t copied = 0;
        while (copied < length) {
            const uint64_t position = m_position + copied;
            if (position < m_bufferStart || position >= m_bufferStart + m_bufferLength) {
                const ssize_t got =
                    preadFull(m_buffer.data(), std::min<uint64_t>(m_buffer.size(), m_size - position), position);
                if (got < 0) return -1;
                m_bufferStart = position;
                m_bufferLength = static_cast<uint64_t>(got);
                if (got == 0) break; // the file is shorter than it was: libzip reports the entry damaged
            }
            const uint64_t offset = position - m_bufferStart;
            const uint64_t n = std::min(length - copied, m_bufferLength - offset);
            std::memcpy(data + copied, m_buffer.data() + offset, n);
            copied += n;
        }
        for (auto flag = std::lower_bound(m_flagBytes.begin(), m_flagBytes.end(), m_position);
             flag != m_flagBytes.end() && *flag < m_position + copied; ++flag)
            data[*flag - m_position] = static_cast<char>(data[*flag - m_position] & ~0x08);
        m_position += copied;
        return static_cast<zip_int64_t>(copied);
    }

    // Reads until n bytes or the end of the file; -1 with the error set.
    ssize_t preadFull(char* into, uint64_t n, uint64_t position) {
        uint64_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_fd, into + got, n - got, static_cast<off_t>(position + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                zip_error_set(&m_error, ZIP_ER_READ, errno);
                return -1;
            }
            if (r == 0) break;
            got += static_cast<uint64_t>(r);
        }
        return static_cast<ssize_t>(got);
    }

    int m_fd;
    uint64_t m_size;
    uint64_t m_position = 0;
    std::vector<char> m_buffer;
    uint64_t m_bufferStart = 0, m_bufferLength = 0;
    std::vector<uint64_t> m_flagBytes;
    zip_error_t m_error;
};

uint64_t little(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

bool preadAll(int fd, unsigned char* into, size_t n, uint64_t position) {
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(position + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Whether libzip takes a name or comment marked UTF-8 for UTF-8: printable ASCII, CR, LF and tab, and
// sequences of a lead byte and its continuation bytes. It reads a name's NUL bytes as blanks.
bool libzipTakesForUtf8(const std::vector<unsigned char>& text, bool name) {
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = text[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t' || (name && c == 0)) continue;
        const size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (more == 0 || i + more >= n) return false;
        for (size_t j = 1; j <= more; ++j)
            if ((text[i + j] & 0xC0) != 0x80) return false;
        i += more;
    }
    return true;
}

// Entries whose name or comment carries the UTF-8 flag without being UTF-8 (a control character,
// Windows-1251 bytes, as some archivers write them): libzip refuses the whole archive for one of them
// ("Zip archive inconsistent"). Found in the central directory: the bytes that hold their flags, and
// the entries (by index) whose name is the cause. False when there are none or the directory cannot be
// read.
bool falseUtf8Flags(int fd, uint64_t size, std::vector<uint64_t>& flagBytes, std::set<uint64_t>& falseNames) {
    // The end record: the last "PK\5\6" within its 22 bytes and the longest comment from the end.
    const uint64_t tail = std::min<uint64_t>(size, 22 + 65535);
    std::vector<unsigned char> end(static_cast<size_t>(tail));
    if (tail < 22 || !preadAll(fd, end.data(), end.size(), size - tail)) return false;
    size_t at = end.size() - 22 + 1;
    while (at-- > 0 && std::memcmp(&end[at], "PK\5\6", 4) != 0) {
    }
    if (at == SIZE_MAX) return false;
    uint64_t entries = little(&end[at + 10], 2), directory = little(&end[at + 16], 4);
    if (entries == 0xFFFF || directory == 0xFFFFFFFF) {
        // ZIP64: the locator before the end record leads to the ZIP64 end record.
        const uint64_t record = size - tail + at;
        unsigned char locator[20], end64[56];
        if (record < 20 || !preadAll(fd, locator, sizeof locator, record - 20) ||
            std::memcmp(locator, "PK\6\7", 4) != 0 || !preadAll(fd, end64, sizeof end64, little(locator + 8, 8)) ||
            std::memcmp(end64, "PK\6\6", 4) != 0)
            return false;
        entries = little(end64 + 32, 8);
        directory = little(end64 + 48, 8);
    }
    std::vector<unsigned char> name, comment;
    uint64_t position = directory;
    for (uint64_t index = 0; index < entries; ++index) {
        unsigned char header[46];
        if (!preadAll(fd, header, sizeof header, position) || std::memcmp(header, "PK\1\2", 4) != 0) break;
        const size_t nameLength = little(header + 28, 2), extraLength = little(header + 30, 2),
                     commentLength = little(header + 32, 2);
        if (little(header + 8, 2) & 0x0800) {
            name.resize(nameLength);
            comment.resize(commentLength);
            if (!preadAll(fd, name.data(), nameLength, position + 46) ||
                !preadAll(fd, comment.data(), commentLength, position + 46 + nameLength + extraLength))
                break;
            const bool nameTaken = libzipTakesForUtf8(name, true);
            if (!nameTaken || !libzipTakesForUtf8(comment, false)) flagBytes.push_back(position + 9);
            if (!nameTaken) falseNames.insert(index);
        }
        position += 46 + nameLength + extraLength + commentLength;
    }
    return !flagBytes.empty();
}

// Opens the archive read by fd (owned: closed, opened or not) with libzip, the flag bytes cleared.
zip_t* openThrough(int fd, uint64_t size, std::vector<uint64_t> flagBytes, zip_error_t* error) {
    zip_source_t* source = BufferedSource::create(fd, size, std::move(flagBytes), error);
    if (!source) return nullptr; // the descriptor is closed
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, error);
    if (!zip) zip_source_free(source);
    return zip;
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
    std::set<uint64_t> m_falseNames; // entries whose names carry the UTF-8 flag but are not UTF-8
    // Bytes unpacked through this handle so far: a second check beside the declared sizes that books()
    // adds up (papyrant-cli's workers each unpack through a handle of their own).
    uint64_t m_unpacked = 0;
    std::vector<char> m_buffer; // the unpacking's, kept for the next entry
};

std::string gibibytes(uint64_t bytes) { return std::to_string(bytes >> 30) + " GiB"; }

LibzipArchive::LibzipArchive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        m_error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // for a second opening
    zip_error_t error;
    zip_error_init(&error);
    m_zip = openThrough(fd, size, {}, &error);
    // One entry whose name is falsely marked UTF-8 is refused on its own (books()), not the archive: the
    // archive is opened again with the marks cleared where libzip reads them.
    std::vector<uint64_t> flagBytes;
    if (!m_zip && zip_error_code_zip(&error) == ZIP_ER_INCONS && spare >= 0 &&
        falseUtf8Flags(spare, size, flagBytes, m_falseNames)) {
        zip_error_fini(&error);
        zip_error_init(&error);
        m_zip = openThrough(std::exchange(spare, -1), size, std::move(flagBytes), &error);
        if (!m_zip) m_falseNames.clear();
    }
    if (spare >= 0) ::close(spare);
    if (!m_zip) {
        const int code = zip_error_code_zip(&error);
        m_error = code == ZIP_ER_READ ? std::strerror(zip_error_code_system(&error)) : zipErrorText(code);
    }
    zip_error_fini(&error);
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
        const bool falseName = m_falseNames.count(entry.index) != 0;
        const char* raw = falseName ? zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW) : nullptr;
        entry.name = falseName ? std::string(raw ? raw : "") : entryName(m_zip, static_cast<zip_uint64_t>(i), st.name);
        if (!endsWithNoCase(entry.name, ".fb2")) continue;
        entry.size = st.valid & ZIP_STAT_SIZE ? st.size : 0;
        if (falseName)
            entry.refusal = "the entry's name is marked as UTF-8 but is not UTF-8";
        else if (entry.name.find_first_of("/\\") != std::string::npos)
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
    // 256 KiB at a time: a quarter of the writes that 64 KiB would take.
    m_buffer.resize(256 * 1024);
    char* const buffer = m_buffer.data();
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, m_buffer.size());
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
