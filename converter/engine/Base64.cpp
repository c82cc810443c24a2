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
    if (m_bytes.capacity() == 0) m_bytes.reserve(std::min(kChunk, text.size() / 4 * 3 + 6));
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
        // A group: up to 8 alphabet characters, 48 bits, 6 bytes.
        while (count < 8 && p < n) {
            const uint8_t digit = kDigits[static_cast<unsigned char>(text[p++])];
            if (digit == kNoDigit) continue;
            bits = (bits << 6) | digit;
            ++count;
        }
        if (count < 8) break; // the group goes on in the next piece
        for (int shift = 40; shift >= 0; shift -= 8) m_bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
        m_inGroup = false;
        if (m_bytes.size() >= kChunk) {
            if (!m_file.Write(m_bytes, true)) {
                m_failed = true;
                return false;
            }
            m_bytes.clear();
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
            m_bytes.push_back(static_cast<char>((m_bits >> (totalBits - taken)) & 0xFF));
        m_inGroup = false;
    }
    if (!m_file.Write(m_bytes, true)) m_failed = true;
    m_bytes.clear();
    return !m_failed;
}

bool DECODEBASE64(std::string_view text, TextFile& file, RunHost& host) {
    Base64Decoder decoder(file, host, ProgressScale(text.size()));
    return decoder.feed(text) && decoder.finish();
}
