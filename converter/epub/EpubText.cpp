#include "epub/EpubText.h"

#include "engine/AttributeValue.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool allowedInXml(uint32_t c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Eight bytes at a time: whether any byte of word is c, or is below n (n at most 128).
constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;
bool hasByte(uint64_t word, unsigned char c) {
    const uint64_t x = word ^ (kOnes * c);
    return ((x - kOnes) & ~x & kHighBits) != 0;
}
bool hasByteBelow(uint64_t word, unsigned char n) { return ((word - kOnes * n) & ~word & kHighBits) != 0; }
uint64_t wordAt(const char* data) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// Drops the control characters that XML does not allow (UTF-8 keeps them as single bytes).
void appendAllowed(std::string& out, const char* data, size_t size) {
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        while (i + 8 <= size && !hasByteBelow(wordAt(data + i), 0x20) && !hasByte(wordAt(data + i), 0xEF)) i += 8;
        if (i >= size) break;
        const unsigned char c = static_cast<unsigned char>(data[i]);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        // U+FFFE and U+FFFF are no XML characters either.
        const bool nonCharacter = c == 0xEF && i + 2 < size && static_cast<unsigned char>(data[i + 1]) == 0xBF &&
                                  (static_cast<unsigned char>(data[i + 2]) & 0xFE) == 0xBE;
        if (!control && !nonCharacter) continue;
        out.append(data + start, i - start);
        if (nonCharacter) {
            out += kReplacement;
            i += 2;
        }
        start = i + 1;
    }
    out.append(data + start, size - start);
}

// iconv's UTF-8 out, with what it lets through from ill-formed UTF-8 in (F4 90.. to F7 ..: past U+10FFFF,
// no character) as U+FFFD each. iconv writes whole characters only.
void appendConverted(std::string& out, const char* data, size_t size) {
    bool beyond = false;
    for (size_t i = 0; i < size; ++i) beyond |= static_cast<unsigned char>(data[i]) >= 0xF4;
    if (!beyond) return appendAllowed(out, data, size);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0xF4 || (c == 0xF4 && i + 1 < size && static_cast<unsigned char>(data[i + 1]) < 0x90)) continue;
        appendAllowed(out, data + start, i - start);
        out += kReplacement;
        while (i + 1 < size && (static_cast<unsigned char>(data[i + 1]) & 0xC0) == 0x80) ++i;
        start = i + 1;
    }
    appendAllowed(out, data + start, size - start);
}

// The length of the longest start of text that is whole, well-formed UTF-8 (RFC 3629), a byte at a time.
size_t wellFormedUtf8Bytewise(std::string_view text) {
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size && (wordAt(text.data() + i) & kHighBits) == 0) { // ASCII, eight bytes at a time
            i += 8;
            continue;
        }
        const size_t length = utf8CharacterAt(text, i);
        if (length == 0 || length == kUtf8Cut) return i;
        i += length;
    }
    return size;
}

#if defined(__x86_64__)
#define PAPYRANT_AVX2 __attribute__((target("avx2")))

PAPYRANT_AVX2 inline __m256i equal(__m256i block, char c) { return _mm256_cmpeq_epi8(block, _mm256_set1_epi8(c)); }

// A table of 16 bytes in both 16-byte lanes, for _mm256_shuffle_epi8.
PAPYRANT_AVX2 inline __m256i lanes(const char (&bytes)[16]) {
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return _mm256_broadcastsi128_si256(lane);
}

