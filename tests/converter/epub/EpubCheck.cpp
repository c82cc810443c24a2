/*
 * Checks the bytes of an EPUB and reports the first fault as text, or returns empty when there is
 * none. readZip walks the zip's central directory, copies or inflates each entry, checks its CRC,
 * and requires an uncompressed mimetype entry first. faults then finds the package through
 * META-INF/container.xml and parses, once, every entry whose name ends in .xhtml, .opf, .ncx or
 * .xml with libxml2, collecting each file's ids. It then checks the manifest, spine and navigation
 * item, and last follows every href and src, which needs all documents parsed beforehand;
 * wellFormed parses one text on its own.
 */
#include "EpubCheck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace epubcheck {
namespace {

// Reads bytes count of bytes at at as an unsigned little-endian number, with up to four bytes: the
// bytes 0x50 0x4B give 0x4B50.
uint32_t little(std::string_view data, size_t at, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint32_t(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return value;
}

// Owns a parsed document and frees it with xmlFreeDoc; a null doc means parsing failed and error
// holds the reason.
struct Parsed {
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc{nullptr, xmlFreeDoc};
    std::string error;
};

// Parses without network access and without printing errors or warnings. Besides a null result, a
// document whose context is marked not well-formed or not namespace-well-formed is also rejected
// and freed, so a caller gets either a document or an error.
Parsed parse(std::string_view text) {
    Parsed parsed;
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context) {
        parsed.error = "no parser";
        return parsed;
    }
    xmlDocPtr doc = xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), "epub.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc || !context->wellFormed || !context->nsWellFormed) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        parsed.error = error && error->message ? error->message : "not well-formed";
        while (!parsed.error.empty() && parsed.error.back() == '\n') parsed.error.pop_back();
        if (error) parsed.error += " (line " + std::to_string(error->line) + ")";
        if (doc) xmlFreeDoc(doc);
        return parsed;
    }
    parsed.doc.reset(doc);
    return parsed;
}

