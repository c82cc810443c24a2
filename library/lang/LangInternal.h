#pragma once
// Inside Kelmora only, not exported: the token tables behind GetLangToken, which the language file
// reader shares, and the text helpers of the library.

#include "lang/Lang.h"

#include <memory>
#include <string>
#include <string_view>

namespace kelmora::detail {

std::shared_ptr<TokenTable> defaultTokenTable();
void setCurrentTokenTable(std::shared_ptr<TokenTable> table);
std::string& currentCode();

// Empty, or only spaces, tabs, CR and LF.
bool isBlank(const std::string& text);
// The text without its leading and trailing spaces.
std::string trimSpaces(std::string_view text);

} // namespace kelmora::detail
