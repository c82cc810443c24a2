#pragma once
// Books that papyrant-cli reads from a copy: an archive's entry or a stream (standard input, a FIFO,
// process substitution) is copied into a file without a name (O_TMPFILE, or a name removed at once
// where the file system lacks it) in the output folder, and the engine reads it through
// /proc/self/fd. The kernel removes such a file when its descriptor closes, so nothing is left behind
// whatever ends the program, a second Ctrl-C or a crash included, and the bytes are never held in
// memory.

#include <cerrno>
#include <cstdint>
#include <string>
#include <unistd.h>

// A file without a name in folder ("" is the current folder), for reading and writing; -1 with errno
// when none can be made.
int createNamelessFile(const std::string& folder);

// Writes all n bytes at the end of fd (a file, a pipe); false with errno (ENOSPC for a write of nothing)
// when it cannot. Inline: the zip module and papyrant-cli share no library.
inline bool writeAllTo(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        data += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

// A copied book: the descriptor of its nameless file and the path the engine opens it by.
class UnpackedBook {
public:
    explicit UnpackedBook(int fd) : m_fd(fd) {}
    ~UnpackedBook() { ::close(m_fd); }
    UnpackedBook(const UnpackedBook&) = delete;
    UnpackedBook& operator=(const UnpackedBook&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};
