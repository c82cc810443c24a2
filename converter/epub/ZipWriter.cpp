#include "epub/ZipWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr size_t kBufferSize = 256 * 1024;
constexpr uint64_t kZipLimit = 0xFFFFFFFFULL;

void le16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void le32(std::string& out, uint64_t value) {
    le16(out, static_cast<uint32_t>(value & 0xFFFF));
    le16(out, static_cast<uint32_t>((value >> 16) & 0xFFFF));
}

} // namespace

struct ZipWriter::Deflater {
    z_stream stream{};
    bool active = false;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t compressed = 0;
    uint64_t headerOffset = 0;
    uint16_t method = 0;
    ~Deflater() {
        if (active) deflateEnd(&stream);
    }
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

void ZipWriter::beginEntry(const std::string& name, bool deflate) {
    if (m_open) endEntry();
    Deflater& d = *m_deflater;
    d.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    d.size = d.compressed = 0;
    d.headerOffset = m_position;
    d.method = deflate ? 8 : 0;
    if (deflate) {
        if (d.active) deflateEnd(&d.stream);
        d.stream = z_stream{};
        d.active = deflateInit2(&d.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!d.active) fail("the compressor could not start");
    }
    std::string header;
    le32(header, 0x04034b50);
    le16(header, 20);
    le16(header, 0); // no flags: sizes and checksum stand in this header
    le16(header, d.method);
    le16(header, m_dosTime);
    le16(header, m_dosDate);
    le32(header, 0); // checksum and sizes: written when the entry ends
    le32(header, 0);
    le32(header, 0);
    le16(header, static_cast<uint32_t>(name.size()));
    le16(header, 0);
    header += name;
    put(header.data(), header.size());
    m_entries.push_back(Entry{name, d.method, 0, 0, 0, d.headerOffset});
    m_open = true;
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
        d.compressed += produced;
        if (result == Z_STREAM_ERROR) {
            fail("the compressor failed");
            return;
        }
        if (finish ? result == Z_STREAM_END : (d.stream.avail_in == 0 && d.stream.avail_out != 0)) break;
    }
}

void ZipWriter::write(std::string_view data) {
    if (!m_open || data.empty() || failed()) return;
    Deflater& d = *m_deflater;
    // zlib counts in 32 bits: a long text goes in slices.
    constexpr size_t kSlice = size_t(1) << 30;
    for (size_t at = 0; at < data.size(); at += kSlice) {
        const std::string_view slice = data.substr(at, kSlice);
        d.crc = static_cast<uint32_t>(
            crc32(d.crc, reinterpret_cast<const Bytef*>(slice.data()), static_cast<uInt>(slice.size())));
        d.size += slice.size();
        if (d.method == 8) {
            deflateInput(slice.data(), slice.size(), false);
        } else {
            put(slice.data(), slice.size());
            d.compressed += slice.size();
        }
    }
    if (d.size > kZipLimit) fail("an entry of the EPUB would be larger than 4 GiB");
}

void ZipWriter::endEntry() {
    if (!m_open) return;
    m_open = false;
    Deflater& d = *m_deflater;
    if (d.method == 8) {
        deflateInput(nullptr, 0, true);
        deflateEnd(&d.stream);
        d.active = false;
    }
    Entry& entry = m_entries.back();
    entry.crc = d.crc;
    entry.size = d.size;
    entry.compressedSize = d.compressed;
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
}

bool ZipWriter::finish() {
    if (m_open) endEntry();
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
