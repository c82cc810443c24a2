#pragma once
// The text rules of the EPUB writer: the book's bytes as UTF-8 (glibc iconv from the declared encoding),
// its character references as characters, everything XML needs escaped, valid and unique ids, links
// that a package may hold, and the language as a BCP 47 tag.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

// What begins at text[at] (at < text.size()): the length of a whole, well-formed UTF-8 character (RFC
// 3629: no overlong forms, no surrogates, nothing past U+10FFFF; 1 for ASCII), kUtf8Cut when a lead byte
// begins one that the text ends inside, 0 when no character begins there.
constexpr size_t kUtf8Cut = SIZE_MAX;
inline size_t utf8CharacterAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return kUtf8Cut;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
    return length;
}

// Converts the book's text from its declared encoding to UTF-8. Bytes that do not convert become
// U+FFFD; control characters that XML does not allow are dropped. A text may come in pieces: a
// character cut at a piece's end waits for the next piece (final: no piece follows).
class TextConverter {
public:
    // An encoding iconv does not know is read as UTF-8 (known() then says false).
    explicit TextConverter(const std::string& encoding);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    bool known() const { return m_known; }
    void convert(std::string_view in, std::string& out, bool final = true);
    // Whether well-formed UTF-8 is copied as it is, with no character of an earlier piece waiting.
    bool copiesUtf8() const { return m_utf8 && m_carry.empty(); }

private:
    void convertByIconv(std::string_view in, std::string& out, bool final);

    void* m_iconv;
    bool m_known = true;
    bool m_utf8 = false; // UTF-8 in: well-formed text is copied, not converted
    std::string m_carry; // the start of a character cut at a piece's end
};

// Decodes the character references of UTF-8 text (the XML ones, numeric ones and the named ones of HTML,
// which XHTML does not define) and appends it escaped for XML (& < > always, " too when forAttribute). A
// reference cut at a piece's end waits for the next piece; an unknown name stays as text. References to
// characters XML does not allow become U+FFFD.
class ReferenceDecoder {
public:
    void feed(std::string_view utf8, std::string& out, bool final = true, bool forAttribute = false);
    // No reference of an earlier piece waits.
    bool idle() const { return m_carry.empty(); }

private:
    std::string m_carry;
};

// Whether text is whole, well-formed UTF-8 with no control character (but tab, line feed and carriage
// return), no U+FFFE or U+FFFF and no & < >: converted from UTF-8 and escaped, it is the same bytes.
// False when that is not known (without AVX2).
bool isPlainXmlText(std::string_view text);

// An encoding's name in capitals without '-' and '_', to compare names: "utf-8" and "UTF_8" are "UTF8".
std::string plainEncodingName(const std::string& encoding);

// text escaped for XML: & < > and, when forAttribute, ".
void appendEscaped(std::string& out, std::string_view text, bool forAttribute = false);
// The decoded text of a value from the book (already UTF-8), without escapes: for metadata and titles.
std::string decodedText(std::string_view utf8);
// Runs of blanks as one space, none at the ends.
std::string collapsedBlanks(std::string_view text);

// Ids of one package document set: every id is an XML name (letters, digits, '-', '_', '.', not starting
// with a digit, '-' or '.') and none is given twice. Claims in the same order give the same ids.
class IdRegistry {
public:
    std::string claim(std::string_view wanted);
    void clear() { m_used.clear(); }

private:
    std::unordered_set<std::string> m_used;
};

// An external link as an href: only an address with a scheme that fetches (http, https, ftp, mailto and
// the like, as isSafeLink allows), with what an address may not hold percent-encoded. Empty: not a link
// the book may keep (code, a relative file, a blank).
std::string externalHref(std::string_view link);

// The book's language as a BCP 47 tag ("ru", "en-GB" from "en_gb"); empty when it is none.
std::string languageTag(std::string_view lang);

// A UUID (version 8, RFC 9562) made from bytes: the same bytes give the same UUID.
class UuidHash {
public:
    void add(const char* data, size_t size);
    std::string uuid() const;

private:
    unsigned __int128 m_a = (static_cast<unsigned __int128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
    uint64_t m_b = 0xcbf29ce484222325ULL;
};

// A date as W3C-DTF ("2007", "2007-05", "2007-05-30"); empty when the text is none of these.
std::string w3cDate(std::string_view text);