// Returns an empty string both for a missing attribute and for an empty one, so hasProperty is
// needed where the difference matters, as with ids.
std::string property(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool hasProperty(xmlNodePtr node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// Compares only the element's local name, so a prefix or namespace does not matter: item matches
// in any namespace.
bool named(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Visits node, its descendants and then its following siblings, depth first in document order, by
// recursion on children.
template <typename Visit> void eachElement(xmlNodePtr node, const Visit& visit) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        visit(node);
        eachElement(node->children, visit);
    }
}

// Keeps the trailing slash, so OEBPS/content.opf gives OEBPS/, and a name without a slash gives an
// empty folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "a/b/../c" as "a/c"; empty when it leaves the zip.
std::string normalized(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs while start <= size, so the last part is taken too; empty parts and '.' are
    // dropped, so a//./b gives a/b, and ../x gives empty.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// A colon before any '/', '#' or '?' marks a scheme, as in mailto:x; in a/b:c the slash comes
// first, so that link counts as a path.
bool external(const std::string& link) {
    const size_t colon = link.find(':');
    return colon != std::string::npos && colon < link.find_first_of("/#?");
}

// Appends each entry as it is read and returns the first fault, or an empty string once every
// entry and the mimetype content have passed.
std::string readZip(std::string_view zip, std::vector<ZipEntry>& entries) {
    if (zip.size() < 22) return "no zip: " + std::to_string(zip.size()) + " bytes";
    size_t end = std::string_view::npos;
    // Searches backward from size - 22, the last place a 22-byte end record can start, and stops
    // once more than the 65535-byte maximum comment would follow the record; for a 100-byte zip
    // the first offset tried is 78.
    for (size_t at = zip.size() - 22 + 1; at-- > 0 && zip.size() - at <= 22 + 65535;)
        if (little(zip, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
    if (end == std::string_view::npos) return "no end of central directory";
    // The end record gives the total entry count at offset 10 and the start of the central
    // directory at offset 16.
    const uint32_t count = little(zip, end + 10, 2);
    size_t at = little(zip, end + 16, 4);
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || little(zip, at, 4) != 0x02014b50) return "central directory cut";
        const uint32_t method = little(zip, at + 10, 2), crc = little(zip, at + 16, 4);
        const uint32_t packed = little(zip, at + 20, 4), size = little(zip, at + 24, 4);
        const size_t nameLength = little(zip, at + 28, 2);
        // Each central header has 46 fixed bytes followed by the name, extra field and comment,
        // whose lengths are at offsets 28, 30 and 32; skip steps over all of them to the next
        // header.
        const size_t skip = 46 + nameLength + little(zip, at + 30, 2) + little(zip, at + 32, 2);
        const size_t local = little(zip, at + 42, 4);
        if (at + skip > zip.size()) return "central directory cut";
        ZipEntry entry;
        entry.name = std::string(zip.substr(at + 46, nameLength));
        at += skip;
        // Entry names must be unique, because faults later looks files up by name.
        if (!names.insert(entry.name).second) return "a second entry " + entry.name;
        // All-ones sizes mean the real values are kept in a zip64 extra field, which this reader
        // does not read.
        if (packed == 0xFFFFFFFF || size == 0xFFFFFFFF) return "entry " + entry.name + " needs zip64";
        // The local header at the offset the central header gives must carry its own signature and
        // the same name, and its 30 fixed bytes plus the name and extra lengths give where the
        // data starts.
        if (local + 30 > zip.size() || little(zip, local, 4) != 0x04034b50) return "no local header of " + entry.name;
        const size_t localName = little(zip, local + 26, 2), localExtra = little(zip, local + 28, 2);
        if (zip.substr(local + 30, localName) != entry.name) return "local name differs for " + entry.name;
        // EPUB requires the first entry to be mimetype, stored uncompressed at offset 0 with no
        // local extra field.
        if (i == 0 && (entry.name != "mimetype" || method != 0 || local != 0 || localExtra != 0))
            return "mimetype is not the first entry, stored, at 0, without extra field";
        const size_t data = local + 30 + localName + localExtra;
        if (data + packed > zip.size()) return "entry " + entry.name + " cut";
        if (method == 0) {
            if (packed != size) return "stored entry " + entry.name + " has two sizes";
            entry.bytes = std::string(zip.substr(data, packed));
        } else if (method == 8) {
            entry.bytes.resize(size);
            z_stream stream{};
            if (inflateInit2(&stream, -15) != Z_OK) return "no inflate";
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            stream.avail_in = packed;
            stream.next_out = reinterpret_cast<Bytef*>(entry.bytes.data());
            stream.avail_out = size;
            const int result = inflate(&stream, Z_FINISH);
            const bool whole = result == Z_STREAM_END && stream.total_out == size;
            inflateEnd(&stream);
            if (!whole) return "entry " + entry.name + " does not inflate to its size";
        } else {
            return "entry " + entry.name + " has method " + std::to_string(method);
        }
        // The CRC is computed over the uncompressed bytes for both methods.
        if (crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size())) != crc)
            return "CRC of " + entry.name;
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) return "no entries";
    // The content must be exactly application/epub+zip, with no trailing newline.
    if (entries[0].bytes != "application/epub+zip") return "mimetype says " + entries[0].bytes;
    return {};
}

} // namespace

// On success error is set to an empty string, so a caller can reuse one string across several
// checks.
bool wellFormed(std::string_view text, std::string* error) {
    const Parsed parsed = parse(text);
    if (error) *error = parsed.error;
    return parsed.doc != nullptr;
}

