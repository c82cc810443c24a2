/*
 * Reads a book's first bytes before the scan. kindOfBook counts NULs, control bytes and blanks to
 * call the head text, empty or binary. encodingToRead counts well-formed and broken UTF-8
 * sequences in the same head to check the declared encoding, and for broken UTF-8 it weighs the
 * high bytes to choose between two Cyrillic single-byte encodings.
 */
#include "epub/BookBytes.h"

#include "epub/EpubText.h"

#include <cctype>
#include <cstdint>

namespace {

bool isUtf8Name(const std::string& encoding) {
    const std::string name = plainEncodingName(encoding);
    return name.empty() || name == "UTF8";
}

bool isUnicodeName(const std::string& encoding) {
    const std::string name = plainEncodingName(encoding);
    return name.rfind("UTF", 0) == 0 || name.rfind("UCS", 0) == 0;
}

struct Utf8Count {
    size_t good = 0; // well-formed multi-byte characters
    size_t bad = 0;  // bytes that begin none
};

// A character cut at the end of head is neither.
Utf8Count countUtf8(std::string_view head) {
    Utf8Count count;
    for (size_t i = 0; i < head.size();) {
        const size_t length = utf8CharacterAt(head, i);
        if (length == kUtf8Cut) break;
        if (length > 1) ++count.good;
        if (length == 0) ++count.bad;
        // A broken byte is skipped alone, so the next byte is checked as a possible lead byte.
        i += length == 0 ? 1 : length;
    }
    return count;
}

} // namespace

BookBytes kindOfBook(std::string_view head, bool whole) {
    size_t controls = 0;
    bool blank = true;
    for (const char ch : head) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0) return BookBytes::Binary;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++controls;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') blank = false;
    }
    // Binary needs both more than 16 controls and more than one in twenty bytes. In a 1000-byte
    // head, 17 controls stay text (340 is not above 1000), and 51 make it binary (1020).
    if (controls > 16 && controls * 20 > head.size()) return BookBytes::Binary;
    return blank && whole ? BookBytes::Empty : BookBytes::Text;
}

std::string encodingToRead(const std::string& declared, std::string_view head) {
    const Utf8Count utf8 = countUtf8(head);
    if (!isUtf8Name(declared)) {
        // A single-byte declaration gives way to UTF-8 only with no broken byte and at least two
        // multi-byte characters.
        if (!isUnicodeName(declared) && utf8.bad == 0 && utf8.good >= 2) return "UTF-8";
        return declared;
    }
    // For example, 3 bad bytes and 1 good character keep the declaration (3 < 4), and 4 bad bytes
    // with 1 good go on to the Cyrillic test.
    if (utf8.bad < 2 || utf8.bad < 4 * utf8.good) return declared;
    // Cyrillic letters lie at C0-FF in both; lower case, most of a text, at E0-FF in windows-1251 and at
    // C0-DF in KOI8-R.
    size_t high = 0, letters = 0, upperHalf = 0;
    for (const char ch : head) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) continue;
        ++high;
        if (c >= 0xC0) ++letters;
        if (c >= 0xE0) ++upperHalf;
    }
    // At least eight in ten high bytes must be at C0 or above, else the declaration stays.
    if (letters * 10 < high * 8) return declared;
    return upperHalf * 2 >= letters ? "windows-1251" : "KOI8-R";
}
