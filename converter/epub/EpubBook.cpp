#include "epub/EpubBook.h"

#include "epub/ZipWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool blankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return isBlank(c); });
}

// The raw value of an attribute in a tag's text, quotes taken off; link: "href" under any prefix.
bool findRawAttribute(std::string_view tag, std::string_view wanted, bool link, std::string_view& value) {
    size_t at = 0;
    while (at < tag.size() && !isBlank(tag[at])) ++at; // the element's name
    while (at < tag.size()) {
        while (at < tag.size() && isBlank(tag[at])) ++at;
        const size_t nameStart = at;
        while (at < tag.size() && !isBlank(tag[at]) && tag[at] != '=') ++at;
        const std::string_view name = tag.substr(nameStart, at - nameStart);
        while (at < tag.size() && isBlank(tag[at])) ++at;
        std::string_view found;
        if (at < tag.size() && tag[at] == '=') {
            ++at;
            while (at < tag.size() && isBlank(tag[at])) ++at;
            if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
                size_t end = tag.find(tag[at], at + 1);
                if (end == std::string_view::npos) end = tag.size();
                found = tag.substr(at + 1, end - at - 1);
                at = end + 1;
            } else {
                const size_t start = at;
                while (at < tag.size() && !isBlank(tag[at])) ++at;
                found = tag.substr(start, at - start);
            }
        } else if (name.empty()) {
            ++at;
            continue;
        }
        const bool match =
            link ? (name == "href" || (name.size() > 5 && name.substr(name.size() - 5) == ":href")) : name == wanted;
        if (match) {
            value = found;
            return true;
        }
    }
    return false;
}

// The element rules inside a body.
enum class Element {
    Body,
    Section,
    Title,
    P,
    Subtitle,
    Epigraph,
    Cite,
    Poem,
    Stanza,
    V,
    TextAuthor,
    Date,
    Annotation,
    EmptyLine,
    Table,
    Tr,
    Cell,
    Strong,
    Emphasis,
    Strikethrough,
    Sub,
    Sup,
    Code,
    Style,
    A,
    Image,
    Unknown
};

Element elementOf(std::string_view name) {
    static const std::pair<std::string_view, Element> kElements[] = {
        {"body", Element::Body},
        {"section", Element::Section},
        {"title", Element::Title},
        {"p", Element::P},
        {"subtitle", Element::Subtitle},
        {"epigraph", Element::Epigraph},
        {"cite", Element::Cite},
        {"poem", Element::Poem},
        {"stanza", Element::Stanza},
        {"v", Element::V},
        {"text-author", Element::TextAuthor},
        {"date", Element::Date},
        {"annotation", Element::Annotation},
        {"empty-line", Element::EmptyLine},
        {"table", Element::Table},
        {"tr", Element::Tr},
        {"td", Element::Cell},
        {"th", Element::Cell},
        {"strong", Element::Strong},
        {"emphasis", Element::Emphasis},
        {"strikethrough", Element::Strikethrough},
        {"sub", Element::Sub},
        {"sup", Element::Sup},
        {"code", Element::Code},
        {"style", Element::Style},
        {"a", Element::A},
        {"image", Element::Image},
    };
    for (const auto& [elementName, element] : kElements)
        if (elementName == name) return element;
    return Element::Unknown;
}

bool isInline(Element element) {
    switch (element) {
    case Element::Strong:
    case Element::Emphasis:
    case Element::Strikethrough:
    case Element::Sub:
    case Element::Sup:
    case Element::Code:
    case Element::Style:
    case Element::A:
    case Element::Image:
    case Element::Unknown:
        return true;
    default:
        return false;
    }
}

std::string idAttribute(const std::string& id) {
    std::string text;
    if (!id.empty()) {
        text = " id=\"";
        appendEscaped(text, id, true);
        text += '"';
    }
    return text;
}

std::string_view parentName(const ScannedTag& tag, size_t up = 0) {
    // An opening tag's element is not on the stack yet; a closing tag's is its top.
    const size_t skip = (tag.kind == TagKind::Closing ? 1 : 0) + up;
    if (tag.stack.size() <= skip) return {};
    return (tag.stack.end() - 1 - skip)->name;
}

