/*
 * Removes one delimiter from each end of a text, either as a view or as a copy, and appends text
 * with markup characters escaped.
 */
#include "engine/TextHelpers.h"

std::string_view withoutFirstEnd(std::string_view text, std::string_view delimiter) {
    const size_t n = delimiter.size();
    if (n == 0 || text.size() < n) return text;
    size_t start = 0;
    size_t cut = 0;
    if (text.compare(0, n, delimiter) == 0) {
        start = n;
        cut = n;
    }
    if (text.compare(text.size() - n, n, delimiter) == 0) cut += n;
    // A lone delimiter matches at both ends: for "\"", cut is 2 against a size of 1, so this
    // returns the empty view instead of passing substr a wrapped length.
    if (cut > text.size()) return {};
    return text.substr(start, text.size() - cut);
}

std::string DELFIRSTEND(std::string_view text, std::string_view delimiter) {
    return std::string(withoutFirstEnd(text, delimiter));
}

void appendEscaped(std::string& out, std::string_view text) {
    // Each character is appended on its own; quotes pass through unchanged.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}
