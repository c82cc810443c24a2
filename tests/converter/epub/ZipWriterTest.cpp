// The EPUB's zip: entries deflated on worker threads come back in their order with their bytes.

#include "epub/ZipWriter.h"
#include "EpubTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

struct Written {
    std::string name;
    std::string bytes;
    bool deflate;
};

// Entries of every kind, in an order that keeps several in flight: empty, small, chapter-sized,
// longer than a whole entry (streamed on the caller's thread), stored among deflated ones, and the
// same bytes written in pieces.
std::vector<Written> entries() {
    std::mt19937 random(42);
    const char* const words[] = {"слово ", "word ", "&amp; ", "<p>", "</p>\n", "текст ", "line "};
    const auto text = [&](size_t size) {
        std::string bytes;
        while (bytes.size() < size) bytes += words[random() % std::size(words)];
        bytes.resize(size);
        return bytes;
    };
    const size_t sizes[] = {0, 20, 300 * 1024, 70 * 1024, 1024 * 1024, 1536 * 1024, 5, 200 * 1024, 256 * 1024};
    std::vector<Written> list;
    for (int i = 0; i < 36; ++i) {
        Written entry;
        entry.name = "OEBPS/e" + std::to_string(i);
        entry.bytes = text(sizes[i % std::size(sizes)]);
        entry.deflate = i % 5 != 3;
        if (i % 7 == 6)
            for (char& c : entry.bytes) c = static_cast<char>(random()); // a picture, say
        list.push_back(std::move(entry));
    }
    return list;
}

bool writeZip(const std::string& path, const std::vector<Written>& list) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool finished;
    {
        ZipWriter zip(fd, 0);
        for (const Written& entry : list) {
            zip.beginEntry(entry.name, entry.deflate);
            for (size_t at = 0; at < entry.bytes.size(); at += 100 * 1024)
                zip.write(std::string_view(entry.bytes).substr(at, 100 * 1024));
        }
        finished = zip.finish();
    }
    return ::close(fd) == 0 && finished;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ZipWriter, EntriesComeBackInTheirOrderWhateverTheThreads) {
    const std::vector<Written> list = entries();
    testsupport::TempDir dir;
    ASSERT_TRUE(writeZip(dir.path("one.zip"), list));
    const std::vector<epubtest::Entry> read = epubtest::readEpub(dir.path("one.zip"));
    ASSERT_EQ(read.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(read[i].name, list[i].name);
        EXPECT_EQ(read[i].stored, !list[i].deflate) << list[i].name;
        EXPECT_TRUE(read[i].bytes == list[i].bytes) << list[i].name << " differs";
    }
    // Two writers at once share the threads: each makes the same bytes as the one before.
    bool first = false, second = false;
    std::thread other([&] { first = writeZip(dir.path("two.zip"), list); });
    second = writeZip(dir.path("three.zip"), list);
    other.join();
    ASSERT_TRUE(first && second);
    const std::string bytes = fileBytes(dir.path("one.zip"));
    EXPECT_TRUE(fileBytes(dir.path("two.zip")) == bytes);
    EXPECT_TRUE(fileBytes(dir.path("three.zip")) == bytes);
}

} // namespace