// Pictures a reader shows, by their first bytes.
const char* pictureType(const std::string& head, const char*& extension) {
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

constexpr size_t kFieldLimit = 64 * 1024; // a description field longer than this is cut
constexpr size_t kTocTextLimit = 512;

void appendLimited(std::string& to, std::string_view text, size_t limit) {
    if (to.size() < limit) to.append(text.substr(0, limit - to.size()));
}

} // namespace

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

std::string EpubPerson::fileAs() const {
    const std::string family = collapsedBlanks(last);
    std::string given = collapsedBlanks(first);
    const std::string middleName = collapsedBlanks(middle);
    if (!middleName.empty()) given += (given.empty() ? "" : " ") + middleName;
    if (family.empty()) return displayName();
    return given.empty() ? family : family + ", " + given;
}

std::string epubChapterFile(size_t chapter) {
    char name[32];
    std::snprintf(name, sizeof name, "c%04zu.xhtml", chapter + 1);
    return name;
}

// A picture's Base64 text as it comes: the first pass keeps only its first bytes, the second writes
// the bytes into the zip.
struct EpubBook::PictureState {
    std::string id;
    bool write = false;
    std::string head;
    uint64_t bytes = 0;
    uint32_t bits = 0;
    int count = 0;
    std::string decoded;
};

EpubBook::EpubBook(EpubPlan& plan, ZipWriter* zip, std::string lang, std::string title)
    : m_plan(plan), m_zip(zip), m_first(zip == nullptr), m_lang(std::move(lang)), m_title(std::move(title)),
      m_converter(std::make_unique<TextConverter>(plan.encoding)) {}

EpubBook::~EpubBook() = default;

void EpubBook::logOnce(const std::string& line) {
    if (m_first && m_plan.log.size() < 1000 && m_logged.insert(line).second) m_plan.log.push_back(line);
}

std::string EpubBook::converted(std::string_view raw) {
    std::string utf8;
    m_converter->convert(raw, utf8);
    return utf8;
}

std::string EpubBook::attribute(const ScannedTag& tag, std::string_view name, bool link) {
    std::string_view raw;
    if (!findRawAttribute(tag.tagText, name, link, raw)) return {};
    return decodedText(converted(raw));
}

void EpubBook::write(std::string_view xhtml) {
    m_chapterBytes += xhtml.size();
    if (!m_zip) return;
    // A long text (a piece of a long paragraph) goes on as it is, without a copy.
    if (xhtml.size() >= 64 * 1024) {
        m_zip->write(m_out);
        m_out.clear();
        m_zip->write(xhtml);
        return;
    }
    m_out.append(xhtml);
    if (m_out.size() >= 64 * 1024) {
        m_zip->write(m_out);
        m_out.clear();
    }
}

void EpubBook::piece(const TextPiece& piece) { text(piece.text, false); }

