// The description's fields for the package's metadata, and the book's pictures: their Base64 text
// decoded, their kind told by their first bytes, written into the zip by the second pass.

#include "epub/EpubBook.h"
#include "epub/EpubBookParts.h"
#include "epub/ZipWriter.h"

#include <cstdio>

namespace {

// Pictures a reader shows, by their first bytes.
const char* pictureType(const std::string& head, const char*& extension) {
    // Each kind is told by comparing the first bytes with that format's file signature, after
    // checking that head holds that many bytes; extension is set only when a type is returned, so
    // a caller must not read it after nullptr.
    if (head.size() >= 3 && head.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        extension = ".jpg";
        return "image/jpeg";
    }
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) {
        extension = ".png";
        return "image/png";
    }
    if (head.size() >= 6 && (head.compare(0, 6, "GIF87a") == 0 || head.compare(0, 6, "GIF89a") == 0)) {
        extension = ".gif";
        return "image/gif";
    }
    return nullptr;
}

} // namespace

// Joins the collapsed first, middle and last names with single spaces and skips empty parts; the
// nickname is used only when all three are empty. Example: first "  X ", no middle, last "Y" gives
// "X Y".
std::string EpubPerson::displayName() const {
    std::string name;
    for (const std::string* part : {&first, &middle, &last}) {
        const std::string text = collapsedBlanks(*part);
        if (text.empty()) continue;
        if (!name.empty()) name += ' ';
        name += text;
    }
    return name.empty() ? collapsedBlanks(nick) : name;
}

// The sort form "last, given", where given is first and middle joined by a space. Example: last
// "Y", first "X", middle "Z" gives "Y, X Z". With no last name it is displayName; with no given
// name it is the last name alone.
std::string EpubPerson::fileAs() const {
    const std::string family = collapsedBlanks(last);
    std::string given = collapsedBlanks(first);
    const std::string middleName = collapsedBlanks(middle);
    if (!middleName.empty()) given += (given.empty() ? "" : " ") + middleName;
    if (family.empty()) return displayName();
    return given.empty() ? family : family + ", " + given;
}

// Decodes Base64 as it streams in over several calls: bits and count carry a partial group of up
// to three characters from one call to the next. Characters outside the Base64 alphabet, padding
// and line breaks included, are skipped. It dereferences m_picture, so binaryTag must have opened
// a picture first; a picture inside a body is not decoded at all.
void EpubBook::pictureText(std::string_view raw, bool final) {
    PictureState& picture = *m_picture;
    if (picture.inBody) return;
    for (char c : raw) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            continue;
        // Four characters make 24 bits, written out as three bytes from high to low.
        picture.bits = (picture.bits << 6) | static_cast<uint32_t>(value);
        if (++picture.count == 4) {
            for (int shift : {16, 8, 0}) picture.decoded += static_cast<char>((picture.bits >> shift) & 0xFF);
            picture.count = 0;
            picture.bits = 0;
        }
    }
    if (final) {
        // A leftover group of two characters holds one byte (12 bits, 4 of them padding) and three
        // characters hold two bytes (18 bits, 2 padding); a single leftover character is dropped.
        // Example: "QQ" gives bits 16*64+16 = 1040, and 1040 >> 4 = 65, one byte.
        if (picture.count == 2) picture.decoded += static_cast<char>((picture.bits >> 4) & 0xFF);
        if (picture.count == 3)
            for (int shift : {10, 2}) picture.decoded += static_cast<char>((picture.bits >> shift) & 0xFF);
        picture.count = 0;
    }
    // Only this call's bytes are counted and used: head keeps the first 16 decoded bytes of the
    // whole picture for pictureType, and on the second pass the bytes stream into the open zip
    // entry.
    picture.bytes += picture.decoded.size();
    if (picture.head.size() < 16) picture.head.append(picture.decoded.substr(0, 16 - picture.head.size()));
    if (picture.write && m_zip) m_zip->write(picture.decoded);
    picture.decoded.clear();
}

