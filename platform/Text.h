#pragma once
// Texts of the 8-bit code page of this port. The code page is UTF-8; a text that is not valid UTF-8
// (a legacy Windows-1251 language file or book) is shown as Windows-1251.

#include <initializer_list>
#include <string>

namespace platform {

// Whether the bytes are valid UTF-8 as a whole (no overlong forms, surrogates or code points above
// U+10FFFF).
bool isUtf8(const std::string& bytes);

// An 8-bit text as UTF-8 for display, decided once for the whole text: valid UTF-8 stays as it is,
// otherwise every byte is read as Windows-1251. (Deciding per byte pair would take Windows-1251 letters
// for UTF-8 wherever an upper-case letter meets a closing quote, a dash or "№": "СССР»" would show
// "СССл".) Texts of different origins (a language text and a path) are decided one by one before they
// are joined.
std::string displayUtf8(const std::string& bytes);

// Whether texts of different origins (a language text, a path, the system's error text) differ in code
// page: one is UTF-8 beyond ASCII and another is not UTF-8. Joined as they are, the whole would then be
// decided for one of them.
bool mixedCodePages(std::initializer_list<std::string> parts);
// The parts joined for display so that each shows as it would alone: when they are of mixed code pages,
// each goes through displayUtf8() first; otherwise they join byte for byte.
std::string joinForDisplay(std::initializer_list<std::string> parts);

// Drops a UTF-8 byte order mark at the start of text (an editor's, saved in front of a file).
void dropByteOrderMark(std::string& text);

// OEM (CP866) bytes to the 8-bit code page of this port (UTF-8), through iconv.
std::string oemToAnsi(const std::string& oemBytes);

} // namespace platform