void EpubBook::text(std::string_view raw, bool final) {
    if (m_picture) {
        PictureState& picture = *m_picture;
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
            picture.bits = (picture.bits << 6) | static_cast<uint32_t>(value);
            if (++picture.count == 4) {
                for (int shift : {16, 8, 0}) picture.decoded += static_cast<char>((picture.bits >> shift) & 0xFF);
                picture.count = 0;
                picture.bits = 0;
            }
        }
        if (final) {
            if (picture.count == 2) picture.decoded += static_cast<char>((picture.bits >> 4) & 0xFF);
            if (picture.count == 3)
                for (int shift : {10, 2}) picture.decoded += static_cast<char>((picture.bits >> shift) & 0xFF);
            picture.count = 0;
        }
        picture.bytes += picture.decoded.size();
        if (picture.head.size() < 16) appendLimited(picture.head, picture.decoded, 16);
        if (picture.write && m_zip) m_zip->write(picture.decoded);
        picture.decoded.clear();
        return;
    }
    if (raw.empty() && !final) return;
    if (m_description > 0) {
        if (!m_first) return;
        const std::string plain = decodedText(converted(raw));
        appendLimited(m_fieldText, plain, kFieldLimit);
        if (m_inAnnotation) appendLimited(m_annotation, plain, kFieldLimit);
        return;
    }
    if (m_frames.empty() || !m_chapterOpen) return;
    const Context context = m_frames.back().context;
    if (context == Context::Table || context == Context::Row) return;
    if (context == Context::Flow && final && !m_inPieces && blankText(raw)) return;
    m_inPieces = !final;
    // Plain text (well-formed UTF-8 without control characters or markup) is its own XHTML.
    if (m_converter->copiesUtf8() && m_decoder.idle() && isPlainXmlText(raw)) {
        if (m_collectTitle) appendLimited(m_tocText, raw, kTocTextLimit);
        write(raw);
        return;
    }
    // A paragraph's text goes through the book's buffers, kept for the next one; a piece of a long text
    // through buffers of its own, which go back at once.
    std::string longUtf8, longEscaped;
    const bool isLong = raw.size() > 16 * 1024;
    std::string& utf8 = isLong ? longUtf8 : m_utf8;
    std::string& escaped = isLong ? longEscaped : m_escaped;
    utf8.clear();
    utf8.reserve(raw.size() + raw.size() / 8 + 16);
    m_converter->convert(raw, utf8, final);
    escaped.clear();
    escaped.reserve(utf8.size() + utf8.size() / 8 + 16);
    m_decoder.feed(utf8, escaped, final);
    if (m_collectTitle) appendLimited(m_tocText, decodedText(utf8), kTocTextLimit);
    write(escaped);
}

void EpubBook::tag(const ScannedTag& tag) {
    text(tag.pending, true);
    if (tag.kind == TagKind::ProcessingInstruction) {
        if (tag.name == "xml" && m_first && m_frames.empty()) {
            std::string_view encoding;
            if (findRawAttribute(tag.tagText, "encoding", false, encoding)) {
                m_plan.encoding = std::string(encoding);
                m_converter = std::make_unique<TextConverter>(m_plan.encoding);
                if (!m_converter->known()) logOnce("encoding " + m_plan.encoding + ": unknown, read as UTF-8");
            }
        }
        return;
    }
    if (!m_frames.empty() || (tag.name == "body" && tag.kind == TagKind::Opening)) return bodyTag(tag);
    if (tag.name == "description") {
        if (tag.kind == TagKind::Opening) ++m_description;
        if (tag.kind == TagKind::Closing && m_description > 0) --m_description;
        return;
    }
    if (m_description > 0) return descriptionTag(tag);
    if (tag.name == "binary") return binaryTag(tag);
}