std::string faults(std::string_view zip, std::vector<ZipEntry>* entriesOut) {
    std::vector<ZipEntry> entries;
    std::string fault = readZip(zip, entries);
    // entriesOut also gets the entries read before a zip fault, so a caller sees them even when
    // the returned text is not empty.
    if (entriesOut) *entriesOut = entries;
    if (!fault.empty()) return fault;
    std::map<std::string, const ZipEntry*> files;
    for (const ZipEntry& entry : entries) files[entry.name] = &entry;

    const auto container = files.find("META-INF/container.xml");
    if (container == files.end()) return "no META-INF/container.xml";
    const Parsed containerXml = parse(container->second->bytes);
    if (!containerXml.doc) return "META-INF/container.xml: " + containerXml.error;
    std::string packagePath;
    eachElement(xmlDocGetRootElement(containerXml.doc.get()), [&](xmlNodePtr node) {
        // Only the first rootfile counts. With none, packagePath stays empty, and the next check
        // reports that the package is not in the zip.
        if (named(node, "rootfile") && packagePath.empty()) packagePath = property(node, "full-path");
    });
    if (!files.count(packagePath)) return "the package document " + packagePath + " is not in the zip";

    // Every document that is XML, parsed once, with its ids.
    std::map<std::string, Parsed> documents;
    std::map<std::string, std::set<std::string>> ids;
    for (const ZipEntry& entry : entries) {
        const std::string& name = entry.name;
        const auto endsWith = [&](const char* suffix) {
            const size_t n = std::strlen(suffix);
            return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
        };
        // Only names with these endings are parsed, so images and style sheets get no ids, and any
        // fragment that points into them is reported later.
        if (!endsWith(".xhtml") && !endsWith(".opf") && !endsWith(".ncx") && !endsWith(".xml")) continue;
        Parsed parsed = parse(entry.bytes);
        if (!parsed.doc) return name + " is not well-formed: " + parsed.error;
        std::string twice;
        eachElement(xmlDocGetRootElement(parsed.doc.get()), [&](xmlNodePtr node) {
            if (!hasProperty(node, "id")) return;
            const std::string id = property(node, "id");
            // Every id attribute of the file is recorded, an empty one included, and the first id
            // seen a second time is the one reported.
            if (!ids[name].insert(id).second && twice.empty()) twice = id;
        });
        if (!twice.empty()) return name + " has the id " + twice + " twice";
        documents.emplace(name, std::move(parsed));
    }

    const std::string packageFolder = folderOf(packagePath);
    std::map<std::string, std::string> manifest; // item id: file in the zip
    std::set<std::string> manifestFiles;
    std::vector<std::string> spine;
    bool nav = false;
    std::string itemFault;
    eachElement(xmlDocGetRootElement(documents.at(packagePath).doc.get()), [&](xmlNodePtr node) {
        if (named(node, "item")) {
            // Manifest hrefs are relative to the package's folder: with OEBPS/content.opf,
            // text/a.xhtml names OEBPS/text/a.xhtml, and an href that climbs above the zip root
            // becomes an empty name, which no entry has.
            const std::string file = normalized(packageFolder + property(node, "href"));
            if (!files.count(file) && itemFault.empty()) itemFault = "manifest item " + file + " is not in the zip";
            manifest[property(node, "id")] = file;
            manifestFiles.insert(file);
            // Any properties value that contains the letters nav counts as the navigation
            // document.
            if (property(node, "properties").find("nav") != std::string::npos) nav = true;
        }
        if (named(node, "itemref")) spine.push_back(property(node, "idref"));
    });
    if (!itemFault.empty()) return itemFault;
    if (!nav) return "no navigation document in the manifest";
    if (spine.empty()) return "an empty spine";
    for (const std::string& idref : spine)
        if (!manifest.count(idref)) return "spine item " + idref + " is not in the manifest";
    // Apart from mimetype, the package document and anything under META-INF/, every entry must be
    // a manifest file.
    for (const ZipEntry& entry : entries)
        if (entry.name != "mimetype" && entry.name != packagePath && entry.name.rfind("META-INF/", 0) != 0 &&
            !manifestFiles.count(entry.name))
            return entry.name + " is not in the manifest";

    // Every link inside the book leads to a file of the manifest and an id of that file.
    for (const auto& document : documents) {
        const std::string& name = document.first;
        // The package and the META-INF documents are not checked for links.
        if (name == packagePath || name.rfind("META-INF/", 0) == 0) continue;
        std::string linkFault;
        eachElement(xmlDocGetRootElement(document.second.doc.get()), [&](xmlNodePtr node) {
            for (const char* attribute : {"href", "src"}) {
                if (!linkFault.empty() || !hasProperty(node, attribute)) continue;
                const std::string link = property(node, attribute);
                if (external(link)) continue;
                const size_t hash = link.find('#');
                const std::string path = link.substr(0, hash);
                // A bare fragment refers to the document itself. Otherwise the path is resolved
                // from the document's folder, so ../img/a.png inside OEBPS/text/a.xhtml means
                // OEBPS/img/a.png.
                const std::string file = path.empty() ? name : normalized(folderOf(name) + path);
                if (!manifestFiles.count(file)) {
                    linkFault = name + ": " + link + " leads to no file of the manifest";
                } else if (hash != std::string::npos) {
                    const std::string fragment = link.substr(hash + 1);
                    // The fragment must be one of the target file's ids, so a link ending in a
                    // bare # matches only an element with id="".
                    if (!ids[file].count(fragment)) linkFault = name + ": " + link + " leads to no id";
                }
            }
        });
        if (!linkFault.empty()) return linkFault;
    }
    return {};
}

} // namespace epubcheck