// The UTF-8 check, 32 bytes at a time: every byte is classed together with the byte before it by three
// table lookups (its high nibble, the earlier byte's high and low nibbles); the classes of a well-formed
// pair have no bit in common, except that the third and fourth bytes of a long character, which the
// lead two or three bytes before requires, have the "two continuations" bit.
class Utf8Check {
public:
    PAPYRANT_AVX2 Utf8Check() {
        static constexpr char kTooShort = 1, kTooLong = 2, kOverlong3 = 4, kTooLarge = 8, kSurrogate = 16,
                              kOverlong2 = 32, kTooLarge1000 = 64, kOverlong4 = 64;
        static constexpr char kTwo = static_cast<char>(128); // two continuations
        static constexpr char kCarry = kTooShort | kTooLong | kTwo;
        static constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
        // The earlier byte's high nibble: ASCII, a continuation, a lead of two, three or four bytes.
        static constexpr char firstHigh[16] = {kTooLong,
                                               kTooLong,
                                               kTooLong,
                                               kTooLong,
                                               kTooLong,
                                               kTooLong,
                                               kTooLong,
                                               kTooLong,
                                               kTwo,
                                               kTwo,
                                               kTwo,
                                               kTwo,
                                               kTooShort | kOverlong2,
                                               kTooShort,
                                               kTooShort | kOverlong3 | kSurrogate,
                                               kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
        // The earlier byte's low nibble: which leads are overlong, too large or surrogates.
        static constexpr char firstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                              kCarry | kOverlong2,
                                              kCarry,
                                              kCarry,
                                              kCarry | kTooLarge,
                                              kLarge,
                                              kLarge,
                                              kLarge,
                                              kLarge,
                                              kLarge,
                                              kLarge,
                                              kLarge,
                                              kLarge,
                                              kLarge | kSurrogate,
                                              kLarge,
                                              kLarge};
        // This byte's high nibble: ASCII, the ranges of continuations, a lead.
        static constexpr char secondHigh[16] = {kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooLong | kOverlong2 | kTwo | kOverlong3 | kTooLarge1000 | kOverlong4,
                                                kTooLong | kOverlong2 | kTwo | kOverlong3 | kTooLarge,
                                                kTooLong | kOverlong2 | kTwo | kSurrogate | kTooLarge,
                                                kTooLong | kOverlong2 | kTwo | kSurrogate | kTooLarge,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort,
                                                kTooShort};
        m_firstHigh = lanes(firstHigh);
        m_firstLow = lanes(firstLow);
        m_secondHigh = lanes(secondHigh);
        m_previous = m_error = m_unusual = _mm256_setzero_si256();
    }

    // markup: & < > are unusual too.
    template <bool markup = false> PAPYRANT_AVX2 void add(__m256i input) {
        // What appendAllowed would drop or replace: control characters but tab, line feed and carriage
        // return, and the lead 0xEF of U+FFFE and U+FFFF.
        const __m256i control =
            _mm256_cmpeq_epi8(_mm256_min_epu8(input, _mm256_set1_epi8(0x1F)), input); // 0x1F and below
        const __m256i blank =
            _mm256_or_si256(_mm256_or_si256(equal(input, '\t'), equal(input, '\n')), equal(input, '\r'));
        m_unusual = _mm256_or_si256(
            m_unusual, _mm256_or_si256(_mm256_andnot_si256(blank, control), equal(input, static_cast<char>(0xEF))));
        if constexpr (markup)
            m_unusual = _mm256_or_si256(
                m_unusual, _mm256_or_si256(_mm256_or_si256(equal(input, '&'), equal(input, '<')), equal(input, '>')));
        // ASCII after a finished character needs no lookup.
        if (_mm256_movemask_epi8(input) == 0 && _mm256_movemask_epi8(m_previous) == 0) {
            m_previous = input;
            return;
        }
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        // The bytes one, two and three places before each byte, across the two lanes.
        const __m256i joined = _mm256_permute2x128_si256(m_previous, input, 0x21);
        const __m256i before1 = _mm256_alignr_epi8(input, joined, 15);
        const __m256i before2 = _mm256_alignr_epi8(input, joined, 14);
        const __m256i before3 = _mm256_alignr_epi8(input, joined, 13);
        const __m256i classes = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(m_firstHigh, _mm256_and_si256(_mm256_srli_epi16(before1, 4), nibble)),
                             _mm256_shuffle_epi8(m_firstLow, _mm256_and_si256(before1, nibble))),
            _mm256_shuffle_epi8(m_secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
        // 0x80 where a lead of three or four bytes stands two or three bytes before.
        const __m256i required = _mm256_and_si256(
            _mm256_or_si256(_mm256_subs_epu8(before2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                            _mm256_subs_epu8(before3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)))),
            _mm256_set1_epi8(static_cast<char>(0x80)));
        m_error = _mm256_or_si256(m_error, _mm256_xor_si256(classes, required));
        m_previous = input;
    }

    // Whether everything added was well formed (the caller adds a character that ends the text).
    PAPYRANT_AVX2 bool wellFormed() const { return _mm256_testz_si256(m_error, m_error) != 0; }
    // Whether a byte added was one that appendAllowed drops or replaces.
    PAPYRANT_AVX2 bool unusual() const { return _mm256_testz_si256(m_unusual, m_unusual) == 0; }