void EpubBook::descriptionTag(const ScannedTag& tag) {
    if (!m_first) return;
    EpubMetadata& meta = m_plan.metadata;
    const std::string_view name = tag.name;
    const std::string_view parent = parentName(tag);
    const std::string_view grandparent = parentName(tag, 1);
    if (tag.kind != TagKind::Closing) {
        m_fieldText.clear();
        if (parent == "title-info" && tag.kind == TagKind::Opening) {
            if (name == "author") meta.authors.emplace_back();
            if (name == "translator") meta.translators.emplace_back();
            if (name == "annotation") {
                m_inAnnotation = true;
                m_annotation.clear();
            }
        }
        if (name == "image" && parent == "coverpage" && meta.coverId.empty()) {
            const std::string link = attribute(tag, "", true);
            if (link.size() > 1 && link[0] == '#') meta.coverId = link.substr(1);
        }
        if (name == "sequence" && (parent == "title-info" || parent == "publish-info") && meta.seriesName.empty()) {
            meta.seriesName = collapsedBlanks(attribute(tag, "name"));
            meta.seriesNumber = collapsedBlanks(attribute(tag, "number"));
        }
        if (name == "date" && parent == "title-info") meta.date = w3cDate(attribute(tag, "value"));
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

void EpubBook::binaryTag(const ScannedTag& tag) {
    if (tag.kind == TagKind::Opening) {
        m_picture = std::make_unique<PictureState>();
        m_picture->id = attribute(tag, "id");
        if (!m_first) {
            const auto found = m_plan.pictures.find(m_picture->id);
            if (found != m_plan.pictures.end() && m_picturesWritten.insert(m_picture->id).second) {
                m_picture->write = true;
                m_zip->beginEntry("OEBPS/" + found->second.file, false);
            }
        }
        return;
    }
    if (tag.kind != TagKind::Closing || !m_picture) return;
    const std::unique_ptr<PictureState> picture = std::move(m_picture);
    if (picture->write) m_zip->endEntry();
    if (!m_first) return;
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
        std::snprintf(file, sizeof file, "img%04zu%s", m_plan.pictureOrder.size() + 1, extension);
        m_plan.pictures[picture->id] = EpubPicture{file, type};
        m_plan.pictureOrder.push_back(picture->id);
    }
}

bool EpubBook::startsChapter(const ScannedTag& tag) {
    if (!m_first) {
        if (m_nextStart < m_plan.chapterStarts.size() && m_plan.chapterStarts[m_nextStart] == tag.openOffset) {
            ++m_nextStart;
            return true;
        }
        return false;
    }
    const Element element = elementOf(tag.name);
    bool starts = m_frames.empty();
    const bool atTop = std::all_of(m_frames.begin(), m_frames.end(),
                                   [](const Frame& f) { return f.close.empty() && f.context == Context::Flow; });
    if (!starts && atTop && !m_frames.empty() && !isInline(element) && m_chapterBytes > 0) {
        if (element == Element::Section && m_frames.size() == 1 && !m_notesBody) starts = true;
        if (m_chapterBytes > kChapterBound) starts = true;
    }
    if (starts) m_plan.chapterStarts.push_back(tag.openOffset);
    return starts;
}

void EpubBook::beginChapter() {
    if (m_chapterOpen) endChapter();
    if (m_zip) m_zip->beginEntry("OEBPS/" + epubChapterFile(m_chapter), true);
    std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"";
    appendEscaped(head, m_lang, true);
    head += "\" xml:lang=\"";
    appendEscaped(head, m_lang, true);
    head += "\">\n<head>\n<title>";
    appendEscaped(head, m_title);
    head += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n";
    if (m_zip) m_out = head;
    m_chapterOpen = true;
    m_chapterBytes = 0;
}

void EpubBook::endChapter() {
    if (!m_chapterOpen) return;
    if (m_zip) {
        m_out += "\n</body>\n</html>\n";
        m_zip->write(m_out);
        m_out.clear();
        m_zip->endEntry();
    }
    m_chapterOpen = false;
    ++m_chapter;
    if (m_first) m_plan.chapters = m_chapter;
}

void EpubBook::anchor(Context context, const std::string& id) {
    if (id.empty()) return;
    if (context == Context::Flow) write("<div" + idAttribute(id) + "></div>");
    if (context == Context::Phrasing) write("<span" + idAttribute(id) + "></span>");
}

// The element's id as a valid unique id, noted as a link target (the first of a book id only). An id
// that cannot stand where the element is (inside a table row) is dropped, and no link leads to it.
std::string EpubBook::placeId(const ScannedTag& tag) {
    const Context context = m_frames.empty() ? Context::Flow : m_frames.back().context;
    if (context == Context::Table || context == Context::Row) return {};
    std::string_view raw;
    if (!findRawAttribute(tag.tagText, "id", false, raw)) return {};
    const std::string bookId = decodedText(converted(raw));
    if (bookId.empty()) return {};
    const std::string id = m_ids.claim(bookId);
    if (m_first && !m_plan.ids.count(bookId)) m_plan.ids[bookId] = EpubTarget{m_chapter, id};
    return id;
}

void EpubBook::openBlock(Frame& frame, const char* element, const char* cssClass, Context inner,
                         const std::string& id) {
    const Context context = m_frames.back().context;
    std::string classText;
    if (cssClass && *cssClass) classText = std::string(" class=\"") + cssClass + "\"";
    if (context == Context::Flow) {
        write(std::string("<") + element + classText + idAttribute(id) + ">");
        frame.close = std::string("</") + element + ">";
        frame.context = inner;
    } else if (context == Context::Phrasing) {
        write("<span" + classText + idAttribute(id) + ">");
        frame.close = "</span>";
        frame.context = Context::Phrasing;
    } else {
        frame.context = context;
    }
}

void EpubBook::openInline(Frame& frame, const char* element, const std::string& id) {
    const Context context = m_frames.back().context;
    if (context == Context::Table || context == Context::Row) {
        frame.context = context;
        return;
    }
    write(std::string("<") + element + idAttribute(id) + ">");
    frame.close = std::string("</") + element + ">";
    frame.context = Context::Phrasing;
}

bool EpubBook::insideLink() const {
    return std::any_of(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.link; });
}

