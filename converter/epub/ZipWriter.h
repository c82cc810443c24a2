#pragma once
// The EPUB's zip container, written as it streams: one entry at a time, deflated (zlib) or stored, its
// sizes and checksum put into its header when it ends, so no entry is ever held whole. Every entry gets
// the same time, names are taken in the order they come: the same calls give the same bytes.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZipWriter {
public:
    // Writes into fd (a new regular file, at its start); every entry is dated time (UTC).
    ZipWriter(int fd, time_t time);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void beginEntry(const std::string& name, bool deflate);
    void write(std::string_view data);
    void endEntry();
    // Writes the central directory. False when any write failed, or the archive outgrew what a zip
    // without its 64-bit extension holds (4 GiB); error() says why.
    bool finish();
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    struct Entry {
        std::string name;
        uint16_t method;
        uint32_t crc;
        uint64_t compressedSize, size, offset;
    };
    void put(const void* data, size_t size);
    void flushBuffer();
    void deflateInput(const char* data, size_t size, bool finish);
    void fail(const std::string& why);

    int m_fd;
    uint16_t m_dosTime, m_dosDate;
    uint64_t m_position = 0; // where the next byte goes
    std::string m_buffer;
    std::vector<Entry> m_entries;
    bool m_open = false;
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
    std::string m_error;
};