private:
    __m256i m_firstHigh, m_firstLow, m_secondHigh, m_previous, m_error, m_unusual;
};

// Whether text is whole, well-formed UTF-8; plain: nor has it a byte that appendAllowed looks at (nor,
// with markup, & < >).
template <bool markup = false> PAPYRANT_AVX2 bool wellFormedUtf8Avx2(const char* data, size_t size, bool& plain) {
    Utf8Check check;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) check.add<markup>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)));
    // The last bytes with spaces after them (no continuation): a character cut at the end shows.
    alignas(32) char last[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(last), _mm256_set1_epi8(' '));
    std::memcpy(last, data + i, size - i);
    check.add<markup>(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
    const bool wellFormed = check.wellFormed();
    plain = wellFormed && !check.unusual();
    return wellFormed;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// The length of the longest start of text that is whole, well-formed UTF-8 (RFC 3629); plain: that start
// has no byte that appendAllowed drops or replaces (false: not known).
size_t wellFormedUtf8(std::string_view text, bool& plain) {
    plain = false;
#if defined(__x86_64__)
    if (haveAvx2()) {
        // A character cut at the end (a piece of a long text) is left out of the check; the rest either
        // is well formed or is looked at a byte at a time.
        size_t whole = text.size();
        for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) whole = text.size() - back;
            break;
        }
        if (wellFormedUtf8Avx2(text.data(), whole, plain)) return whole;
    }
#endif
    return wellFormedUtf8Bytewise(text);
}

} // namespace

std::string plainEncodingName(const std::string& encoding) {
    std::string name;
    for (const char c : encoding)
        if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool isPlainXmlText(std::string_view text) {
#if defined(__x86_64__)
    bool plain = false;
    return haveAvx2() && wellFormedUtf8Avx2<true>(text.data(), text.size(), plain) && plain;
#else
    (void)text;
    return false;
#endif
}

namespace {

bool isUtf8Name(const std::string& encoding) { return plainEncodingName(encoding) == "UTF8"; }

// The HTML names XHTML does not define, by character: Latin-1 from U+00A0 in order, then the others.
constexpr const char* kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct NamedCharacter {
    const char* name;
    uint32_t code;
};
constexpr NamedCharacter kOtherNames[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ensp", 0x2002},   {"emsp", 0x2003},
    {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},
    {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"oline", 0x203E},  {"frasl", 0x2044},  {"euro", 0x20AC},
    {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},
    {"harr", 0x2194},   {"minus", 0x2212},  {"infin", 0x221E},  {"ne", 0x2260},     {"le", 0x2264},
    {"ge", 0x2265},     {"Alpha", 0x391},   {"Beta", 0x392},    {"Gamma", 0x393},   {"Delta", 0x394},
    {"Omega", 0x3A9},   {"alpha", 0x3B1},   {"beta", 0x3B2},    {"gamma", 0x3B3},   {"delta", 0x3B4},
    {"epsilon", 0x3B5}, {"lambda", 0x3BB},  {"mu", 0x3BC},      {"pi", 0x3C0},      {"sigma", 0x3C3},
    {"omega", 0x3C9},   {"numero", 0x2116}, {"sum", 0x2211},    {"asymp", 0x2248},  {"equiv", 0x2261},
};

// The character of a reference's inside ("amp", "#160", "#xA0"); 0 when it names none.
uint32_t referencedCharacter(std::string_view name) {
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return 0;
        uint32_t value = 0;
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return 0;
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        }
        return allowedInXml(value) ? value : 0xFFFD;
    }
    // The XML names, by far the most common, come first in the second table.
    for (const NamedCharacter& named : kOtherNames)
        if (name == named.name) return named.code;
    for (size_t i = 0; i < std::size(kLatin1Names); ++i)
        if (name == kLatin1Names[i]) return static_cast<uint32_t>(0xA0 + i);
    return 0;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

constexpr size_t kLongestReference = 12; // "&#x0010FFFF;" and the longest names fit

} // namespace

