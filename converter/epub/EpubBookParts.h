#pragma once
// What the parts of the EPUB tag handler share (EpubBook.cpp: the run of tags, text and chapters;
// EpubDescription.cpp: the description and the pictures; EpubElements.cpp: the body's elements): reading
// a tag's attributes, the element rules, small text helpers. Internal to converter/epub.

#include "engine/ScannedTag.h"
#include "epub/EpubBook.h"
#include "epub/EpubText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool blankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return isBlank(c); });
}

// The raw value of an attribute in a tag's text, quotes taken off; link: "href" under any prefix.
bool findRawAttribute(std::string_view tag, std::string_view wanted, bool link, std::string_view& value);

// The element rules inside a body.
enum class EpubElement : uint8_t {
    Body,
    Section,
    Title,
    P,
    Subtitle,
    Epigraph,
    Cite,
    Poem,
    Stanza,
    V,
    TextAuthor,
    Date,
    Annotation,
    EmptyLine,
    Table,
    Tr,
    Cell,
    Strong,
    Emphasis,
    Strikethrough,
    Sub,
    Sup,
    Code,
    Style,
    A,
    Image,
    Unknown
};

EpubElement elementOf(std::string_view name);
// Phrasing content: never begins a chapter.
bool isInline(EpubElement element);

// ' id="ID"', or nothing for an empty id.
inline std::string idAttribute(const std::string& id) {
    std::string text;
    if (!id.empty()) {
        text = " id=\"";
        appendEscaped(text, id, true);
        text += '"';
    }
    return text;
}

inline std::string_view parentName(const ScannedTag& tag, size_t up = 0) {
    // An opening tag's element is not on the stack yet; a closing tag's is its top.
    const size_t skip = (tag.kind == TagKind::Closing ? 1 : 0) + up;
    if (tag.stack.size() <= skip) return {};
    return (tag.stack.end() - 1 - skip)->name;
}

constexpr size_t kFieldLimit = 64 * 1024; // a description field longer than this is cut
constexpr size_t kTocTextLimit = 512;

// UTF-8 text appended up to limit bytes in all, in whole characters: a character cut at the limit would
// leave the text no UTF-8.
inline void appendLimited(std::string& to, std::string_view text, size_t limit) {
    if (to.size() >= limit) return;
    size_t take = std::min(text.size(), limit - to.size());
    if (take < text.size())
        while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
    to.append(text.substr(0, take));
}

// A picture's Base64 text as it comes: the first pass keeps only its first bytes, the second writes
// the bytes into the zip.
struct EpubBook::PictureState {
    std::string id;
    bool write = false;
    bool inBody = false; // left out: no picture of the package
    int nested = 0;      // binary elements open inside it
    std::string head;
    uint64_t bytes = 0;
    uint32_t bits = 0;
    int count = 0;
    std::string decoded;
};
