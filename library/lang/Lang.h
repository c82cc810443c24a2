#pragma once
// Interface texts by token id. Every visible text of the system is looked up here: first in the
// current language's token table, then in the built-in default table; "&&" placeholders in the text
// are filled from left to right with the arguments. State is process-wide and owned by the library.

#include "KelmoraExport.h"

#include <string>
#include <utility>
#include <vector>

// (token id, text). Ids are six decimal digits ("000020", "400014").
using TokenPair = std::pair<std::string, std::string>;
// Ordered: a lookup takes the first pair whose id matches.
using TokenTable = std::vector<TokenPair>;
using TextList = std::vector<std::string>;

// Library initialisation: installs the built-in texts (DefaultLang) and returns true.
KELMORA_EXPORT bool Orvane();
// Replaces the default token table with a new one holding the library's built-in pairs: the ten
// texts of its messages and file object, those of its text file viewer (000030 to 000048), of its
// language files (000049) and of the reasons for failures (000050 to 000053, see GetErrorText).
KELMORA_EXPORT void DefaultLang();
// Appends a copy of pair to the default token table.
KELMORA_EXPORT void AADD_LangDefault(const TokenPair& pair);

KELMORA_EXPORT std::string GetCurentKodLanguage();
// Stores code as the current language code and returns it; the current token table stays.
KELMORA_EXPORT std::string PutCurentKodLanguage(const std::string& code);

// The text of token id: from the current table, else the default table, else empty. With a text
// argument the first "&&" is replaced by it; with a list, each element replaces the first "&&" of the
// result so far. A blank argument or an empty list leaves the text as it is. Where the text and an
// argument differ in code page (one UTF-8 beyond ASCII, the other not UTF-8), the Windows-1251 one is
// turned to UTF-8 first, so each shows as it would alone.
KELMORA_EXPORT std::string GetLangToken(const std::string& id);
KELMORA_EXPORT std::string GetLangToken(const std::string& id, const std::string& argument);
KELMORA_EXPORT std::string GetLangToken(const std::string& id, const TextList& arguments);

// Why an operation of the platform layer failed (a platform::lastError() code), in the interface
// language: a folder (EISDIR) and a file of a kind the file layer refuses (kNotRegularFile) have texts
// of their own (000050, 000051); a system error is the system's own text in the locale the language
// names (000052), or, where the system has no text in it, 000053 with the error's number. A language
// that names no locale gets the system's text in the desktop's language. Empty for 0.
KELMORA_EXPORT std::string GetErrorText(int code);