TextConverter::TextConverter(const std::string& encoding) {
    std::string name = encoding.empty() ? std::string("UTF-8") : encoding;
    iconv_t handle = iconv_open("UTF-8", name.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        m_known = false;
        handle = iconv_open("UTF-8", "UTF-8");
    }
    m_utf8 = !m_known || isUtf8Name(name);
    m_iconv = handle;
}

TextConverter::~TextConverter() {
    if (m_iconv != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(m_iconv));
}

void TextConverter::convert(std::string_view in, std::string& out, bool final) {
    std::string joined;
    if (!m_carry.empty()) {
        joined = m_carry;
        joined.append(in);
        in = joined;
        m_carry.clear();
    }
    if (!m_utf8) {
        convertByIconv(in, out, final);
        return;
    }
    // UTF-8 that is well formed is copied as it is; iconv decides only about the rest, up to the next
    // ASCII byte (a character boundary whatever came before).
    while (!in.empty()) {
        bool plain;
        const size_t wellFormed = wellFormedUtf8(in, plain);
        if (plain)
            out.append(in.data(), wellFormed);
        else
            appendAllowed(out, in.data(), wellFormed);
        in.remove_prefix(wellFormed);
        if (in.empty()) break;
        size_t end = 1;
        while (end < in.size() && static_cast<unsigned char>(in[end]) >= 0x80) ++end;
        convertByIconv(in.substr(0, end), out, final || end < in.size());
        in.remove_prefix(end);
    }
}

void TextConverter::convertByIconv(std::string_view in, std::string& out, bool final) {
    char buffer[16 * 1024];
    char* input = const_cast<char*>(in.data());
    size_t inputLeft = in.size();
    while (inputLeft > 0) {
        char* output = buffer;
        size_t outputLeft = sizeof buffer;
        const size_t result = iconv(static_cast<iconv_t>(m_iconv), &input, &inputLeft, &output, &outputLeft);
        appendConverted(out, buffer, sizeof buffer - outputLeft);
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL && !final) { // a character cut at the end: it waits for the next piece
            m_carry.assign(input, inputLeft);
            break;
        }
        // A byte that does not convert (or an end in the middle of a character): U+FFFD, and on.
        out += kReplacement;
        ++input;
        --inputLeft;
        iconv(static_cast<iconv_t>(m_iconv), nullptr, nullptr, nullptr, nullptr);
    }
}

namespace {

// What stands for c in XML text (in an attribute when forAttribute); null: c stands for itself.
const char* escapeOf(char c, bool forAttribute) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return forAttribute ? "&quot;" : nullptr;
    case '\n':
    case '\r':
    case '\t':
        return forAttribute ? " " : nullptr;
    default:
        return nullptr;
    }
}

#if defined(__x86_64__)

