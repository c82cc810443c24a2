#include "engine/AttributeValue.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool isAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(unsigned char c) { return isAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The length of the character reference at text[at] ('&'), ";" included; 0 when none starts there.
size_t referenceLength(std::string_view text, size_t at) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] | 0x20) == 'x';
        if (hex) ++i;
        const size_t digits = i;
        while (i < text.size() && (hex ? isHexDigit(text[i]) : isAsciiDigit(text[i]))) ++i;
        if (i == digits) return 0;
    } else {
        if (i >= text.size() || !isAsciiLetter(text[i])) return 0;
        while (i < text.size() && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]))) ++i;
    }
    return i < text.size() && text[i] == ';' ? i + 1 - at : 0;
}

// Whether the inside of a value quoted with quote needs no escape to stay one value.
bool holdsTogetherIn(std::string_view inside, char quote) {
    for (size_t i = 0; i < inside.size(); ++i) {
        const unsigned char c = inside[i];
        if (c == static_cast<unsigned char>(quote) || c == '"' || c == '<' || c == '>' || isControl(c)) return false;
        if (c == '&' && referenceLength(inside, i) == 0) return false;
    }
    return true;
}

// The value as a browser reads it for its scheme: character references decoded, every blank and control
// character left out (a browser drops some of them anywhere, the rest at the ends; dropping all of them
// refuses more, never less), the ASCII letters in lower case. Only the start matters: it stops after
// the first character that cannot belong to a scheme.
std::string schemeView(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size();) {
        uint32_t c = static_cast<unsigned char>(value[i]);
        size_t next = i + 1;
        if (c == '&') {
            // Numeric references decode with or without ';'; of the named ones only these give a blank or
            // a character of a scheme (others decode to characters that end it).
            size_t j = i + 1;
            if (j < value.size() && value[j] == '#') {
                ++j;
                const bool hex = j < value.size() && (value[j] | 0x20) == 'x';
                if (hex) ++j;
                const size_t digits = j;
                uint32_t code = 0;
                while (j < value.size() && (hex ? isHexDigit(value[j]) : isAsciiDigit(value[j]))) {
                    const unsigned char d = value[j];
                    const uint32_t digit = isAsciiDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10;
                    code = std::min<uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
                    ++j;
                }
                if (j > digits) {
                    if (j < value.size() && value[j] == ';') ++j;
                    c = code;
                    next = j;
                }
            } else {
                static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{
                    {{"colon;", ':'}, {"Tab;", '\t'}, {"NewLine;", '\n'}, {"period;", '.'}, {"plus;", '+'}}};
                for (const auto& [name, decoded] : kNamed) {
                    if (value.substr(i + 1, name.size()) == name) {
                        c = static_cast<unsigned char>(decoded);
                        next = i + 1 + name.size();
                        break;
                    }
                }
            }
        }
        i = next;
        if (c <= 0x20 || c == 0x7F) continue;
        if (c < 0x80 && (isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.' || c == ':')) {
            out += static_cast<char>(c < 'A' || c > 'Z' ? c : c | 0x20);
            if (c == ':') break;
        } else {
            out += '?'; // ends any scheme
            break;
        }
    }
    return out;
}

// The scheme at the start of a value as schemeView gives it; empty when the value has none.
std::string_view schemeOf(std::string_view view) {
    const size_t colon = view.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(view[0])) return {};
    return view.substr(0, colon);
}

} // namespace

bool isPlainAttributeValue(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char ch) {
        const unsigned char c = ch;
        return c > 0x20 && c != 0x7F && c != '"' && c != '\'' && c != '<' && c != '>' && c != '`';
    });
}

std::string quotedAttributeText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = value[i];
        if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&' && referenceLength(value, i) == 0)
            out += "&amp;";
        else if (isControl(c))
            out += "&#" + std::to_string(c) + ";";
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string attributeValue(std::string_view value) {
    if (isPlainAttributeValue(value)) return std::string(value);
    return '"' + quotedAttributeText(value) + '"';
}

std::string rawAttributeValue(std::string_view raw) {
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        const std::string_view inside = raw.substr(1, raw.size() - 2);
        if (holdsTogetherIn(inside, raw.front())) return std::string(raw);
        return '"' + quotedAttributeText(inside) + '"';
    }
    return attributeValue(raw);
}

bool isSafeLink(std::string_view value) {
    const std::string view = schemeView(value);
    const std::string_view scheme = schemeOf(view);
    if (scheme.empty()) return true; // a relative name or an anchor
    static constexpr std::string_view kFetching[] = {"http", "https", "ftp", "ftps", "mailto",
                                                     "news", "nntp",  "tel", "irc",  "ircs"};
    return std::find(std::begin(kFetching), std::end(kFetching), scheme) != std::end(kFetching);
}

std::string localReference(std::string name) {
    if (schemeOf(schemeView(name)).empty()) return name;
    return "./" + name;
}
