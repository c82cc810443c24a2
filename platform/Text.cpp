/*
 * Tells valid UTF-8 from other bytes and shows the others as Windows-1251, converting through
 * iconv. isUtf8 checks two-byte sequences inline and leaves the rest to utf8SequenceLength.
 * joinForDisplay converts only when its parts mix UTF-8 with other non-ASCII bytes.
 */
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <iconv.h>

namespace platform {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does not start one.
size_t utf8SequenceLength(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    size_t length;
    char32_t min;
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid, and its bytes are never read past
    // the end.
    if (i + length > s.size()) return 0;
    // 0x7F >> length keeps the lead byte's payload bits: for length 3, 0x7F >> 3 = 0x0F, the four
    // x bits of 1110xxxx.
    char32_t cp = b0 & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values beyond U+10FFFF and
    // surrogate halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// Converts with iconv; returns false when iconv cannot open or convert.
bool iconvConvert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Output is sized at four bytes per input byte plus four; a conversion needing more stops with
    // iconv's E2BIG and returns false.
    out.assign(in.size() * 4 + 4, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Trimmed to what was written even when iconv failed, so out may hold a partial result.
    out.resize(out.size() - outLeft);
    return rc != static_cast<size_t>(-1);
}

// The upper half of Windows-1251 as UTF-8, built once through iconv; 0x98 has no character (U+FFFD).
const std::array<std::string, 128>& cp1251Table() {
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> t;
        for (int i = 0; i < 128; ++i) {
            if (!iconvConvert("UTF-8", "CP1251", std::string(1, static_cast<char>(0x80 + i)), t[i]) || t[i].empty())
                t[i] = "\xEF\xBF\xBD";
        }
        return t;
    }();
    return table;
}

} // namespace

bool isUtf8(const std::string& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // Two-byte sequences (Cyrillic) are checked here; the rest by the general rule.
        size_t length;
        // A lead byte from C2 to DF already excludes the overlong C0 and C1, so one continuation
        // byte suffices. A truncated or other sequence falls to utf8SequenceLength.
        if (s[i] >= 0xC2 && s[i] <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80)
            length = 2;
        else
            length = utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string displayUtf8(const std::string& bytes) {
    // One invalid byte makes the whole string count as Windows-1251, so bytes that were valid
    // UTF-8 are mapped byte by byte as well.
    if (isUtf8(bytes)) return bytes;
    const auto& table = cp1251Table();
    std::string result;
    result.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            result += c;
        else
            result += table[byte - 0x80];
    }
    return result;
}

namespace {

enum class Kind { Ascii, Utf8, Other };

Kind kindOf(const std::string& text) {
    // Pure ASCII counts as neither side, so ASCII parts next to Windows-1251 parts are not mixed.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return Kind::Ascii;
    return isUtf8(text) ? Kind::Utf8 : Kind::Other;
}

} // namespace

bool mixedCodePages(std::initializer_list<std::string> parts) {
    bool anyUtf8 = false, anyOther = false;
    for (const std::string& part : parts) {
        const Kind kind = kindOf(part);
        anyUtf8 |= kind == Kind::Utf8;
        anyOther |= kind == Kind::Other;
    }
    return anyUtf8 && anyOther;
}

std::string joinForDisplay(std::initializer_list<std::string> parts) {
    const bool mixed = mixedCodePages(parts);
    std::string result;
    // Without a mix, parts are joined unchanged, even when none of them is UTF-8.
    for (const std::string& part : parts) result += mixed ? displayUtf8(part) : part;
    return result;
}

void dropByteOrderMark(std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

std::string oemToAnsi(const std::string& oemBytes) {
    std::string out;
    // On failure the input comes back unconverted, and any partial output is dropped.
    if (!iconvConvert("UTF-8", "CP866", oemBytes, out)) return oemBytes;
    return out;
}

} // namespace platform