// The bytes of text that escapeOf replaces, 32 at a time from at: returns where the blocks end.
PAPYRANT_AVX2 size_t appendEscapedAvx2(std::string& out, std::string_view text, bool forAttribute, size_t& start) {
    size_t i = 0;
    for (; i + 32 <= text.size(); i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i));
        __m256i special = _mm256_or_si256(_mm256_or_si256(equal(block, '&'), equal(block, '<')), equal(block, '>'));
        if (forAttribute)
            special = _mm256_or_si256(_mm256_or_si256(special, _mm256_or_si256(equal(block, '"'), equal(block, '\n'))),
                                      _mm256_or_si256(equal(block, '\r'), equal(block, '\t')));
        for (uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(special)); mask != 0; mask &= mask - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            out.append(text.data() + start, at - start);
            out += escapeOf(text[at], forAttribute);
            start = at + 1;
        }
    }
    return i;
}
#endif

} // namespace

void appendEscaped(std::string& out, std::string_view text, bool forAttribute) {
    size_t start = 0, i = 0;
#if defined(__x86_64__)
    if (haveAvx2()) i = appendEscapedAvx2(out, text, forAttribute, start);
#endif
    const auto plain = [forAttribute](uint64_t word) {
        return !hasByte(word, '&') && !hasByte(word, '<') && !hasByte(word, '>') &&
               !(forAttribute && (hasByte(word, '"') || hasByteBelow(word, 0x20)));
    };
    for (; i < text.size(); ++i) {
        while (i + 8 <= text.size() && plain(wordAt(text.data() + i))) i += 8;
        if (i >= text.size()) break;
        const char* replacement = escapeOf(text[i], forAttribute);
        if (!replacement) continue;
        out.append(text.substr(start, i - start));
        out += replacement;
        start = i + 1;
    }
    out.append(text.substr(start));
}

void ReferenceDecoder::feed(std::string_view utf8, std::string& out, bool final, bool forAttribute) {
    std::string joined;
    if (!m_carry.empty()) {
        joined = m_carry;
        joined.append(utf8);
        utf8 = joined;
        m_carry.clear();
    }
    size_t at = 0;
    while (at < utf8.size()) {
        const size_t amp = utf8.find('&', at);
        if (amp == std::string_view::npos) {
            appendEscaped(out, utf8.substr(at), forAttribute);
            break;
        }
        appendEscaped(out, utf8.substr(at, amp - at), forAttribute);
        size_t end = amp + 1;
        while (end < utf8.size() && end - amp <= kLongestReference && isNameCharacter(utf8[end])) ++end;
        if (end == utf8.size() && !final && end - amp <= kLongestReference) { // perhaps cut: wait for the rest
            m_carry.assign(utf8.substr(amp));
            return;
        }
        if (end < utf8.size() && utf8[end] == ';') {
            const uint32_t c = referencedCharacter(utf8.substr(amp + 1, end - amp - 1));
            if (c != 0) {
                std::string character;
                appendUtf8(character, c);
                appendEscaped(out, character, forAttribute);
                at = end + 1;
                continue;
            }
        }
        out += "&amp;"; // no reference: the "&" is text
        at = amp + 1;
    }
}

std::string decodedText(std::string_view utf8) {
    std::string escaped;
    ReferenceDecoder().feed(utf8, escaped);
    // Undo the escaping of the three characters: the caller escapes where the text goes.
    std::string text;
    text.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '&') {
            for (auto [entity, c] : {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'}, std::pair{"&gt;", '>'}}) {
                const size_t length = std::strlen(entity);
                if (escaped.compare(i, length, entity) == 0) {
                    text += c;
                    i += length - 1;
                    break;
                }
            }
            continue;
        }
        text += escaped[i];
    }
    return text;
}

std::string collapsedBlanks(std::string_view text) {
    std::string result;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !result.empty();
            continue;
        }
        if (blank) result += ' ';
        blank = false;
        result += c;
    }
    return result;
}

std::string IdRegistry::claim(std::string_view wanted) {
    std::string id;
    for (char c : wanted) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        id += plain ? c : '_';
    }
    if (id.empty() || !((id[0] >= 'a' && id[0] <= 'z') || (id[0] >= 'A' && id[0] <= 'Z') || id[0] == '_'))
        id.insert(0, "id_");
    if (m_used.insert(id).second) return id;
    for (size_t n = 2;; ++n) {
        std::string numbered = id + "_" + std::to_string(n);
        if (m_used.insert(numbered).second) return numbered;
    }
}

