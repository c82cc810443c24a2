#pragma once
// Small text helpers of the translator.

#include <string>
#include <string_view>

// text without one leading and one trailing occurrence of delimiter (each removed only where present).
// A text that is just the delimiter gives the empty text; an empty delimiter changes nothing.
std::string DELFIRSTEND(std::string_view text, std::string_view delimiter);
// text with "&", "<" and ">" as entities, as a character data section's text is handed on.
void appendEscaped(std::string& out, std::string_view text);
// The same as a view into text, for appending it without a copy of its own.
std::string_view withoutFirstEnd(std::string_view text, std::string_view delimiter);
