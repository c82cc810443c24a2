#pragma once
// File services: files by handle, folder listing, the program folder and the last error of the layer.
//
// A File keeps its own position, reads ahead and buffers writes, so reading a small block or writing
// one byte is cheap while position(), size() and atEnd() stay exact. Buffered bytes reach the disk
// when the file is read, seeked past for writing, closed, or when the buffer fills; a write error
// found then is reported by the call that flushed (write() or close()).

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Open modes. 2 is reading and writing; 0 is not a mode of its own here (callers treat it as "none").
enum : int { FO_WRITE = 1, FO_READWRITE = 2, FO_READONLY = 4 };

// Which kinds of file File::open takes. Any opens the name as it is. The others open it without waiting
// (a FIFO with no writer would hold the caller forever) and check what was opened: anything else fails
// with kNotRegularFile. For files the program reads for itself, and the viewer's file.
enum class FileKinds {
    Any,
    Regular,
    RegularOrDevice, // character and block devices too (their size is 0: they read as empty)
};

// lastError() of File::open for a file of another kind than asked (not an errno value).
constexpr int kNotRegularFile = 0x10000;

// What File::create does with a name where something stands already.
enum class CreateMode {
    Replace,       // writes over an existing file in place (see File::create); a link is followed
    NewNoLink,     // only a new file: fails (EEXIST) where anything stands, a link included
    ReplaceNoLink, // as Replace, but a link in the last place of the name is never followed (ELOOP)
};

class File {
public:
    ~File(); // closes; a write error at that point is lost, so call close() to see it

    // nullptr on failure; lastError() tells why.
    static std::unique_ptr<File> open(const std::string& path, int mode, FileKinds kinds = FileKinds::Any);
    // Creates the file for reading and writing (see CreateMode). An existing regular file is not cut to
    // nothing first (that frees its blocks, and on ext4 makes close() start writing the file out): it is
    // written over in place and cut to size() (the end of what this handle wrote, less what truncate()
    // cut) at cutEarlierBytes() or when it is closed, whichever way (close(), the destructor); a failed
    // write cuts it where it failed. Until then the earlier bytes may stand past size(), where reads stop.
    // A process killed outright leaves the new bytes over the earlier file. Other hard links see the same
    // file, as they saw it cut to nothing before.
    static std::unique_ptr<File> create(const std::string& path, CreateMode mode = CreateMode::Replace);
    // Creates a file without a name in folder ("" the current one), for reading and writing, which the
    // system removes when it is closed; path() opens it again (/proc/self/fd/N) while it is open.
    static std::unique_ptr<File> createNameless(const std::string& folder);

    // Reads up to n bytes at the position. Fewer at the end of the file (lastError() is then 0) or after
    // a read error (lastError() tells it); a file found shorter than it was at open (it shrank, or the
    // device gave up) is the error ENODATA.
    size_t read(char* buffer, size_t n);
    // Writes n bytes at the position; returns how many were written (fewer: lastError() tells why). A file
    // opened with FO_READONLY takes none (EBADF).
    size_t write(const char* data, size_t n);
    void seek(uint64_t offset) { m_pos = offset; }
    // Copies length bytes of source from offset to this file's position, in the kernel where it can
    // (copy_file_range), else through a buffer; both files' buffered bytes are written first. Returns
    // how many were copied (fewer: lastError() tells why; ENODATA when source ends before).
    uint64_t copyFrom(File& source, uint64_t offset, uint64_t length);
    // Reads one line: it ends at LF or CR LF, which do not belong to it. False at the end of the file and
    // after a read error (lastError() tells which).
    bool readLine(std::string& line);
    // Writes the buffered bytes; false with lastError() when they could not be written (they are dropped).
    bool flush();
    // Cuts the file to length bytes (bytes buffered beyond it are dropped) and moves the position there;
    // false with lastError() when the file cannot be cut (a device, say), which leaves all as it was.
    bool truncate(uint64_t length);
    // Cuts a file created over an earlier one (see create) to size() now, dropping that file's bytes
    // beyond it; close() does it too. False with lastError() when the file cannot be cut.
    bool cutEarlierBytes() { return cutStale(m_size); }
    // Flushes, cuts (see create) and closes; false when buffered data could not be written or the file
    // not be cut. Sets lastError() either way.
    bool close();

