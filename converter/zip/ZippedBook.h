#pragma once
// Zipped books (".fb2.zip", one or more books per archive) for papyrant-cli, read through libzip in
// the module libpapyrant-zip.so.
//
// The engine reads a book by path, so each book is unpacked into a nameless file (app/NamelessFile.h)
// in the output folder.

#include "zip/NamelessFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zipped {

// Entries larger than this (unpacked) are refused: a zip bomb of a few kilobytes can unpack to
// terabytes. 2 GiB is far beyond any real book.
constexpr uint64_t kMaxBookSize = uint64_t(2) << 30;
// The books of one archive unpack to at most this much together: the entries after the one that
// would pass it are refused, so many entries of a bomb cannot fill the disk one after another.
constexpr uint64_t kMaxArchiveSize = uint64_t(4) << 30;
// An entry larger than kRatioFloor (unpacked) that unpacks to more than kMaxRatio times its packed
// size is refused: FB2 books pack 1.3 to 5 times with zip -9 (9 times at most, for a book of a few
// kilobytes), while a bomb packs a thousand times. Small entries are left alone, whatever they pack to.
constexpr uint64_t kMaxRatio = 100;
constexpr uint64_t kRatioFloor = uint64_t(1) << 20;

// Names ending in ".zip" (any case) are archives.
bool isArchiveName(const std::string& path);

struct Entry {
    uint64_t index = 0;
    std::string name;    // UTF-8 (names in the DOS code page converted)
    uint64_t size = 0;   // unpacked size, as the archive declares it
    std::string refusal; // why this entry is not converted; empty when it is
};

// One opened archive. Made by openArchive(), which loads libpapyrant-zip (and so libzip) on first use:
// a plain book then costs papyrant-cli no start-up time for libraries it does not use.
class Archive {
public:
    virtual ~Archive() = default;

    virtual bool isOpen() const = 0;
    // Why the archive could not be opened, or why the last unpack() failed.
    virtual const std::string& error() const = 0;

    // The entries named "*.fb2" (any case), in archive order; folders and other files are left out.
    // An entry whose name holds a folder ("../x.fb2", "a/x.fb2"), that is encrypted, that declares
    // more than kMaxBookSize, that packs more tightly than kMaxRatio, or that would take the archive's
    // books past kMaxArchiveSize together carries its refusal.
    virtual std::vector<Entry> books() = 0;

    // Unpacks entry into a nameless file in folder. nullptr with error() set when the entry is damaged
    // (CRC, truncated data, more bytes than declared or than kMaxBookSize), the archive's unpacked bytes
    // would pass kMaxArchiveSize, or the file cannot be written.
    virtual std::unique_ptr<UnpackedBook> unpack(const Entry& entry, const std::string& folder) = 0;
};

// Opens the archive at path. Never null: when the archive or libpapyrant-zip cannot be opened, the
// result is not isOpen() and its error() says why.
std::unique_ptr<Archive> openArchive(const std::string& path);

} // namespace zipped
