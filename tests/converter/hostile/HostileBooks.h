#pragma once
// Broken and hostile books, built at test time, shared by the in-process and the command-line tests.

#include <cstdint>
#include <random>
#include <string>

namespace hostile {

inline std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Deterministic bytes of every value (the same on every platform).
inline std::string randomBytes(size_t size, uint32_t seed) {
    std::mt19937 engine(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(engine() & 0xFF);
    return out;
}

// About size bytes of words from a small vocabulary in a deterministic order: text that packs as a
// book's text does (3 to 4 times), not like a bomb.
inline std::string words(size_t size, uint32_t seed) {
    static const char* const vocabulary[] = {"the",    "river", "of",   "time",    "runs",   "past",  "old",
                                             "stone",  "walls", "and",  "green",   "fields", "where", "children",
                                             "played", "long",  "ago,", "singing", "songs.", "Nobody"};
    std::mt19937 engine(seed);
    std::string out;
    out.reserve(size + 16);
    while (out.size() < size) {
        out += vocabulary[engine() % (sizeof vocabulary / sizeof vocabulary[0])];
        out += engine() % 16 == 0 ? "\r\n" : " ";
    }
    return out;
}

// The start of a JPEG file (SOI, APP0 "JFIF", a quantisation table), then compressed-looking bytes.
inline std::string jpegBytes() {
    const char header[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43\x00";
    return std::string(header, sizeof header - 1) + randomBytes(4096, 7) + "\xFF\xD9";
}

inline const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><description><title-info>"
                                 "<book-title>Hostile</book-title></title-info></description>\n<body><section>";
inline const std::string kTail = "</section></body></FictionBook>\n";

// A book whose body section holds the given markup.
inline std::string book(const std::string& sectionContent) { return kHead + sectionContent + kTail; }

inline std::string nestedSections(size_t depth) {
    return kHead + repeat("<section>", depth) + "<p>deep</p>" + repeat("</section>", depth) + kTail;
}

inline std::string manyAttributes(size_t count) {
    return book("<p" + repeat(" a=\"1\"", count) + " id=\"last\">text</p>");
}

// One tag of about size bytes: a paragraph with a huge attribute value.
inline std::string hugeTag(size_t size) { return book("<p title=\"" + std::string(size, 'x') + "\">after</p>"); }

// Base64 of `bytes`, in lines of 76 characters as books write it.
inline std::string base64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 8);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = static_cast<unsigned char>(bytes[i]);
        const uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

// A book with one <binary> of id `id` holding `bytes`.
inline std::string bookWithBinary(const std::string& id, const std::string& bytes) {
    return kHead + "<p>text</p>" + "</section></body>\n<binary id=\"" + id + "\" content-type=\"image/png\">" +
           base64(bytes) + "</binary>\n</FictionBook>\n";
}

// A book of hostile values (links, picture references, ids, table cells' attributes), each ending with the
// payload: where a value left its attribute, the page would run it.
inline const char* const kHostileValues =
    "<?xml version=\"1.0\" encoding=\"utf-8\"onload=\"top.ran=1\"?>\n"
    "<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info>"
    "<book-title>Hostile values</book-title></title-info></description>\n<body>"
    "<section id=\"s\fonclick=top.ran=1\"><title><p>One</p></title>"
    "<subtitle id=\"u\fonclick=top.ran=1\">Sub</subtitle>"
    "<p>Code: <a l:href=\"javascript:top.ran=1\">k1</a> <a l:href=\"JaVaScRiPt:top.ran=1\">k2</a> "
    "<a l:href=\"&#106;ava&#x73;cript&#58;top.ran=1\">k3</a> <a l:href=\"&#32;java&Tab;script&colon;top.ran=1\">k4</a> "
    "<a l:href='vbscript:top.ran=1'>k5</a> <a xlink:href=\"DATA:text/html;base64,PHNjcmlwdD4=\">k6</a></p>"
    "<p>Quotes: <a l:href=\"y\fonclick=top.ran=1\">q1</a> <a l:href='#p\"onclick=top.ran=1'>q2</a> "
    "<a l:href=\"#q\"onclick=\"top.ran=1\">q3</a> <a l:href=\"#r'onclick='top.ran=1\">q4</a> "
    "<a l:href=\"#s`onclick=top.ran=1\">q5</a></p>"
    "<p>Kept: <a l:href=\"http://example.com/?a=1&amp;b=2\">h1</a> <a l:href=\"mailto:someone@example.com\">h2</a> "
    "<a l:href=\"#note1\">h3</a> <a l:href=\"HTTPS://EXAMPLE.COM/\">h4</a> <a l:href=\"chapter2.htm\">h5</a> "
    "<a l:href=\"ftp://example.com/f\">h6</a></p>"
    "<image l:href='#p\"onerror=top.ran=1'/><image l:href=\"#x\fonerror=top.ran=1\"/>"
    "<image l:href=\"#i\" id=\"n\fonerror=top.ran=1\"/><image l:href=\"#javascript:top.ran=1\"/>"
    "<p id='p2\"onmouseover=top.ran=1'>Anchor</p>"
    "<table><tr><td colspan=\"2\"onclick=\"top.ran=1\">c</td><td align='x\fonclick=top.ran=1'>d</td></tr></table>"
    "</section></body>\n<binary id=\"i\" content-type=\"image/png\">iVBORw0KGgo=</binary></FictionBook>\n";

} // namespace hostile
