/*
 * Splits a text into fields at a separator: Token returns field index (from 1) trimmed of spaces,
 * and NumToken counts the fields; a blank text has no fields.
 */
#include "lang/TokenString.h"

#include "lang/LangInternal.h"

#include <string_view>

using kelmora::detail::isBlank;
using kelmora::detail::trimSpaces;

// An empty separator is never passed by the system; it is treated as "no separator": one field.
std::string Token(const std::string& text, const std::string& separator, int32_t index) {
    if (isBlank(text) || index < 1) return {};
    const std::string_view view = text;
    size_t start = 0;
    for (int32_t field = 1;; ++field) {
        const size_t at = separator.empty() ? std::string::npos : text.find(separator, start);
        // No separator is left, so this is the last field; an index beyond it, such as 4 for "a; b
        // ;c", returns empty.
        if (at == std::string::npos) return field == index ? trimSpaces(view.substr(start)) : std::string();
        if (field == index) return trimSpaces(view.substr(start, at - start));
        start = at + separator.size();
    }
}

int32_t NumToken(const std::string& text, const std::string& separator) {
    if (isBlank(text)) return 0;
    int32_t count = 1;
    if (separator.empty()) return count;
    // Each search resumes after the previous match, so matches never overlap: "a;;b" with ";"
    // gives 3 fields.
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + separator.size()))
        ++count;
    return count;
}
