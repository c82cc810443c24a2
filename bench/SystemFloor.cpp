// What the machine itself costs a conversion, without the engine: a page taken fresh from the system,
// reading the book and finding every "<" in it, and writing an output of its size into a new file and
// over an existing one. The engine cannot go below the sum of the last two.
//
//   papyrant-floor-bench [BOOK]     (default: the corpus book hpmorru__hpmor_ru.fb2)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Microseconds per page: writing one byte into each of 1,000 new pages, or mapping them ahead.
double freshPageMicroseconds(bool populate) {
    constexpr size_t kPages = 1000;
    const size_t size = kPages * 4096;
    const auto start = Clock::now();
    auto* memory = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0));
    if (memory == MAP_FAILED) return 0;
    for (size_t at = 0; at < size; at += 4096) memory[at] = 1;
    const double elapsed = millisecondsSince(start) * 1000 / kPages;
    munmap(memory, size);
    return elapsed;
}

// Milliseconds per pass over the book: pread in chunks of the scanner's size, memchr for every "<".
double readAndFind(int fd, size_t chunk, size_t& found) {
    std::vector<char> buffer(chunk);
    constexpr int kPasses = 100;
    const auto start = Clock::now();
    for (int pass = 0; pass < kPasses; ++pass) {
        off_t offset = 0;
        ssize_t got;
        while ((got = pread(fd, buffer.data(), chunk, offset)) > 0) {
            offset += got;
            const char* end = buffer.data() + got;
            for (const char* at = buffer.data(); (at = static_cast<const char*>(std::memchr(at, '<', end - at))); ++at)
                ++found;
        }
    }
    return millisecondsSince(start) / kPasses;
}

// Milliseconds to write size bytes in 128 KiB pwrite calls into a new file, then over it again.
std::pair<double, double> writeNewAndOver(const std::string& path, size_t size) {
    constexpr size_t kBlock = 128 * 1024;
    constexpr int kRounds = 50;
    std::vector<char> block(kBlock, 'x');
    double fresh = 0, over = 0;
    for (int round = 0; round < kRounds; ++round) {
        unlink(path.c_str());
        for (const bool existing : {false, true}) {
            const auto start = Clock::now();
            const int fd = open(path.c_str(), existing ? O_RDWR : O_RDWR | O_CREAT | O_EXCL, 0644);
            if (fd < 0) return {0, 0};
            for (size_t at = 0; at < size; at += kBlock)
                if (pwrite(fd, block.data(), std::min(kBlock, size - at), static_cast<off_t>(at)) < 0) break;
            close(fd);
            (existing ? over : fresh) += millisecondsSince(start);
        }
    }
    unlink(path.c_str());
    return {fresh / kRounds, over / kRounds};
}

} // namespace

int main(int argc, char** argv) {
    const std::string book = argc > 1 ? argv[1] : PAPYRANT_BENCH_BOOK;
    const int fd = open(book.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::fprintf(stderr, "cannot read %s\n", book.c_str());
        return 1;
    }
    std::printf("a fresh page: %.1f us written into, %.1f us mapped ahead (MAP_POPULATE)\n",
                freshPageMicroseconds(false), freshPageMicroseconds(true));
    size_t found = 0;
    for (const size_t chunk : {66000, 264000})
        std::printf("reading the book in %zu-byte pread calls, memchr for '<': %.3f ms\n", chunk,
                    readAndFind(fd, chunk, found));
    close(fd);
    // An output about as large as the book's HTML (1.13 times the book for the corpus book).
    const size_t output = static_cast<size_t>(info.st_size) * 113 / 100;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("papyrant-floor-bench-" + std::to_string(getpid()))).string();
    const auto [fresh, over] = writeNewAndOver(path, output);
    std::printf("writing %zu bytes in 128 KiB pwrite calls: %.3f ms into a new file, %.3f ms over an existing one\n",
                output, fresh, over);
    return found == 0;
}