    uint64_t position() const { return m_pos; }
    uint64_t size() const { return m_size; }
    bool atEnd() const { return m_pos >= m_size; }
    const std::string& path() const { return m_path; }

private:
    File(int fd, std::string path, uint64_t size) : m_fd(fd), m_path(std::move(path)), m_size(size) {}
    // Cuts the file at offset when bytes of an earlier file may stand beyond it.
    bool cutStale(uint64_t offset);
    // Writes at offset; after a failure the file is cut where it failed (cutStale), so that no earlier
    // bytes stay inside what this handle meant to write.
    bool writeAt(const char* data, size_t n, uint64_t offset);
    // Before a write at offset: a gap past size() would take in the earlier file's bytes standing there.
    bool beforeWriteAt(uint64_t offset) { return offset <= m_size || cutStale(m_size); }
    // How far reads may go: size() while an earlier file's bytes stand beyond it.
    uint64_t readableEnd() const { return m_stale > m_size ? m_size : UINT64_MAX; }

    int m_fd;
    std::string m_path;
    uint64_t m_pos = 0;
    uint64_t m_size;
    bool m_writable = true;
    uint64_t m_stale = 0; // bytes of the earlier file (see create) may stand from m_size up to here
    std::string m_buffer; // bytes not yet written, belonging at m_bufferStart
    uint64_t m_bufferStart = 0;
    std::unique_ptr<char[]> m_readAhead; // bytes of the file from m_readStart, read in one call; any write drops them
    uint64_t m_readStart = 0;
    size_t m_readLength = 0;
};

// Error code of the last operation of this layer (errno values; 0 = no error) and its description.
int lastError();
void setLastError(int code);
std::string errorText(int code);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// A symbolic link stands at path (the link itself, whether or not it leads anywhere).
bool isLink(const std::string& path);

// Whether two names lead to the same file, through links, hard links or any spelling. A name where
// nothing exists is Different from every other; Unknown when a name cannot be looked at for another
// reason (too long, no permission, a loop of links), and each caller decides what that means for it.
enum class Sameness { Different, Same, Unknown };
Sameness sameFile(const std::string& a, const std::string& b);
// A file as the file system knows it (its device and number), whatever name leads to it, links followed.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
// False when nothing can be looked at under path.
bool identify(const std::string& path, FileIdentity& identity);
bool deleteFile(const std::string& path);
// Copies source to target under a temporary name in target's folder, then renames it over target: a
// link at target is replaced, not followed, and a failure leaves target as it was. Only a regular file
// is copied (kNotRegularFile for any other source). False with lastError() on failure.
bool copyFile(const std::string& source, const std::string& target);

// Replaces the file at path with bytes, whole or not at all: they go to a new file in the same folder
// (created exclusively, so nothing that stands there is written through), are synced, and the new file
// is renamed over path. A link at path is replaced itself, never followed: the file it leads to is not
// touched. The new file keeps the mode (and, where allowed, the owner) of the regular file it replaces;
// a new one gets 0644 less the umask. On failure path is as it was, the temporary file is gone and
// lastError() tells why: NotCreated when no file could be made in the folder, NotWritten after.
enum class ReplaceResult { Replaced, NotCreated, NotWritten };
ReplaceResult replaceFile(const std::string& path, const std::string& bytes);

// Names (not paths) of the regular files in folder whose names match pattern ("*.lng"), regardless of
// case, sorted by name so the order does not depend on the file system.
std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern);

// The folder of the running program, ending with '/'.
std::string programFolder();

// Gives standard input, output and error that the caller closed ("2>&-") a handle of /dev/null that
// fails as the closed one would (input opened for writing, output for reading), so that no file the
// program opens gets their numbers and receives what is printed there. Called first thing in main.
void holdClosedStandardStreams();

// Path pieces: the folder with its trailing '/', the name without folder, the name without folder and
// extension, and the extension: the name is cut before its last '.', which the extension keeps.
std::string folderOf(const std::string& path);
std::string fileNameOf(const std::string& path);
std::string baseNameOf(const std::string& path);
std::string extensionOf(const std::string& path);

} // namespace platform