int EpubBook::titledSections() const {
    return static_cast<int>(std::count_if(m_frames.begin(), m_frames.end(),
                                          [](const Frame& f) { return f.kind == Kind::Section && f.titled; }));
}

std::string EpubBook::href(const EpubTarget& target) const { return epubChapterFile(target.chapter) + "#" + target.id; }

void EpubBook::bodyTag(const ScannedTag& tag) {
    if (tag.kind == TagKind::Closing) {
        close();
        return;
    }
    open(tag);
    if (tag.kind == TagKind::Empty) close();
}

void EpubBook::open(const ScannedTag& tag) {
    if (startsChapter(tag)) beginChapter();
    const Element element = m_frames.empty() ? Element::Body : elementOf(tag.name);
    Frame frame;
    const Context context = m_frames.empty() ? Context::Flow : m_frames.back().context;
    frame.context = context;
    if (m_frames.empty()) {
        frame.kind = Kind::Body;
        frame.context = Context::Flow;
        const std::string name = attribute(tag, "name");
        m_notesBody = name == "notes" || name == "comments";
        m_bodyTitled = false;
        ++m_bodies;
        const std::string id = placeId(tag);
        m_frames.push_back(frame);
        anchor(Context::Flow, id);
        return;
    }
    Frame& parent = m_frames.back();
    const bool inNote =
        std::any_of(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.kind == Kind::NoteSection; });
    switch (element) {
    case Element::Section:
        if (m_notesBody && parent.kind == Kind::Body && context == Context::Flow) {
            const std::string bookId = attribute(tag, "id");
            const std::string id = placeId(tag);
            frame.kind = Kind::NoteSection;
            write("<aside epub:type=\"footnote\" role=\"doc-footnote\"" + idAttribute(id) + ">");
            frame.close = "</aside>";
            frame.context = Context::Flow;
            const auto back = m_plan.noteRefs.find(bookId);
            if (back != m_plan.noteRefs.end()) frame.back = href(back->second);
        } else {
            frame.kind = Kind::Section;
            anchor(context, placeId(tag));
        }
        break;
    case Element::Title: {
        const bool heading =
            (parent.kind == Kind::Body || (parent.kind == Kind::Section && !inNote)) && context == Context::Flow;
        if (parent.kind == Kind::NoteSection && context == Context::Flow) {
            parent.titled = true;
            frame.kind = Kind::NoteTitle;
            write("<p class=\"note-title\"" + idAttribute(placeId(tag)) + ">");
            frame.close = "</p>";
            frame.context = Context::Phrasing;
            if (!parent.back.empty()) {
                std::string link = "<a href=\"";
                appendEscaped(link, parent.back, true);
                link += "\">";
                write(link);
                frame.close = "</a></p>";
                frame.link = true;
            }
        } else if (heading) {
            const int level =
                std::min(6, 1 + (parent.kind == Kind::Body ? 0 : (m_bodyTitled ? 1 : 0) + titledSections()));
            const int tocLevel = 1 + titledSections() + (m_bodies > 1 && m_bodyTitled ? 1 : 0);
            std::string_view bookIdRaw;
            const bool hasBookId = findRawAttribute(tag.tagText, "id", false, bookIdRaw);
            const std::string id = hasBookId ? placeId(tag) : m_ids.claim("toc-" + std::to_string(++m_headings));
            frame.kind = Kind::Heading;
            write("<h" + std::to_string(level) + idAttribute(id) + ">");
            frame.close = "</h" + std::to_string(level) + ">";
            frame.context = Context::Phrasing;
            const bool listed = parent.kind == Kind::Section || m_bodies > 1;
            if (parent.kind == Kind::Body) m_bodyTitled = true;
            parent.titled = true;
            if (m_first && listed) {
                frame.tocEntry = m_plan.toc.size();
                m_plan.toc.push_back(EpubTocEntry{tocLevel, {}, m_chapter, id});
                m_tocText.clear();
                m_collectTitle = true;
            }
        } else {
            openBlock(frame, "div", "title", Context::Flow, placeId(tag));
        }
        break;
    }
    case Element::P:
        if (parent.kind == Kind::Heading || parent.kind == Kind::NoteTitle) {
            if (parent.paragraphs++ > 0) {
                write("<br/>");
                if (m_collectTitle) appendLimited(m_tocText, " ", kTocTextLimit);
            }
            anchor(Context::Phrasing, placeId(tag));
        } else {
            openBlock(frame, "p", nullptr, Context::Phrasing, placeId(tag));
        }
        break;
    case Element::Subtitle:
        openBlock(frame, "p", "subtitle", Context::Phrasing, placeId(tag));
        break;
    case Element::Epigraph:
        openBlock(frame, "blockquote", "epigraph", Context::Flow, placeId(tag));
        break;
    case Element::Cite:
        openBlock(frame, "blockquote", "cite", Context::Flow, placeId(tag));
        break;
    case Element::Poem:
        openBlock(frame, "div", "poem", Context::Flow, placeId(tag));
        break;
    case Element::Stanza:
        openBlock(frame, "div", "stanza", Context::Flow, placeId(tag));
        break;
    case Element::V:
        openBlock(frame, "p", "v", Context::Phrasing, placeId(tag));
        break;
    case Element::TextAuthor:
        openBlock(frame, "p", "text-author", Context::Phrasing, placeId(tag));
        break;
    case Element::Date:
        openBlock(frame, "p", "date", Context::Phrasing, placeId(tag));
        break;
    case Element::Annotation:
        openBlock(frame, "div", "annotation", Context::Flow, placeId(tag));
        break;
    case Element::EmptyLine:
        anchor(context, placeId(tag));
        if (context == Context::Flow) write("<p class=\"empty-line\"></p>");
        if (context == Context::Phrasing) write("<br/>");
        break;
    case Element::Table:
        openBlock(frame, "table", nullptr, Context::Table, placeId(tag));
        break;
    case Element::Tr:
        if (context == Context::Table) {
            write("<tr>");
            frame.close = "</tr>";
            frame.context = Context::Row;
        } else {
            openBlock(frame, "div", nullptr, Context::Flow, placeId(tag));
        }
        break;
    case Element::Cell:
        if (context == Context::Row) {
            const char* cell = tag.name == "th" ? "th" : "td";
            std::string open = std::string("<") + cell + idAttribute(placeId(tag));
            for (const char* span : {"colspan", "rowspan"}) {
                const std::string value = attribute(tag, span);
                if (!value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos &&
                    std::stoi(value) > 1)
                    open += std::string(" ") + span + "=\"" + std::to_string(std::stoi(value)) + "\"";
            }
            std::string classes;
            const std::string align = attribute(tag, "align");
            if (align == "left" || align == "right" || align == "center" || align == "justify")
                classes = "align-" + align;
            const std::string valign = attribute(tag, "valign");
            if (valign == "top" || valign == "middle" || valign == "bottom")
                classes += (classes.empty() ? "valign-" : " valign-") + valign;
            if (!classes.empty()) open += " class=\"" + classes + "\"";
            write(open + ">");
            frame.close = std::string("</") + cell + ">";
            frame.context = Context::Flow;
        } else {
            openBlock(frame, "div", nullptr, Context::Flow, placeId(tag));
        }
        break;
    case Element::Strong:
        openInline(frame, "strong", placeId(tag));
        break;
    case Element::Emphasis:
        openInline(frame, "em", placeId(tag));
        break;
    case Element::Strikethrough:
        openInline(frame, "s", placeId(tag));
        break;
    case Element::Sub:
        openInline(frame, "sub", placeId(tag));
        break;
    case Element::Sup:
        openInline(frame, "sup", placeId(tag));
        break;
    case Element::Code:
        openInline(frame, "code", placeId(tag));
        break;
    case Element::Style:
        openInline(frame, "span", placeId(tag));
        break;
    case Element::A: {
        const std::string id = placeId(tag);
        const std::string link = attribute(tag, "", true);
        const bool note = attribute(tag, "type") == "note" && link.size() > 1 && link[0] == '#';
        // Every reference to a note has an id; the note links back to the first.
        const std::string refId = note ? m_ids.claim("ref-" + link.substr(1)) : std::string();
        if (note && m_first && (context == Context::Flow || context == Context::Phrasing) &&
            !m_plan.noteRefs.count(link.substr(1)))
            m_plan.noteRefs[link.substr(1)] = EpubTarget{m_chapter, refId};
        std::string target;
        if (!link.empty() && link[0] == '#') {
            const auto found = m_plan.ids.find(link.substr(1));
            if (found != m_plan.ids.end()) target = href(found->second);
        } else {
            target = externalHref(link);
            if (target.empty() && !link.empty()) logOnce("link " + link + ": left out");
        }
        if (insideLink() || context == Context::Table || context == Context::Row || target.empty()) {
            anchor(context, id);
            anchor(context, refId);
            // Phrasing whether or not its link is made: the passes, which may resolve a link differently (the
            // first does not know the ids that come later), then see the same structure.
            if (context == Context::Flow) frame.context = Context::Phrasing;
            break;
        }
        if (!refId.empty()) anchor(context, id);
        std::string open = "<a href=\"";
        appendEscaped(open, target, true);
        open += '"';
        if (note) open += " epub:type=\"noteref\" role=\"doc-noteref\"";
        open += idAttribute(refId.empty() ? id : refId);
        open += '>';
        write(open);
        frame.close = "</a>";
        frame.context = Context::Phrasing;
        frame.link = true;
        break;
    }
    case Element::Image: {
        anchor(context, placeId(tag));
        if (context == Context::Table || context == Context::Row) break;
        const std::string link = attribute(tag, "", true);
        const auto found =
            link.size() > 1 && link[0] == '#' ? m_plan.pictures.find(link.substr(1)) : m_plan.pictures.end();
        if (found == m_plan.pictures.end()) {
            if (!m_first) break;
            // The first pass may not have met the picture yet: its size stands in.
        }
        std::string alt = attribute(tag, "alt");
        if (alt.empty()) alt = attribute(tag, "title");
        alt = collapsedBlanks(alt);
        if (m_first && link.size() > 1 && link[0] == '#') {
            const auto known = m_plan.pictureAlt.emplace(link.substr(1), true).first;
            known->second = known->second && !alt.empty();
        }
        std::string image = "<img src=\"";
        if (found != m_plan.pictures.end()) appendEscaped(image, found->second.file, true);
        image += "\" alt=\"";
        appendEscaped(image, alt, true);
        image += "\"/>";
        write(context == Context::Flow ? "<div class=\"image\">" + image + "</div>" : image);
        break;
    }
    case Element::Body:
    case Element::Unknown:
        // Its text stays; among blocks it is a block of its own ("<ul><li>" of a hand-made book).
        logOnce(std::string(tag.name));
        if (context == Context::Flow)
            openBlock(frame, "div", nullptr, Context::Flow, placeId(tag));
        else
            anchor(context, placeId(tag));
        break;
    }
    m_frames.push_back(std::move(frame));
}

void EpubBook::close() {
    if (m_frames.empty()) return;
    Frame frame = std::move(m_frames.back());
    m_frames.pop_back();
    if (frame.kind == Kind::NoteSection && !frame.titled && !frame.back.empty()) {
        std::string link = "<p class=\"back\"><a href=\"";
        appendEscaped(link, frame.back, true);
        link += "\">\xE2\x86\xA9</a></p>";
        write(link);
    }
    write(frame.close);
    if (frame.tocEntry != SIZE_MAX) {
        m_plan.toc[frame.tocEntry].text = collapsedBlanks(m_tocText);
        m_collectTitle = false;
    }
    if (frame.kind == Kind::Body) endChapter();
}

void EpubBook::finish() {
    while (!m_frames.empty()) close();
    endChapter();
    if (m_picture && m_picture->write) m_zip->endEntry();
    m_picture.reset();
}
