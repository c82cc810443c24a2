#include "epub/ZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <libdeflate.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr uint64_t kZipLimit = 0xFFFFFFFFULL;
// An entry up to this size is gathered whole and deflated in one call (libdeflate, faster and smaller
// than zlib's stream); a longer one (a chapter of one huge paragraph) goes on through zlib's stream, so
// memory stays bounded.
constexpr size_t kWholeEntry = 1024 * 1024;
// libdeflate's level 2: on the 6.9 MB corpus book 1.06 times the size of calibre's EPUB (level 4: 1.01,
// level 1: 1.14) for a sixth less CPU than level 4; the stream keeps zlib's default.
constexpr int kWholeLevel = 2;
// The room a whole entry's buffer has from the start: a chapter (256 KiB, and the block that ends it)
// fits; only the pages written are taken.
constexpr size_t kChapterRoom = 320 * 1024;
// Whole entries in flight (ended, not yet written) at most, and their bytes: while more wait, the
// caller waits for the first. Four keep two threads busy; more only take fresh memory (1,515 page
// faults a run of the 6.9 MB book with 16, 1,039 with four). Threads that deflate: one a core, at most
// kMostThreads.
constexpr size_t kMostJobs = 4;
constexpr uint64_t kMostQueuedBytes = 2 * 1024 * 1024;
constexpr unsigned kMostThreads = 4;

void le16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void le32(std::string& out, uint64_t value) {
    le16(out, static_cast<uint32_t>(value & 0xFFFF));
    le16(out, static_cast<uint32_t>((value >> 16) & 0xFFFF));
}

} // namespace

// The zlib stream of an entry longer than kWholeEntry; the caller's compressor for a whole entry when
// no worker thread could start.
struct ZipWriter::Deflater {
    z_stream stream{};
    bool active = false;
    libdeflate_compressor* whole = nullptr;
    ~Deflater() {
        if (active) deflateEnd(&stream);
        libdeflate_free_compressor(whole);
    }
};

// An entry that ended whole: its bytes, then its checksum and, deflated, its packed bytes. Written jobs
// are used again, their buffers with them: fresh pages cost a fault each.
struct ZipWriter::Job {
    size_t entry = 0; // in m_entries
    uint16_t method = 0;
    std::string data;
    uint32_t crc = 0;
    std::unique_ptr<char[]> packed;
    size_t packedCapacity = 0;
    size_t packedSize = 0;
    bool ok = true;
    bool submitted = false; // to the pool: else the caller ran it
    bool done = false;      // guarded by the pool's mutex once the job is submitted

    void run(libdeflate_compressor* compressor) {
        crc = libdeflate_crc32(0, data.data(), data.size());
        if (method != 8) return;
        packedSize = 0;
        if (compressor) {
            const size_t bound = libdeflate_deflate_compress_bound(compressor, data.size());
            if (bound > packedCapacity) {
                packed.reset(new char[bound]);
                packedCapacity = bound;
            }
            packedSize = libdeflate_deflate_compress(compressor, data.data(), data.size(), packed.get(), bound);
        }
        ok = packedSize != 0;
    }
};

// Worker threads that deflate whole entries, each with its own compressor; one set for the process,
// which the writers of a batch share.
class ZipWriter::Pool {
public:
    static Pool& shared() {
        static Pool pool(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
        return pool;
    }
    explicit Pool(unsigned threads) {
        // The threads take no signal: a handler (the removal of a run's temporary files) runs on a
        // thread of the program's own, which it stops while it works.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) { // fewer threads, or none: the caller deflates
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }
    bool running() const { return !m_threads.empty(); }
    void submit(std::shared_ptr<Job> job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_todo.push_back(std::move(job));
        }
        m_wake.notify_one();
    }
    bool isDone(const Job& job) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return job.done;
    }
    void waitFor(const Job& job) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&] { return job.done; });
    }

private:
    void work() {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kWholeLevel);
        if (compressor) { // its tables' pages taken now, while the book's plan is learnt
            char in[256] = {}, out[512];
            libdeflate_deflate_compress(compressor, in, sizeof in, out, sizeof out);
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_todo.empty(); });
            if (m_stop) break;
            const std::shared_ptr<Job> job = std::move(m_todo.front());
            m_todo.pop_front();
            lock.unlock();
            job->run(compressor);
            lock.lock();
            job->done = true;
            m_finished.notify_all();
        }
        lock.unlock();
        libdeflate_free_compressor(compressor);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<std::shared_ptr<Job>> m_todo;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