std::string externalHref(std::string_view link) {
    const size_t begin = link.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    link = link.substr(begin, link.find_last_not_of(" \t\r\n") - begin + 1);
    const size_t colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const char c = link[i];
        const bool schemeCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                     (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!schemeCharacter) return {};
    }
    if (!isSafeLink(link)) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string href;
    for (size_t i = 0; i < link.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(link[i]);
        const bool keep = c > 0x20 && c < 0x7F && !std::strchr("\"<>\\^`{|}", c) &&
                          (c != '%' || (i + 2 < link.size() && std::isxdigit(static_cast<unsigned char>(link[i + 1])) &&
                                        std::isxdigit(static_cast<unsigned char>(link[i + 2]))));
        if (keep) {
            href += static_cast<char>(c);
        } else {
            href += '%';
            href += kHex[c >> 4];
            href += kHex[c & 0xF];
        }
    }
    return href;
}

std::string languageTag(std::string_view lang) {
    std::string tag;
    size_t partLength = 0;
    size_t parts = 0;
    for (char c : collapsedBlanks(lang)) {
        if (c == '-' || c == '_') {
            if (partLength == 0) return {};
            tag += '-';
            partLength = 0;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || (digit && parts > 0))) return {};
        if (partLength == 0) ++parts;
        if (++partLength > 8) return {};
        // The language in lower case, a region of two letters in upper case, as BCP 47 writes them.
        tag += static_cast<char>(parts == 1 ? std::tolower(static_cast<unsigned char>(c)) : c);
    }
    if (tag.empty() || partLength == 0) return {};
    const size_t first = tag.find('-');
    const size_t primary = first == std::string::npos ? tag.size() : first;
    if (primary < 2 || primary > 3) return {};
    // A region: two letters after the language.
    if (first != std::string::npos) {
        const size_t next = tag.find('-', first + 1);
        const size_t length = (next == std::string::npos ? tag.size() : next) - first - 1;
        if (length == 2)
            for (size_t i = first + 1; i < first + 3; ++i)
                tag[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[i])));
    }
    return tag;
}

void UuidHash::add(const char* data, size_t size) {
    const unsigned __int128 prime =
        (static_cast<unsigned __int128>(0x0000000001000000ULL) << 64) | 0x000000000000013BULL;
    for (size_t i = 0; i < size; ++i) {
        m_a = (m_a ^ static_cast<unsigned char>(data[i])) * prime;
        m_b = (m_b ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ULL;
    }
}

std::string UuidHash::uuid() const {
    unsigned char bytes[16];
    const unsigned __int128 mixed = m_a ^ (static_cast<unsigned __int128>(m_b) << 32);
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(mixed >> (8 * (15 - i)));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80); // version 8
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the RFC variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
    }
    return text;
}

std::string w3cDate(std::string_view text) {
    const std::string date = collapsedBlanks(text);
    const auto digits = [&](size_t from, size_t count) {
        if (date.size() < from + count) return false;
        for (size_t i = from; i < from + count; ++i)
            if (date[i] < '0' || date[i] > '9') return false;
        return true;
    };
    if (date.size() == 4 && digits(0, 4)) return date;
    if (date.size() == 7 && digits(0, 4) && date[4] == '-' && digits(5, 2)) {
        const int month = std::stoi(date.substr(5, 2));
        return month >= 1 && month <= 12 ? date : std::string();
    }
    if (date.size() == 10 && digits(0, 4) && date[4] == '-' && digits(5, 2) && date[7] == '-' && digits(8, 2)) {
        const int month = std::stoi(date.substr(5, 2));
        const int day = std::stoi(date.substr(8, 2));
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31) return date;
    }
    return {};
}
