#pragma once
// The EPUB's zip container, written as it streams: entries in the order they begin, deflated or stored.
// An entry up to 1 MiB is gathered whole and deflated by libdeflate on a worker thread (one a core,
// shared by the writers of the process) while the caller goes on; the entries are written in their
// order as they are ready, a few in flight at most, so memory stays bounded. A longer entry waits for
// those before it and goes through zlib's stream on the caller's thread. Every entry gets the same
// time and the bytes do not depend on the threads: the same calls give the same bytes.

#include <cstdint>
#include <ctime>
#include <deque>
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
    // Writes the entries still in flight and the central directory. False when any write failed, or
    // the archive outgrew what a zip without its 64-bit extension holds (4 GiB); error() says why.
    bool finish();
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }
    // Starts the threads that deflate (once a process) ahead of the first entry: they take a moment.
    static void startThreads();

private:
    struct Entry {
        std::string name;
        uint16_t method;
        uint32_t crc;
        uint64_t compressedSize, size, offset;
    };
    struct Job;
    class Pool;

    void put(const void* data, size_t size);
    void flushBuffer();
    void localHeader(const Entry& entry);
    void startStreaming();
    void deflateInput(const char* data, size_t size, bool finish);
    // Writes the finished entries at the front of the queue; wait: every entry queued, finished or not.
    void writeReady(bool wait);
    void writeJob(Job& job);
    void fail(const std::string& why);

    int m_fd;
    uint16_t m_dosTime, m_dosDate;
    uint64_t m_position = 0; // where the next byte goes
    std::string m_buffer;
    std::vector<Entry> m_entries;
    // The open entry.
    bool m_open = false;
    bool m_streaming = false; // it outgrew the whole entry: its header is written, its bytes go on
    uint32_t m_crc = 0;
    uint64_t m_size = 0, m_compressed = 0;
    std::string m_pending; // its bytes while it is whole
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
    // Entries ended but not yet written, in their order.
    std::deque<std::shared_ptr<Job>> m_queue;
    uint64_t m_queuedBytes = 0;
    std::vector<std::shared_ptr<Job>> m_spareJobs;
    Pool* m_pool = nullptr;
    std::string m_error;
};
