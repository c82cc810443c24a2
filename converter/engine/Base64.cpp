#include "engine/Base64.h"

#include "engine/RunHost.h"
#include "textfile/TextFile.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr uint8_t kNoDigit = 0xFF;

constexpr std::array<uint8_t, 256> makeDigitTable() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) entry = kNoDigit;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr std::array<uint8_t, 256> kDigits = makeDigitTable();
constexpr size_t kChunk = 64 * 1024;

} // namespace

bool Base64Decoder::feed(std::string_view text) {
    if (m_failed) return false;
    // The bytes go to the file in chunks: one Write per byte cost more than the decoding itself.
    if (!m_bytes) m_bytes.reset(new char[kChunk + 6]); // written before it is read: no zeroing
    const size_t n = text.size();
    size_t p = 0;
    uint64_t bits = m_bits;
    int count = m_count;
    while (p < n) {
        if (!m_inGroup) {
            m_host.processPendingEvents();
            m_host.setProgressPosition(RunHost::Progress::Stage, m_progress(m_position + p + 1));
            m_inGroup = true;
            bits = 0;
            count = 0;
        }
        // A group: up to 8 alphabet characters, 48 bits, 6 bytes. Nearly always they are the next 8
        // characters, taken at once; otherwise one by one, skipping the others.
        if (count == 0 && n - p >= 8) {
            uint8_t digits[8];
            uint8_t any = 0;
            for (int i = 0; i < 8; ++i) any |= digits[i] = kDigits[static_cast<unsigned char>(text[p + i])];
            if ((any & 0xC0) == 0) { // no character outside the alphabet among them
                for (int i = 0; i < 8; ++i) bits = (bits << 6) | digits[i];
                count = 8;
                p += 8;
            }
        }
        while (count < 8 && p < n) {
            const uint8_t digit = kDigits[static_cast<unsigned char>(text[p++])];
            if (digit == kNoDigit) continue;
            bits = (bits << 6) | digit;
            ++count;
        }
        if (count < 8) break; // the group goes on in the next piece
        char* out = m_bytes.get() + m_size;
        for (int i = 0; i < 6; ++i) out[i] = static_cast<char>((bits >> (40 - 8 * i)) & 0xFF);
        m_size += 6;
        m_inGroup = false;
        if (m_size >= kChunk) {
            if (!m_file.Write(m_bytes.get(), m_size, true)) {
                m_failed = true;
                return false;
            }
            m_size = 0;
        }
    }
    m_bits = bits;
    m_count = count;
    m_position += n;
    return true;
}

bool Base64Decoder::finish() {
    if (m_failed) return false;
    if (m_inGroup) {
        // The last group: the digits left over from its bytes produce nothing.
        const int totalBits = m_count * 6;
        for (int taken = 8; taken <= totalBits; taken += 8)
            m_bytes[m_size++] = static_cast<char>((m_bits >> (totalBits - taken)) & 0xFF);
        m_inGroup = false;
    }
    if (m_size > 0 && !m_file.Write(m_bytes.get(), m_size, true)) m_failed = true;
    m_size = 0;
    return !m_failed;
}

bool DECODEBASE64(std::string_view text, TextFile& file, RunHost& host) {
    Base64Decoder decoder(file, host, ProgressScale(text.size()));
    return decoder.feed(text) && decoder.finish();
}
