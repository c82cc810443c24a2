#include "platform/File.h"

#include "platform/testing/ReadFault.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace platform {
namespace {

// Initial-exec TLS: the layer is linked, never loaded later, and every read and write sets the code;
// the general model would call __tls_get_addr each time.
thread_local int t_lastError __attribute__((tls_model("initial-exec"))) = 0;

struct ReadFault {
    std::string path;
    uint64_t offset = 0;
    int error = 0;
};
ReadFault g_readFault;

constexpr size_t kWriteBufferSize = 64 * 1024;
constexpr size_t kReadAheadSize = 64 * 1024;

// done, when given, learns how many bytes were written, also after a failure.
bool writeAll(int fd, const char* data, size_t n, uint64_t offset, size_t* done = nullptr) {
    if (done) *done = 0;
    while (n > 0) {
        const ssize_t written = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            t_lastError = errno;
            return false;
        }
        if (written == 0) {
            t_lastError = ENOSPC;
            return false;
        }
        data += written;
        n -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
        if (done) *done += static_cast<size_t>(written);
    }
    return true;
}

// pread, unless a test has set a read fault for this file.
ssize_t readAt(int fd, const std::string& path, char* target, size_t want, uint64_t offset) {
    if (!g_readFault.path.empty() && path == g_readFault.path) {
        if (offset >= g_readFault.offset) {
            if (g_readFault.error == 0) return 0;
            errno = g_readFault.error;
            return -1;
        }
        want = static_cast<size_t>(std::min<uint64_t>(want, g_readFault.offset - offset));
    }
    return ::pread(fd, target, want, static_cast<off_t>(offset));
}

// A new file beside target under a hidden name of its own (".NAME.xxxxxxxx"), opened for writing
// and never through a link (O_EXCL: a name that stands already, a link planted there included, is
// never opened); its name in temporary. -1 with errno on failure.
int createTemporaryBeside(const std::string& target, std::string& temporary, mode_t mode) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folderOf(target) + "." + fileNameOf(target) + ".";
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            random = uint64_t(::getpid()) ^ uint64_t(::time(nullptr)) ^ uint64_t(attempt) << 40;
        for (int i = 0; i < 8; ++i, random /= 36) temporary += digits[random % 36];
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::unique_ptr<File> noFile(int error) {
    t_lastError = error;
    return nullptr;
}

} // namespace

int lastError() { return t_lastError; }
void setLastError(int code) { t_lastError = code; }

std::string errorText(int code) {
    if (code == kNotRegularFile) return "Not a regular file";
    return code == 0 ? std::string() : std::string(std::strerror(code));
}

File::~File() { close(); }

std::unique_ptr<File> File::open(const std::string& path, int mode, FileKinds kinds) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case FO_READONLY:
        flags |= O_RDONLY;
        break;
    case FO_WRITE:
        flags |= O_WRONLY;
        break;
    case FO_READWRITE:
        flags |= O_RDWR;
        break;
    default:
        return noFile(EINVAL);
    }
    if (isDirectory(path)) return noFile(EISDIR);
    if (kinds != FileKinds::Any) flags |= O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return noFile(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return noFile(error);
    }
    if (kinds != FileKinds::Any) {
        const bool device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
        if (!S_ISREG(st.st_mode) && !(kinds == FileKinds::RegularOrDevice && device)) {
            ::close(fd);
            return noFile(kNotRegularFile);
        }
        // Only the opening must not wait; reads of a device wait for it as usual.
        const int status = ::fcntl(fd, F_GETFL);
        if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            const int error = errno;
            ::close(fd);
            return noFile(error);
        }
    }
    t_lastError = 0;
    std::unique_ptr<File> file(new File(fd, path, static_cast<uint64_t>(st.st_size)));
    file->m_writable = mode != FO_READONLY;
    return file;
}

