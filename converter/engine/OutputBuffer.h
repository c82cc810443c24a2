#pragma once
// The translator's way into an output file: many short fragments gathered and written in large blocks,
// so a tag costs an append, not a trip through the file object and its file layer.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class TextFile;

// Blank as the file object's Write takes it: empty, or only spaces, tabs, CR and LF. Only a text that
// starts blank can be blank, which is all most texts need to be looked at for.
inline bool startsBlank(std::string_view text) {
    return text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n';
}
inline bool isBlankText(std::string_view text) {
    return startsBlank(text) && text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Shared by the run, the translator and the decoder: once a write into an output file has failed (the
// file object has shown the error), nothing more is written and the run stops at its next stop check.
struct WriteGuard {
    bool failed = false;
    void write(TextFile& file, const std::string& text, bool force = false);
};

class OutputBuffer {
public:
    // Gathers up to capacity bytes; a block of 64 KiB and more goes to the file layer without a copy.
    OutputBuffer(TextFile& file, WriteGuard& guard, size_t capacity = 128 * 1024);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // As the file object's Write: a blank text (empty, or only spaces, tabs, CR and LF) is skipped
    // unless force.
    void write(std::string_view text, bool force = false) {
        // An empty text, forced or not, adds nothing (and may carry no pointer, which memcpy must not get).
        if (text.empty() || (!force && isBlankText(text))) return;
        if (text.size() <= m_capacity - m_size) {
            std::memcpy(m_data.get() + m_size, text.data(), text.size());
            m_size += text.size();
        } else {
            writeLong(text);
        }
    }
    // Where the next byte goes in the file.
    uint64_t position() const { return m_start + m_size; }
    // Writes out what is gathered; the file's own position is current afterwards.
    void flush();
    // Cuts the file back to length (a position this buffer gave).
    void truncate(uint64_t length);

private:
    void writeLong(std::string_view text);

    TextFile& m_file;
    WriteGuard& m_guard;
    size_t m_capacity;
    uint64_t m_start; // the file position of the buffer's first byte
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
};
