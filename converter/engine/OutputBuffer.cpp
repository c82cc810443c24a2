/*
 * Gathers output in memory and hands it to the file object in blocks. The WriteGuard is shared, so
 * after one failed write every later write and flush drops its bytes. m_start is re-read from the
 * file after each flush or truncate, so position() stays exact.
 */
#include "engine/OutputBuffer.h"

#include "textfile/TextFile.h"

void WriteGuard::write(TextFile& file, const std::string& text, bool force) {
    if (failed) return;
    if (!file.Write(text, force)) failed = true;
}

OutputBuffer::OutputBuffer(TextFile& file, WriteGuard& guard, size_t capacity)
    : m_file(file), m_guard(guard), m_capacity(capacity), m_start(file.GetCur().nCur()), m_data(new char[capacity]) {}

void OutputBuffer::flush() {
    if (m_size > 0 && !m_guard.failed && !m_file.Write(m_data.get(), m_size, true)) m_guard.failed = true;
    // The gathered bytes are dropped even after a failure, so the buffer never fills up with text
    // that can no longer be written.
    m_size = 0;
    m_start = m_file.GetCur().nCur();
}

void OutputBuffer::truncate(uint64_t length) {
    flush();
    m_file.Truncate(length);
    m_start = m_file.GetCur().nCur();
}

// A text that does not fit fills the buffer, which goes out, as often as it takes; the rest stays.
void OutputBuffer::writeLong(std::string_view text) {
    while (text.size() > m_capacity - m_size) {
        const size_t take = m_capacity - m_size;
        std::memcpy(m_data.get() + m_size, text.data(), take);
        m_size += take;
        text.remove_prefix(take);
        flush();
    }
    std::memcpy(m_data.get() + m_size, text.data(), text.size());
    m_size += text.size();
}