std::unique_ptr<File> File::create(const std::string& path, CreateMode mode) {
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    // Without O_TRUNC: an existing file is written over in place and cut at close (see the header).
    switch (mode) {
    case CreateMode::Replace:
        break;
    case CreateMode::NewNoLink:
        flags |= O_EXCL | O_NOFOLLOW;
        break;
    case CreateMode::ReplaceNoLink:
        flags |= O_NOFOLLOW;
        break;
    }
    // Without waiting: a FIFO at the name would take the output and block the writer once nobody
    // reads it. A FIFO or socket is refused; devices (/dev/null, /dev/full) are written as files are.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0644);
    if (fd < 0) return noFile(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        const int error = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? ESPIPE : errno;
        ::close(fd);
        return noFile(error);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    t_lastError = 0;
    std::unique_ptr<File> file(new File(fd, path, 0));
    // A device's size is no content to cut.
    if (S_ISREG(st.st_mode)) file->m_stale = static_cast<uint64_t>(st.st_size);
    return file;
}

std::unique_ptr<File> File::createNameless(const std::string& folder) {
    const std::string dir = folder.empty() ? "." : folder;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // The file system has no O_TMPFILE: a named file, unlinked at once.
        std::string pattern = dir + (dir.back() == '/' ? "" : "/") + ".papyrant-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(pattern.c_str());
    }
    if (fd < 0) return noFile(errno);
    t_lastError = 0;
    return std::unique_ptr<File>(new File(fd, "/proc/self/fd/" + std::to_string(fd), 0));
}

bool File::flush() {
    if (m_buffer.empty()) return true;
    const bool ok = writeAt(m_buffer.data(), m_buffer.size(), m_bufferStart);
    m_buffer.clear();
    return ok;
}

bool File::cutStale(uint64_t offset) {
    if (m_fd < 0 || m_stale <= offset) return true;
    if (::ftruncate(m_fd, static_cast<off_t>(offset)) != 0) {
        t_lastError = errno;
        return false;
    }
    m_stale = offset;
    return true;
}

bool File::writeAt(const char* data, size_t n, uint64_t offset) {
    size_t done = 0;
    if (writeAll(m_fd, data, n, offset, &done)) return true;
    const int error = t_lastError;
    cutStale(offset + done);
    t_lastError = error;
    return false;
}

bool File::truncate(uint64_t length) {
    if (m_fd < 0) {
        t_lastError = EBADF;
        return false;
    }
    m_readLength = 0;
    // Lengthened, the file must gain zeros, not the earlier file's bytes standing past its end.
    if (!beforeWriteAt(length)) return false;
    // A file that cannot be cut (read-only, a device) keeps its bytes, position and size.
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        t_lastError = errno;
        return false;
    }
    if (m_bufferStart >= length)
        m_buffer.clear();
    else if (m_bufferStart + m_buffer.size() > length)
        m_buffer.resize(static_cast<size_t>(length - m_bufferStart));
    m_pos = length;
    m_size = length;
    m_stale = std::min(m_stale, length);
    t_lastError = 0;
    return true;
}

size_t File::read(char* buffer, size_t n) {
    if (m_fd < 0) {
        t_lastError = EBADF;
        return 0;
    }
    if (!flush()) return 0;
    // Not into an earlier file's bytes past the end.
    n = static_cast<size_t>(std::min<uint64_t>(n, m_pos < readableEnd() ? readableEnd() - m_pos : 0));
    size_t total = 0;
    while (total < n) {
        if (m_pos >= m_readStart && m_pos < m_readStart + m_readLength) {
            const size_t offset = static_cast<size_t>(m_pos - m_readStart);
            const size_t take = std::min(n - total, m_readLength - offset);
            std::memcpy(buffer + total, m_readAhead.get() + offset, take);
            total += take;
            m_pos += take;
            continue;
        }
        // Small reads (line reading, small blocks) are served from one larger read: a system call per
        // 3000-byte block costs more than the conversion of the block. A large request goes straight
        // into the caller's buffer, its short last part at the end of the file too.
        const bool direct = n >= kReadAheadSize;
        if (!direct && !m_readAhead) m_readAhead.reset(new char[kReadAheadSize]); // read into before it is read
        char* target = direct ? buffer + total : m_readAhead.get();
        const size_t want = direct ? n - total : kReadAheadSize;
        const ssize_t got = readAt(m_fd, m_path, target, want, m_pos);
        if (got < 0) {
            if (errno == EINTR) continue;
            t_lastError = errno;
            return total;
        }
        if (got == 0) {
            // Nothing where the file had bytes when it was opened: it shrank, or the device gave up.
            // Taken for the end, it would pass a cut book for a whole one.
            if (m_pos < m_size) {
                t_lastError = ENODATA;
                return total;
            }
            break;
        }
        if (direct) {
            total += static_cast<size_t>(got);
            m_pos += static_cast<uint64_t>(got);
        } else {
            m_readStart = m_pos;
            m_readLength = static_cast<size_t>(got);
        }
    }
    // A file that grew while it was read; a position sought beyond the end, where nothing was read,
    // does not lengthen it.
    if (total > 0) m_size = std::max(m_size, m_pos);
    t_lastError = 0;
    return total;
}

