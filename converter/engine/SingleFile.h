#pragma once
// One self-contained HTML file: the pictures of the book and the background picture inside the main
// file as data: URIs, so the page needs no file beside it.
//
// The pictures come at the end of a book, after the text that shows them, so the translator writes the
// main file (into a file without a name) as usual and only notes where each picture's address goes and
// where each picture's Base64 stands in the book. writeSingleFile then copies it once into the main
// file, putting in the
// contents (layout 1) and each address: "data:TYPE;base64," and the book's Base64 as it stands, less
// what the decoder of picture files skips (so the bytes a browser decodes are those of the picture
// file), never decoding it or holding it in memory.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TextFile;

struct SingleFileParts {
    // A <binary> of the book: its content type (as written, unquoted) and where its text stands.
    struct Picture {
        std::string contentType;
        uint64_t start = 0; // after the opening tag's ">"
        uint64_t end = 0;   // at the closing tag's "<"
        bool complete = false;
    };
    // A place in the main file where an address goes: a picture's (by id) or the background's.
    struct Address {
        uint64_t offset = 0;
        std::string id;       // the reference without its "#"
        std::string fileName; // what the ordinary output names there (a picture left out keeps it)
        bool background = false;
    };
    std::map<std::string, Picture> pictures; // by id, the first of each id
    std::vector<Address> addresses;          // in the order of their offsets

    // The content types a picture is put in with: image/... .
    static bool isImageType(const std::string& contentType);
};

// Writes the single file into result (created empty by the run): scanned, the main file as the scan
// wrote it, with the addresses put in and, when contents is given, contentsHeading, the contents and
// "<HR>" at insertAt. The pictures' Base64 is read from sourcePath, the background picture from
// backgroundPath. False after a failed read or write, which it has shown.
bool writeSingleFile(TextFile& scanned, TextFile* contents, uint64_t insertAt, const std::string& contentsHeading,
                     const SingleFileParts& parts, const std::string& sourcePath, const std::string& backgroundPath,
                     TextFile& result);
