#pragma once
// What the first bytes of a book tell before it is scanned: whether it is text at all, and which
// encoding its text is in where the declared one cannot be right (a hand-made or re-saved book whose
// declaration no longer matches its bytes).

#include <string>
#include <string_view>

// The book's first bytes (at most this many) decide.
constexpr size_t kBookHeadSize = 256 * 1024;

enum class BookBytes { Text, Empty, Binary };

// Empty: no bytes but blanks; Binary: a NUL byte or many other control characters, as in a picture, an
// archive or a UTF-16 file. whole: head is the whole book.
BookBytes kindOfBook(std::string_view head, bool whole);

// The encoding to read the book in. declared is the declaration's name (empty: none, which means UTF-8).
// Where the bytes of head cannot be that encoding and are plainly another, the other one: well-formed
// UTF-8 with several multi-byte characters is UTF-8 whatever single-byte encoding is declared; bytes
// declared UTF-8 that are not, and whose high bytes are nearly all Cyrillic letters of windows-1251 or
// KOI8-R (told apart by where the lower case letters lie), are that. Otherwise declared as it is.
std::string encodingToRead(const std::string& declared, std::string_view head);