size_t File::write(const char* data, size_t n) {
    if (m_fd < 0) {
        t_lastError = EBADF;
        return 0;
    }
    // Opened for reading only: the bytes would be buffered as written and lost at the next flush.
    if (!m_writable) {
        t_lastError = EBADF;
        return 0;
    }
    t_lastError = 0;
    m_readLength = 0;
    if (!beforeWriteAt(m_pos)) return 0;
    if (!m_buffer.empty() && m_bufferStart + m_buffer.size() != m_pos && !flush()) return 0;
    if (m_buffer.empty()) m_bufferStart = m_pos;
    if (m_buffer.size() + n > kWriteBufferSize) {
        if (!flush()) return 0;
        m_bufferStart = m_pos;
        if (n >= kWriteBufferSize) {
            if (!writeAt(data, n, m_pos)) return 0;
            m_pos += n;
            m_size = std::max(m_size, m_pos);
            return n;
        }
    }
    m_buffer.append(data, n);
    m_pos += n;
    m_size = std::max(m_size, m_pos);
    return n;
}

uint64_t File::copyFrom(File& source, uint64_t offset, uint64_t length) {
    if (m_fd < 0 || source.m_fd < 0) {
        t_lastError = EBADF;
        return 0;
    }
    if (!flush() || !source.flush() || !beforeWriteAt(m_pos)) return 0;
    m_readLength = 0;
    // An earlier file's bytes past the source's end are not its content: the source ends there (ENODATA).
    const uint64_t readable = offset < source.readableEnd() ? source.readableEnd() - offset : 0;
    uint64_t copied = 0;
    bool inKernel = g_readFault.path.empty() || g_readFault.path != source.m_path; // a test's fault is read

    std::vector<char> buffer;
    while (copied < length) {
        if (copied >= readable) {
            t_lastError = ENODATA;
            return copied;
        }
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>({length - copied, readable - copied, uint64_t(1) << 30}));
        const uint64_t at = m_pos;
        ssize_t got;
        if (inKernel) {
            auto from = static_cast<off64_t>(offset + copied);
            auto to = static_cast<off64_t>(m_pos);
            got = ::copy_file_range(source.m_fd, &from, m_fd, &to, want, 0);
            // Not between these files (another file system, an old kernel): through a buffer instead.
            if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(kWriteBufferSize);
            got = readAt(source.m_fd, source.m_path, buffer.data(), std::min(want, buffer.size()), offset + copied);
            if (got > 0 && !writeAt(buffer.data(), static_cast<size_t>(got), m_pos)) return copied;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            cutStale(at); // a failed copy_file_range may have written part of the range
            t_lastError = error;
            return copied;
        }
        if (got == 0) {
            t_lastError = ENODATA;
            return copied;
        }
        copied += static_cast<uint64_t>(got);
        m_pos += static_cast<uint64_t>(got);
        m_size = std::max(m_size, m_pos);
    }
    t_lastError = 0;
    return copied;
}

