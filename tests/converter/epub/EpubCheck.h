#pragma once
// An EPUB read back from its bytes and checked as a reading system needs it, without the writer's code:
// the zip by its own central directory (zlib inflates), the documents by libxml2. Shared by the EPUB
// tests and the EPUB fuzz target.
//
// The rules: the zip's entries are whole (local and central names alike, sizes and CRC right, no name
// twice); "mimetype" is first, stored, without extra field, and says application/epub+zip; the container
// names the package document; the package document, every XHTML file, the navigation and the NCX are
// well-formed XML with namespaces; every manifest item is in the zip and every file of the zip (beside
// mimetype and META-INF) is in the manifest; every spine item is a manifest item; ids are unique in each
// file; every href and src of the documents that leads inside the book resolves to a file of the
// manifest and, with a fragment, to an id of that file.

#include <string>
#include <string_view>
#include <vector>

namespace epubcheck {

struct ZipEntry {
    std::string name;
    std::string bytes;
};

// The first broken rule, or empty when all hold. entries, when given, gets the zip's entries in order.
std::string faults(std::string_view zip, std::vector<ZipEntry>* entries = nullptr);

// Whether text is well-formed XML with namespaces; why not in error.
bool wellFormed(std::string_view text, std::string* error = nullptr);

} // namespace epubcheck
