#include "engine/OutputBuffer.h"

#include "textfile/TextFile.h"

void WriteGuard::write(TextFile& file, const std::string& text, bool force) {
    if (failed) return;
    if (!file.Write(text, force)) failed = true;
}

OutputBuffer::OutputBuffer(TextFile& file, WriteGuard& guard, size_t capacity)
    : m_file(file), m_guard(guard), m_capacity(capacity), m_start(file.GetCur().nCur()) {
    m_buffer.reserve(capacity);
}

void OutputBuffer::flush() {
    if (!m_buffer.empty()) m_guard.write(m_file, m_buffer, true);
    m_buffer.clear();
    m_start = m_file.GetCur().nCur();
}

void OutputBuffer::truncate(uint64_t length) {
    flush();
    m_file.Truncate(length);
    m_start = m_file.GetCur().nCur();
}

// A text that does not fit fills the buffer, which goes out, as often as it takes; the rest stays.
void OutputBuffer::writeLong(std::string_view text) {
    while (m_buffer.size() + text.size() > m_capacity) {
        const size_t take = m_capacity - m_buffer.size();
        m_buffer.append(text.substr(0, take));
        text.remove_prefix(take);
        flush();
    }
    m_buffer.append(text);
}