ZipWriter::ZipWriter(int fd, time_t time) : m_fd(fd), m_deflater(std::make_unique<Deflater>()) {
    struct tm parts {};
    gmtime_r(&time, &parts);
    // DOS dates begin in 1980 and end in 2107.
    if (parts.tm_year < 80) parts = tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    if (parts.tm_year > 207) parts = tm{58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
    m_dosTime = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
    m_dosDate = static_cast<uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    m_buffer.reserve(kBufferSize);
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::startThreads() { Pool::shared(); }

void ZipWriter::fail(const std::string& why) {
    if (m_error.empty()) m_error = why;
}

void ZipWriter::flushBuffer() {
    size_t at = 0;
    while (at < m_buffer.size() && !failed()) {
        const ssize_t written = ::write(m_fd, m_buffer.data() + at, m_buffer.size() - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fail(std::strerror(errno));
            break;
        }
        at += static_cast<size_t>(written);
    }
    m_buffer.clear();
}

void ZipWriter::put(const void* data, size_t size) {
    if (failed()) return;
    m_position += size;
    if (m_position > kZipLimit) fail("the EPUB would be larger than 4 GiB");
    if (m_buffer.size() + size > kBufferSize) flushBuffer();
    if (size >= kBufferSize) {
        m_buffer.assign(static_cast<const char*>(data), size);
        flushBuffer();
        return;
    }
    m_buffer.append(static_cast<const char*>(data), size);
}

void ZipWriter::localHeader(const Entry& entry) {
    std::string header;
    le32(header, 0x04034b50);
    le16(header, 20);
    le16(header, 0); // no flags: sizes and checksum stand in this header
    le16(header, entry.method);
    le16(header, m_dosTime);
    le16(header, m_dosDate);
    le32(header, entry.crc);
    le32(header, entry.compressedSize);
    le32(header, entry.size);
    le16(header, static_cast<uint32_t>(entry.name.size()));
    le16(header, 0);
    header += entry.name;
    put(header.data(), header.size());
}

void ZipWriter::beginEntry(const std::string& name, bool deflate) {
    if (m_open) endEntry();
    m_entries.push_back(Entry{name, static_cast<uint16_t>(deflate ? 8 : 0), 0, 0, 0, 0});
    m_open = true;
    m_streaming = false;
    m_crc = 0;
    m_size = m_compressed = 0;
    m_pending.clear();
}

void ZipWriter::startStreaming() {
    // The entries before it go first: its bytes follow its header straight away.
    writeReady(true);
    Entry& entry = m_entries.back();
    entry.offset = m_position;
    localHeader(entry); // checksum and sizes: written when the entry ends
    m_streaming = true;
    Deflater& d = *m_deflater;
    if (entry.method == 8) {
        if (d.active) deflateEnd(&d.stream);
        d.stream = z_stream{};
        d.active = deflateInit2(&d.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!d.active) {
            fail("the compressor could not start");
            return;
        }
    }
    const std::string pending = std::move(m_pending);
    m_pending.clear();
    m_crc = libdeflate_crc32(0, pending.data(), pending.size());
    if (entry.method == 8) {
        deflateInput(pending.data(), pending.size(), false);
    } else {
        put(pending.data(), pending.size());
        m_compressed += pending.size();
    }
}

void ZipWriter::deflateInput(const char* data, size_t size, bool finish) {
    Deflater& d = *m_deflater;
    if (!d.active) return;
    char out[64 * 1024];
    d.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    d.stream.avail_in = static_cast<uInt>(size);
    for (;;) {
        d.stream.next_out = reinterpret_cast<Bytef*>(out);
        d.stream.avail_out = sizeof out;
        const int result = deflate(&d.stream, finish ? Z_FINISH : Z_NO_FLUSH);
        const size_t produced = sizeof out - d.stream.avail_out;
        put(out, produced);
        m_compressed += produced;
        if (result == Z_STREAM_ERROR) {
            fail("the compressor failed");
            return;
        }
        if (finish ? result == Z_STREAM_END : (d.stream.avail_in == 0 && d.stream.avail_out != 0)) break;
    }
}

void ZipWriter::write(std::string_view data) {
    if (!m_open || data.empty() || failed()) return;
    const uint16_t method = m_entries.back().method;
    // zlib counts in 32 bits: a long text goes in slices.
    constexpr size_t kSlice = size_t(1) << 30;
    for (size_t at = 0; at < data.size() && !failed(); at += kSlice) {
        const std::string_view slice = data.substr(at, kSlice);
        m_size += slice.size();
        if (!m_streaming && m_pending.size() + slice.size() <= kWholeEntry) {
            m_pending.append(slice);
            continue;
        }
        if (!m_streaming) startStreaming();
        m_crc = libdeflate_crc32(m_crc, slice.data(), slice.size());
        if (method == 8) {
            deflateInput(slice.data(), slice.size(), false);
        } else {
            put(slice.data(), slice.size());
            m_compressed += slice.size();
        }
    }
    if (m_size > kZipLimit) fail("an entry of the EPUB would be larger than 4 GiB");
}

void ZipWriter::endEntry() {
    if (!m_open) return;
    m_open = false;
    Entry& entry = m_entries.back();
    if (m_streaming) {
        Deflater& d = *m_deflater;
        if (entry.method == 8 && d.active) {
            deflateInput(nullptr, 0, true);
            deflateEnd(&d.stream);
            d.active = false;
        }
        entry.crc = m_crc;
        entry.size = m_size;
        entry.compressedSize = m_compressed;
        if (failed()) return;
        // The header's checksum and sizes, in place.
        flushBuffer();
        std::string fields;
        le32(fields, entry.crc);
        le32(fields, entry.compressedSize);
        le32(fields, entry.size);
        const off_t at = static_cast<off_t>(entry.offset + 14);
        if (::pwrite(m_fd, fields.data(), fields.size(), at) != static_cast<ssize_t>(fields.size()))
            fail(std::strerror(errno));
        return;
    }
    std::shared_ptr<Job> job;
    if (m_spareJobs.empty()) {
        job = std::make_shared<Job>();
    } else {
        job = std::move(m_spareJobs.back());
        m_spareJobs.pop_back();
    }
    job->entry = m_entries.size() - 1;
    job->method = entry.method;
    job->ok = true;
    job->submitted = job->done = false;
    std::swap(job->data, m_pending); // the pending bytes take the buffer of an earlier job
    m_pending.clear();
    // Room for a chapter at once: growing by steps copies and takes fresh pages at every step.
    m_pending.reserve(kChapterRoom);
    m_queuedBytes += job->data.size();
    if (job->method == 8 && !m_pool) m_pool = &Pool::shared();
    job->submitted = job->method == 8 && m_pool->running();
    if (job->submitted) {
        m_pool->submit(job);
    } else {
        if (job->method == 8 && !m_deflater->whole) m_deflater->whole = libdeflate_alloc_compressor(kWholeLevel);
        job->run(m_deflater->whole);
        job->done = true;
    }
    m_queue.push_back(std::move(job));
    writeReady(false);
    // Bounded memory: the caller waits while too much is in flight.
    while (m_pool && !m_queue.empty() && (m_queue.size() > kMostJobs || m_queuedBytes > kMostQueuedBytes)) {
        m_pool->waitFor(*m_queue.front());
        writeReady(false);
    }
}

void ZipWriter::writeReady(bool wait) {
    while (!m_queue.empty()) {
        Job& job = *m_queue.front();
        if (job.submitted && !(wait ? (m_pool->waitFor(job), true) : m_pool->isDone(job))) break;
        writeJob(job);
        m_queuedBytes -= job.data.size();
        if (m_spareJobs.size() < kMostJobs) m_spareJobs.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
}

void ZipWriter::writeJob(Job& job) {
    if (!job.ok) fail("the compressor failed");
    Entry& entry = m_entries[job.entry];
    entry.crc = job.crc;
    entry.size = job.data.size();
    entry.compressedSize = job.method == 8 ? job.packedSize : job.data.size();
    entry.offset = m_position;
    localHeader(entry);
    if (job.method == 8)
        put(job.packed.get(), job.packedSize);
    else
        put(job.data.data(), job.data.size());
}

bool ZipWriter::finish() {
    if (m_open) endEntry();
    writeReady(true);
    const uint64_t directoryStart = m_position;
    for (const Entry& entry : m_entries) {
        std::string record;
        le32(record, 0x02014b50);
        le16(record, 0x0314); // made by Unix, zip 2.0
        le16(record, 20);
        le16(record, 0);
        le16(record, entry.method);
        le16(record, m_dosTime);
        le16(record, m_dosDate);
        le32(record, entry.crc);
        le32(record, entry.compressedSize);
        le32(record, entry.size);
        le16(record, static_cast<uint32_t>(entry.name.size()));
        le16(record, 0);
        le16(record, 0);
        le16(record, 0);
        le16(record, 0);
        le32(record, uint64_t(0100644) << 16); // a regular file, rw-r--r--
        le32(record, entry.offset);
        record += entry.name;
        put(record.data(), record.size());
    }
    std::string end;
    le32(end, 0x06054b50);
    le16(end, 0);
    le16(end, 0);
    le16(end, static_cast<uint32_t>(m_entries.size()));
    le16(end, static_cast<uint32_t>(m_entries.size()));
    le32(end, m_position - directoryStart);
    le32(end, directoryStart);
    le16(end, 0);
    put(end.data(), end.size());
    if (m_entries.size() > 0xFFFF) fail("the EPUB would hold more than 65535 files");
    flushBuffer();
    return !failed();
}
