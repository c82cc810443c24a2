#pragma once
// 8-bit texts of the port to and from Qt strings, for widgets.

#include <string>

class QString;

namespace platform {

// As displayUtf8(): UTF-8 when the bytes are valid UTF-8 as a whole, else Windows-1251.
QString displayText(const std::string& bytes);
// Text typed by the user, as UTF-8 bytes.
std::string fromDisplayText(const QString& text);

} // namespace platform
