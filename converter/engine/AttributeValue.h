#pragma once
// Values from a book written into the page's attributes: links, picture addresses, anchor names, table
// cell attributes. A book is untrusted, so none of its values may leave its attribute or run script.
//
// A value that holds nothing but bytes an unquoted HTML value may safely hold is written as it stands,
// so ordinary books keep their bytes; any other value is written in double quotes, with '"', '<', '>',
// an '&' that starts no character reference, and the control characters as character references.

#include <string>
#include <string_view>

// True when every byte may stand in an unquoted attribute value: no blank or control character, none of
// " ' < > ` (bytes from 0x80 on are letters of the book's code page).
bool isPlainAttributeValue(std::string_view value);

// value escaped for the inside of a double-quoted attribute value.
std::string quotedAttributeText(std::string_view value);

// value as an attribute value: as it stands when plain, otherwise double-quoted and escaped.
std::string attributeValue(std::string_view value);

// A value as the book wrote it, perhaps in its own quotes (a table cell's "colspan", say): kept as it
// stands where its quotes (or none) hold it together, otherwise its inside double-quoted and escaped.
std::string rawAttributeValue(std::string_view raw);

// A link of the book that may be written: a relative name, an anchor, or an address whose scheme only
// fetches or addresses (http, https, ftp, mailto and the like). Whatever its case, blanks, control
// characters or character references, a scheme that can run code (javascript:, vbscript:, data:) or
// that is unknown is refused. value is the link as the page would hold it (without the book's quotes).
bool isSafeLink(std::string_view value);

// A name of a file beside the page (a picture, the main file from the contents) as a reference: a name
// that a browser would read as a scheme ("javascript:x.jpg") gets "./" before it.
std::string localReference(std::string name);