bool File::readLine(std::string& line) {
    line.clear();
    if (atEnd()) return false;
    char chunk[512];
    bool any = false;
    for (;;) {
        const uint64_t start = m_pos;
        // Not past the end: near it, every line would ask the system again for bytes that are not there.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, m_size - std::min(m_pos, m_size)));
        const size_t got = want == 0 ? 0 : read(chunk, want);
        // The end, or a read error: the position does not move, so reading on would never end.
        if (got == 0) return any;
        any = true;
        const char* lf = static_cast<const char*>(std::memchr(chunk, '\n', got));
        if (lf) {
            line.append(chunk, static_cast<size_t>(lf - chunk));
            m_pos = start + static_cast<uint64_t>(lf - chunk) + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        line.append(chunk, got);
    }
}

bool File::close() {
    if (m_fd < 0) return true;
    const bool flushed = flush();
    int error = t_lastError;
    const bool cut = cutStale(m_size);
    if (flushed && !cut) error = t_lastError;
    ::close(m_fd);
    m_fd = -1;
    t_lastError = flushed && cut ? 0 : error;
    return flushed && cut;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Sameness sameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    const int errorA = ::stat(a.c_str(), &first) == 0 ? 0 : errno;
    const int errorB = ::stat(b.c_str(), &second) == 0 ? 0 : errno;
    const auto absent = [](int error) { return error == ENOENT || error == ENOTDIR; };
    if (absent(errorA) || absent(errorB)) return Sameness::Different;
    if (errorA != 0 || errorB != 0) return Sameness::Unknown;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino ? Sameness::Same : Sameness::Different;
}

bool identify(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

bool deleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        t_lastError = errno;
        return false;
    }
    t_lastError = 0;
    return true;
}

bool copyFile(const std::string& source, const std::string& target) {
    // Only a regular file: a FIFO would hold the caller for ever, and a device copy nothing or, like
    // /dev/zero, fill the disk.
    auto in = File::open(source, FO_READONLY, FileKinds::Regular);
    if (!in) return false;
    // The copy is made under a temporary name beside the target and renamed over it: a link at the
    // target is replaced, never followed, and a failed copy leaves the old file as it was.
    std::string temporary;
    const int fd = createTemporaryBeside(target, temporary, 0644);
    if (fd < 0) {
        t_lastError = errno;
        return false;
    }
    bool copied = true;
    char buffer[64 * 1024];
    for (uint64_t offset = 0;;) {
        const size_t got = in->read(buffer, sizeof buffer);
        if (got == 0) {
            copied = lastError() == 0;
            break;
        }
        if (!writeAll(fd, buffer, got, offset)) {
            copied = false;
            break;
        }
        offset += got;
    }
    int error = copied ? 0 : t_lastError;
    if (::close(fd) != 0 && copied) {
        copied = false;
        error = errno;
    }
    if (copied && ::rename(temporary.c_str(), target.c_str()) != 0) {
        copied = false;
        error = errno;
    }
    if (!copied) ::unlink(temporary.c_str());
    t_lastError = error;
    return copied;
}

ReplaceResult replaceFile(const std::string& path, const std::string& bytes) {
    struct stat old {};
    const bool replacesFile = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temporary;
    const int fd = createTemporaryBeside(path, temporary, replacesFile ? 0600 : 0644);
    if (fd < 0) {
        t_lastError = errno;
        return ReplaceResult::NotCreated;
    }
    if (replacesFile) {
        // As root in a user's folder the file stays the user's; for anyone else the change of owner
        // fails, and the file is theirs, as a file they wrote anew would be.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size(), 0);
    if (ok && ::fsync(fd) != 0) {
        t_lastError = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        t_lastError = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        t_lastError = errno;
        ok = false;
    }
    if (!ok) {
        const int error = t_lastError;
        ::unlink(temporary.c_str());
        t_lastError = error;
        return ReplaceResult::NotWritten;
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = folderOf(path).empty() ? "." : folderOf(path);
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    t_lastError = 0;
    return ReplaceResult::Replaced;
}

std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        t_lastError = errno;
        return names;
    }
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    while (const dirent* entry = ::readdir(dir)) {
        if (::fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
        struct stat st {};
        if (::stat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void holdClosedStandardStreams() {
    // Numbers 0 to 2 in turn: each lower one is open by then, so open() gives the closed number itself.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
}

namespace testing {

void setReadFault(const std::string& path, uint64_t offset, int error) { g_readFault = {path, offset, error}; }

} // namespace testing
} // namespace platform
