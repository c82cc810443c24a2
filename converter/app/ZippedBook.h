#pragma once
// Zipped books (".fb2.zip", one or more books per archive) for papyrant-cli, read through libzip.
//
// The engine reads a book by path, so each book is unpacked into a temporary file that has no name
// (O_TMPFILE, or a name removed at once where the file system lacks it) in the output folder, and the
// engine reads it through /proc/self/fd. The kernel removes such a file when its descriptor closes,
// so nothing is left behind whatever ends the program, a second Ctrl-C or a crash included, and the
// unpacked bytes are never held in memory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace zipped {

// Entries larger than this (unpacked) are refused: a zip bomb of a few kilobytes can unpack to
// terabytes. 2 GiB is far beyond any real book.
constexpr uint64_t kMaxBookSize = uint64_t(2) << 30;

// Names ending in ".zip" (any case) are archives.
bool isArchiveName(const std::string& path);

struct Entry {
    uint64_t index = 0;
    std::string name;    // as stored, UTF-8 (CP437 names converted)
    uint64_t size = 0;   // unpacked size, as the archive declares it
    std::string refusal; // why this entry is not converted; empty when it is
};

// An unpacked book: the descriptor of its nameless file and the path the engine opens it by.
class UnpackedBook {
public:
    explicit UnpackedBook(int fd) : m_fd(fd) {}
    ~UnpackedBook();
    UnpackedBook(const UnpackedBook&) = delete;
    UnpackedBook& operator=(const UnpackedBook&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

class Archive {
public:
    // Opens the archive; error() says why when it cannot.
    explicit Archive(const std::string& path);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    const std::string& error() const { return m_error; }

    // The entries named "*.fb2" (any case), in archive order; folders and other files are left out.
    // An entry whose name holds a folder ("../x.fb2", "a/x.fb2"), that is encrypted, or that declares
    // more than kMaxBookSize carries its refusal.
    std::vector<Entry> books();

    // Unpacks entry into a nameless file in folder. nullptr with error() set when the entry is damaged
    // (CRC, truncated data, more bytes than declared or than kMaxBookSize) or the file cannot be written.
    std::unique_ptr<UnpackedBook> unpack(const Entry& entry, const std::string& folder);

private:
    zip* m_zip = nullptr;
    std::string m_error;
};

} // namespace zipped