// Works on the first pass only. parentName skips a closing tag's own element, so for a closing
// "first-name" inside an author the parent is "author" and the grandparent "title-info".
void EpubBook::descriptionTag(const ScannedTag& tag) {
    if (!m_first) return;
    EpubMetadata& meta = m_plan.metadata;
    const std::string_view name = tag.name;
    const std::string_view parent = parentName(tag);
    const std::string_view grandparent = parentName(tag, 1);
    if (tag.kind != TagKind::Closing) {
        // Each opening or empty tag empties the field, so at a closing tag it holds nothing from
        // before the last non-closing tag.
        m_fieldText.clear();
        if (parent == "title-info" && tag.kind == TagKind::Opening) {
            // Each opening author or translator adds a new person; the closing name fields below
            // fill in the last one.
            if (name == "author") meta.authors.emplace_back();
            if (name == "translator") meta.translators.emplace_back();
            if (name == "annotation") {
                m_inAnnotation = true;
                m_annotation.clear();
            }
        }
        if (name == "image" && parent == "coverpage" && meta.coverId.empty()) {
            const std::string link = attribute(tag, "", true);
            // Only the first coverpage image with a "#id" link is taken; a bare "#" is ignored.
            if (link.size() > 1 && link[0] == '#') meta.coverId = link.substr(1);
        }
        if (name == "sequence" && (parent == "title-info" || parent == "publish-info") && meta.seriesName.empty()) {
            meta.seriesName = collapsedBlanks(attribute(tag, "name"));
            meta.seriesNumber = collapsedBlanks(attribute(tag, "number"));
        }
        // A date's value attribute wins; the date's text is used at its closing tag only when no
        // value set the date.
        if (name == "date" && parent == "title-info") meta.date = w3cDate(attribute(tag, "value"));
        // The annotation's paragraphs, lines and subtitles are joined by one newline, none before
        // the first, within kFieldLimit.
        if (m_inAnnotation && (name == "p" || name == "v" || name == "subtitle") && !m_annotation.empty())
            appendLimited(m_annotation, "\n", kFieldLimit);
        return;
    }
    const std::string text = collapsedBlanks(m_fieldText);
    if (parent == "title-info") {
        if (name == "book-title") meta.title = text;
        if (name == "lang") meta.lang = text;
        if (name == "genre" && !text.empty()) meta.genres.push_back(text);
        if (name == "date" && meta.date.empty()) meta.date = w3cDate(text);
        if (name == "annotation") {
            m_inAnnotation = false;
            meta.annotation = m_annotation;
        }
    }
    if ((parent == "author" || parent == "translator") && grandparent == "title-info") {
        std::vector<EpubPerson>& people = parent == "author" ? meta.authors : meta.translators;
        if (!people.empty()) {
            EpubPerson& person = people.back();
            if (name == "first-name") person.first = text;
            if (name == "middle-name") person.middle = text;
            if (name == "last-name") person.last = text;
            if (name == "nickname") person.nick = text;
        }
    }
    if (parent == "document-info" && name == "id") meta.documentId = text;
    if (parent == "publish-info") {
        if (name == "publisher") meta.publisher = text;
        if (name == "isbn") meta.isbn = text;
        if (name == "year") meta.year = w3cDate(text);
    }
}

// Runs as a state machine over binary tags. With no picture open, only an opening binary starts
// one, and empty binaries and all other tags are ignored. While a picture is open, only binary
// tags count, and they are used to find its own closing tag.
void EpubBook::binaryTag(const ScannedTag& tag) {
    if (!m_picture) {
        if (tag.name != "binary" || tag.kind != TagKind::Opening) return;
        m_picture = std::make_unique<PictureState>();
        m_picture->id = attribute(tag, "id");
        if (!m_frames.empty()) {
            // Its Base64 is no text of the book, and a picture is written between chapters only.
            m_picture->inBody = true;
            logOnce("binary " + m_picture->id + " inside a body: left out of the text");
        } else if (!m_first) {
            const auto found = m_plan.pictures.find(m_picture->id);
            // On the second pass a picture is written only if the first pass accepted its id, and
            // only once: insert fails for a later binary with the same id.
            if (found != m_plan.pictures.end() && m_picturesWritten.insert(m_picture->id).second) {
                m_picture->write = true;
                m_zip->beginEntry("OEBPS/" + found->second.file, false);
            }
        }
        return;
    }
    // Tags inside a binary are no part of it; a binary inside it closes before it does.
    if (tag.name != "binary" || tag.kind == TagKind::Empty) return;
    // A nested opening binary is counted, so the matching closing tag is not taken for the end of
    // this picture.
    if (tag.kind == TagKind::Opening) {
        ++m_picture->nested;
        return;
    }
    if (m_picture->nested > 0) {
        --m_picture->nested;
        return;
    }
    // Moving the state out empties m_picture, so the next binary can start a picture.
    const std::unique_ptr<PictureState> picture = std::move(m_picture);
    if (picture->write) m_zip->endEntry();
    // The first pass decides here which pictures the book keeps; the second pass only closes its
    // zip entry.
    if (!m_first || picture->inBody) return;
    const char* extension = nullptr;
    const char* type = pictureType(picture->head, extension);
    if (picture->id.empty()) {
        logOnce("binary without an id: left out");
    } else if (m_plan.pictures.count(picture->id)) {
        logOnce("binary " + picture->id + ": a second picture of this id, left out");
    } else if (!type || picture->bytes < 8) {
        logOnce("binary " + picture->id + ": not a picture a reader shows (JPEG, PNG, GIF), left out");
    } else {
        char file[32];
        // Files are numbered from 1 in the order they are accepted, four digits wide: the third
        // picture, a PNG, is "img0003.png".
        std::snprintf(file, sizeof file, "img%04zu%s", m_plan.pictureOrder.size() + 1, extension);
        m_plan.pictures[picture->id] = EpubPicture{file, type};
        m_plan.pictureOrder.push_back(picture->id);
    }
}
