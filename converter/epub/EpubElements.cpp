// The body's elements as XHTML: each element's rule by its group (sections and titles, text blocks,
// tables, styles, links, pictures, unknown elements), the ids they carry and how they close.

#include "epub/EpubBook.h"
#include "epub/EpubBookParts.h"

#include <algorithm>

// The raw value of an attribute in a tag's text, quotes taken off; link: "href" under any prefix.
bool findRawAttribute(std::string_view tag, std::string_view wanted, bool link, std::string_view& value) {
    // Skips the element's name, then reads one attribute after another: a name up to a blank or
    // '=', then an optional value that is either quoted or runs to the next blank. The first
    // matching attribute returns, so a later one of the same name is never seen.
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
            // A quoted value runs to the next matching quote; an unclosed quote takes the rest of
            // the tag, and at then passes the end, which ends the loop.
            if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
                size_t end = tag.find(tag[at], at + 1);
                if (end == std::string_view::npos) end = tag.size();
                found = tag.substr(at + 1, end - at - 1);
                at = end + 1;
            } else {
                // An unquoted value keeps every character up to a blank, so in a x=1/ the value of
                // x is "1/".
                const size_t start = at;
                while (at < tag.size() && !isBlank(tag[at])) ++at;
                found = tag.substr(start, at - start);
            }
        } else if (name.empty()) {
            ++at;
            continue;
        }
        // Example with link set: in image l:href='#c' the name "l:href" ends in ":href", so the
        // value is "#c"; wanted is not looked at.
        const bool match =
            link ? (name == "href" || (name.size() > 5 && name.substr(name.size() - 5) == ":href")) : name == wanted;
        if (match) {
            value = found;
            return true;
        }
    }
    return false;
}

// Searches the table in order and compares names exactly, case included; td and th share the Cell
// rule, and any name not listed is Unknown.
EpubElement elementOf(std::string_view name) {
    static const std::pair<std::string_view, EpubElement> kElements[] = {
        {"body", EpubElement::Body},
        {"section", EpubElement::Section},
        {"title", EpubElement::Title},
        {"p", EpubElement::P},
        {"subtitle", EpubElement::Subtitle},
        {"epigraph", EpubElement::Epigraph},
        {"cite", EpubElement::Cite},
        {"poem", EpubElement::Poem},
        {"stanza", EpubElement::Stanza},
        {"v", EpubElement::V},
        {"text-author", EpubElement::TextAuthor},
        {"date", EpubElement::Date},
        {"annotation", EpubElement::Annotation},
        {"empty-line", EpubElement::EmptyLine},
        {"table", EpubElement::Table},
        {"tr", EpubElement::Tr},
        {"td", EpubElement::Cell},
        {"th", EpubElement::Cell},
        {"strong", EpubElement::Strong},
        {"emphasis", EpubElement::Emphasis},
        {"strikethrough", EpubElement::Strikethrough},
        {"sub", EpubElement::Sub},
        {"sup", EpubElement::Sup},
        {"code", EpubElement::Code},
        {"style", EpubElement::Style},
        {"a", EpubElement::A},
        {"image", EpubElement::Image},
    };
    for (const auto& [elementName, element] : kElements)
        if (elementName == name) return element;
    return EpubElement::Unknown;
}

// Unknown counts as inline, so in bodyTag an unknown tag does not close a stray cell.
bool isInline(EpubElement element) {
    switch (element) {
    case EpubElement::Strong:
    case EpubElement::Emphasis:
    case EpubElement::Strikethrough:
    case EpubElement::Sub:
    case EpubElement::Sup:
    case EpubElement::Code:
    case EpubElement::Style:
    case EpubElement::A:
    case EpubElement::Image:
    case EpubElement::Unknown:
        return true;
    default:
        return false;
    }
}

// Writes an empty element that carries only the id, so links can lead here without wrapping any
// content: a div among blocks, a span in phrasing, and nothing in a table or row, where neither
// may stand.
void EpubBook::anchor(Context context, const std::string& id) {
    if (id.empty()) return;
    if (context == Context::Flow) write("<div" + idAttribute(id) + "></div>");
    if (context == Context::Phrasing) write("<span" + idAttribute(id) + "></span>");
}

// The element's id as a valid unique id, noted as a link target (the first of a book id only). An id
// that cannot stand where the element is (inside a table row) is dropped, and no link leads to it.
std::string EpubBook::placeId(const ScannedTag& tag) {
    // With no frame open, while a body is being opened, the context is Flow.
    const Context context = m_frames.empty() ? Context::Flow : m_frames.back().context;
    if (context == Context::Table || context == Context::Row) return {};
    std::string_view raw;
    if (!findRawAttribute(tag.tagText, "id", false, raw)) return {};
    // The raw value is converted and decoded first; an id that decodes to nothing gives no id.
    const std::string bookId = decodedText(converted(raw));
    if (bookId.empty()) return {};
    // claim gives the id written into the XHTML, which may differ from the book's id. Only the
    // first pass records where a book id ends up, and only for its first element, so links lead to
    // the first of duplicates.
    const std::string id = m_ids.claim(bookId);
    if (m_first && !m_plan.ids.count(bookId)) m_plan.ids[bookId] = EpubTarget{m_chapter, id};
    return id;
}

// m_frames.back() is the parent here, because the new frame is pushed only after the open helpers
// return. Among blocks the element opens with the inner context; in phrasing a span takes its
// place and stays phrasing; in a table or row nothing is written, and the frame keeps that context
// with nothing to close.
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

// In a table or row nothing is written and the frame keeps that context; elsewhere the element
// opens and its content is phrasing, whatever the context around it.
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

// An open link frame at any depth means that a new a would nest inside it.
bool EpubBook::insideLink() const {
    return std::any_of(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.link; });
}

// Counts the open sections that already have a heading; this sets the depth of the next heading
// and of its contents entry.
int EpubBook::titledSections() const {
    return static_cast<int>(std::count_if(m_frames.begin(), m_frames.end(),
                                          [](const Frame& f) { return f.kind == Kind::Section && f.titled; }));
}

std::string EpubBook::href(const EpubTarget& target) const { return epubChapterFile(target.chapter) + "#" + target.id; }

// A closing tag always closes the top frame, whatever its name, so the frame stack alone keeps
// openings and closings paired. An empty tag is opened and closed at once.
void EpubBook::bodyTag(const ScannedTag& tag) {
    // A cell made for text directly in a row holds the inline elements that follow.
    if (!m_strayCellClose.empty() && !isInline(elementOf(tag.name))) closeStrayCell();
    if (tag.kind == TagKind::Closing) {
        close();
        return;
    }
    open(tag);
    if (tag.kind == TagKind::Empty) close();
}

// Each call pushes one frame, the body's through openBody, so each closing tag pops the frame of
// its own opening tag. A new frame starts in its parent's context, and the open helpers change
// that when they write an element.
void EpubBook::open(const ScannedTag& tag) {
    if (startsChapter(tag)) beginChapter();
    // The first tag met with no frame open is taken as the body, whatever its name.
    if (m_frames.empty()) return openBody(tag);
    Frame frame;
    frame.context = m_frames.back().context;
    const EpubElement element = elementOf(tag.name);
    switch (element) {
    case EpubElement::Section:
        openSection(tag, frame);
        break;
    case EpubElement::Title:
        openTitle(tag, frame);
        break;
    case EpubElement::P:
    case EpubElement::Subtitle:
    case EpubElement::Epigraph:
    case EpubElement::Cite:
    case EpubElement::Poem:
    case EpubElement::Stanza:
    case EpubElement::V:
    case EpubElement::TextAuthor:
    case EpubElement::Date:
    case EpubElement::Annotation:
    case EpubElement::EmptyLine:
        openTextBlock(tag, element, frame);
        break;
    case EpubElement::Table:
    case EpubElement::Tr:
    case EpubElement::Cell:
        openTablePart(tag, element, frame);
        break;
    case EpubElement::Strong:
    case EpubElement::Emphasis:
    case EpubElement::Strikethrough:
    case EpubElement::Sub:
    case EpubElement::Sup:
    case EpubElement::Code:
    case EpubElement::Style:
        openStyle(tag, element, frame);
        break;
    case EpubElement::A:
        openLink(tag, frame);
        break;
    case EpubElement::Image:
        // An image changes no frame state: its frame keeps the parent's context and closes
        // nothing.
        openImage(tag, frame.context);
        break;
    case EpubElement::Body:
    // A body inside a body is handled as an unknown element.
    case EpubElement::Unknown:
        openUnknown(tag, frame);
        break;
    }
    m_frames.push_back(std::move(frame));
}

// m_notesBody and m_bodyTitled hold for the current body and are read by sections and titles;
// m_bodies counts the bodies opened so far. The id is placed before the body frame is pushed, so
// placeId sees no frame and takes Flow, and the anchor is written after the push.
void EpubBook::openBody(const ScannedTag& tag) {
    Frame frame;
    frame.kind = Kind::Body;
    frame.context = Context::Flow;
    const std::string name = attribute(tag, "name");
    m_notesBody = name == "notes" || name == "comments";
    m_bodyTitled = false;
    ++m_bodies;
    const std::string id = placeId(tag);
    m_frames.push_back(frame);
    anchor(Context::Flow, id);
}

// A section of a notes body is a note; any other section has no element of its own.
void EpubBook::openSection(const ScannedTag& tag, Frame& frame) {
    const Frame& parent = m_frames.back();
    const Context context = frame.context;
    // Only a section directly in a notes body, among blocks, becomes a footnote aside; deeper
    // sections of a note are ordinary sections.
    if (m_notesBody && parent.kind == Kind::Body && context == Context::Flow) {
        // The book's own id, not the claimed one, is the key into noteRefs, matching openLink,
        // which records references by their link's target.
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
        // An ordinary section writes no element: only its id stays, as an anchor, and its frame
        // keeps the parent's context.
        anchor(context, placeId(tag));
    }
}

// A note's title leads back to its reference; a body's or section's title is a heading in the contents;
// any other title is a block.
void EpubBook::openTitle(const ScannedTag& tag, Frame& frame) {
    Frame& parent = m_frames.back();
    const Context context = frame.context;
    // Looks through every open frame, so a title anywhere inside a note is never a contents
    // heading.
    const bool inNote =
        std::any_of(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.kind == Kind::NoteSection; });
    const bool heading =
        (parent.kind == Kind::Body || (parent.kind == Kind::Section && !inNote)) && context == Context::Flow;
    // A note's title becomes a paragraph. When the note's first reference is known, the whole
    // title is a link back to it, and frame.link stops links inside from nesting.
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
        // The level is counted before parent.titled is set below, so the parent section does not
        // count itself. Example: in a titled body, a section inside one titled section gets 1 + 1
        // + 1 = h3. A body's own title is always h1, and levels stop at 6.
        const int level = std::min(6, 1 + (parent.kind == Kind::Body ? 0 : (m_bodyTitled ? 1 : 0) + titledSections()));
        // The body's title adds a contents level only once more than one body has been opened,
        // since before that a body's title is not listed.
        const int tocLevel = 1 + titledSections() + (m_bodies > 1 && m_bodyTitled ? 1 : 0);
        std::string_view bookIdRaw;
        const bool hasBookId = findRawAttribute(tag.tagText, "id", false, bookIdRaw);
        // A title without an id gets a new "toc-N" id, so that its contents entry has a target.
        const std::string id = hasBookId ? placeId(tag) : m_ids.claim("toc-" + std::to_string(++m_headings));
        frame.kind = Kind::Heading;
        write("<h" + std::to_string(level) + idAttribute(id) + ">");
        frame.close = "</h" + std::to_string(level) + ">";
        frame.context = Context::Phrasing;
        const bool listed = parent.kind == Kind::Section || m_bodies > 1;
        if (parent.kind == Kind::Body) m_bodyTitled = true;
        parent.titled = true;
        // Only the first pass adds contents entries; the entry's text is filled in when this frame
        // closes, from the text collected while m_collectTitle is set.
        if (m_first && listed) {
            frame.tocEntry = m_plan.toc.size();
            m_plan.toc.push_back(EpubTocEntry{tocLevel, {}, m_chapter, id});
            m_tocText.clear();
            m_collectTitle = true;
        }
    } else {
        openBlock(frame, "div", "title", Context::Flow, placeId(tag));
    }
}

// Paragraphs, lines, poems, epigraphs and the other blocks of text, each with its class.
void EpubBook::openTextBlock(const ScannedTag& tag, EpubElement element, Frame& frame) {
    // The blocks that are an element with a class of their own and nothing more.
    static constexpr struct {
        EpubElement element;
        const char* xhtml;
        const char* cssClass;
        Context inner;
    } kPlainBlocks[] = {
        {EpubElement::Subtitle, "p", "subtitle", Context::Phrasing},
        {EpubElement::Epigraph, "blockquote", "epigraph", Context::Flow},
        {EpubElement::Cite, "blockquote", "cite", Context::Flow},
        {EpubElement::Poem, "div", "poem", Context::Flow},
        {EpubElement::Stanza, "div", "stanza", Context::Flow},
        {EpubElement::V, "p", "v", Context::Phrasing},
        {EpubElement::TextAuthor, "p", "text-author", Context::Phrasing},
        {EpubElement::Date, "p", "date", Context::Phrasing},
        {EpubElement::Annotation, "div", "annotation", Context::Flow},
    };
    for (const auto& block : kPlainBlocks)
        if (block.element == element) return openBlock(frame, block.xhtml, block.cssClass, block.inner, placeId(tag));
    Frame& parent = m_frames.back();
    const Context context = frame.context;
    switch (element) {
    case EpubElement::P:
        // A paragraph in a heading or note title cannot be a p there, so it becomes a line of that
        // title. Each line after the first gets a line break before it, and a space in the
        // contents text. The paragraph's frame writes nothing and keeps the parent's phrasing.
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
    case EpubElement::EmptyLine:
        // An empty line is a blank paragraph among blocks, a line break in phrasing, and nothing
        // in a table or row.
        anchor(context, placeId(tag));
        if (context == Context::Flow) write("<p class=\"empty-line\"></p>");
        if (context == Context::Phrasing) write("<br/>");
        break;
    default:
        break;
    }
}

// A table, its rows and cells (with spans and alignment); out of place, each is a block of its own.
void EpubBook::openTablePart(const ScannedTag& tag, EpubElement element, Frame& frame) {
    const Context context = frame.context;
    // A table opens only among blocks; in phrasing openBlock makes it a span, and in a table or
    // row nothing is written.
    if (element == EpubElement::Table) {
        openBlock(frame, "table", nullptr, Context::Table, placeId(tag));
    } else if (element == EpubElement::Tr && context == Context::Table) {
        write("<tr>");
        frame.close = "</tr>";
        frame.context = Context::Row;
    } else if (element == EpubElement::Cell && context == Context::Row) {
        const char* cell = tag.name == "th" ? "th" : "td";
        std::string open = std::string("<") + cell + idAttribute(placeId(tag));
        for (const char* span : {"colspan", "rowspan"}) {
            const std::string value = attribute(tag, span);
            // A span is kept only when it is one to three digits with a value above 1, and it is
            // written back as a number: "007" gives colspan="7", while "1" and "1000" give
            // nothing.
            if (!value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos &&
                std::stoi(value) > 1)
                open += std::string(" ") + span + "=\"" + std::to_string(std::stoi(value)) + "\"";
        }
        std::string classes;
        const std::string align = attribute(tag, "align");
        // Only the listed alignments become classes, joined in one class attribute: align="center"
        // with valign="top" gives class="align-center valign-top".
        if (align == "left" || align == "right" || align == "center" || align == "justify") classes = "align-" + align;
        const std::string valign = attribute(tag, "valign");
        if (valign == "top" || valign == "middle" || valign == "bottom")
            classes += (classes.empty() ? "valign-" : " valign-") + valign;
        if (!classes.empty()) open += " class=\"" + classes + "\"";
        write(open + ">");
        frame.close = std::string("</") + cell + ">";
        // A cell's content is flow, so blocks inside a cell are written as blocks.
        frame.context = Context::Flow;
    } else {
        openBlock(frame, "div", nullptr, Context::Flow, placeId(tag));
    }
}

void EpubBook::openStyle(const ScannedTag& tag, EpubElement element, Frame& frame) {
    static const std::pair<EpubElement, const char*> kStyles[] = {
        {EpubElement::Strong, "strong"}, {EpubElement::Emphasis, "em"}, {EpubElement::Strikethrough, "s"},
        {EpubElement::Sub, "sub"},       {EpubElement::Sup, "sup"},     {EpubElement::Code, "code"},
        {EpubElement::Style, "span"},
    };
    // Each listed style opens its inline element; Style becomes a span.
    for (const auto& [style, xhtml] : kStyles)
        if (style == element) openInline(frame, xhtml, placeId(tag));
}

// A link inside the book, to a note (with an id of its own the note leads back to) or out of it; a
// link that cannot be made keeps its text and ids.
void EpubBook::openLink(const ScannedTag& tag, Frame& frame) {
    const Context context = frame.context;
    const std::string id = placeId(tag);
    const std::string link = attribute(tag, "", true);
    // A note reference needs type "note" and a link to an id in the book.
    const bool note = attribute(tag, "type") == "note" && link.size() > 1 && link[0] == '#';
    // Every reference to a note has an id; the note links back to the first.
    const std::string refId = note ? m_ids.claim("ref-" + link.substr(1)) : std::string();
    // Only the first pass records a note's reference, only the first one, and only where an anchor
    // or link can be written for it.
    if (note && m_first && (context == Context::Flow || context == Context::Phrasing) &&
        !m_plan.noteRefs.count(link.substr(1)))
        m_plan.noteRefs[link.substr(1)] = EpubTarget{m_chapter, refId};
    std::string target;
    // A link to an id in the book leads to the chapter and id that the first pass recorded. Any
    // other link goes through externalHref, and one that it cannot take is logged and kept as text
    // only.
    if (!link.empty() && link[0] == '#') {
        const auto found = m_plan.ids.find(link.substr(1));
        if (found != m_plan.ids.end()) target = href(found->second);
    } else {
        target = externalHref(link);
        if (target.empty() && !link.empty()) logOnce("link " + link + ": left out");
    }
    // Nested links, links in a table or row and links without a target keep only their ids, as
    // anchors.
    if (insideLink() || context == Context::Table || context == Context::Row || target.empty()) {
        anchor(context, id);
        anchor(context, refId);
        // Phrasing whether or not its link is made: the passes, which may resolve a link differently (the
        // first does not know the ids that come later), then see the same structure.
        if (context == Context::Flow) frame.context = Context::Phrasing;
        return;
    }
    // The a carries the reference id when there is one, so the element's own id then goes on an
    // anchor just before it.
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
}

void EpubBook::openImage(const ScannedTag& tag, Context context) {
    anchor(context, placeId(tag));
    // A picture in a table or row is left out; only its id, if any, was placed.
    if (context == Context::Table || context == Context::Row) return;
    const std::string link = attribute(tag, "", true);
    const auto found = link.size() > 1 && link[0] == '#' ? m_plan.pictures.find(link.substr(1)) : m_plan.pictures.end();
    // The second pass writes nothing for an image whose picture was not accepted.
    if (found == m_plan.pictures.end()) {
        if (!m_first) return;
        // The first pass may not have met the picture yet: its size stands in.
    }
    std::string alt = attribute(tag, "alt");
    if (alt.empty()) alt = attribute(tag, "title");
    alt = collapsedBlanks(alt);
    // A picture's pictureAlt stays true only while every image showing it has alt text: a new
    // entry starts true, and each image ANDs in its own result. Example: two images of one
    // picture, the second without alt, leave it false.
    if (m_first && link.size() > 1 && link[0] == '#') {
        const auto known = m_plan.pictureAlt.emplace(link.substr(1), true).first;
        known->second = known->second && !alt.empty();
    }
    std::string image = "<img src=\"";
    if (found != m_plan.pictures.end()) appendEscaped(image, found->second.file, true);
    image += "\" alt=\"";
    appendEscaped(image, alt, true);
    image += "\"/>";
    // Among blocks the picture gets a div of its own; in phrasing the img stands alone.
    write(context == Context::Flow ? "<div class=\"image\">" + image + "</div>" : image);
}

// Its text stays; among blocks it is a block of its own ("<ul><li>" of a hand-made book).
void EpubBook::openUnknown(const ScannedTag& tag, Frame& frame) {
    logOnce(std::string(tag.name));
    // Among blocks an unknown element becomes a div; elsewhere only its id is kept where it can
    // stand, and the frame keeps the parent's context.
    if (frame.context == Context::Flow)
        openBlock(frame, "div", nullptr, Context::Flow, placeId(tag));
    else
        anchor(frame.context, placeId(tag));
}

// Pops the top frame and writes what it needs to close. A note without a title gets a back-link
// paragraph before its closing tag, so a note whose reference is known always leads back to it.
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
    // A heading listed in the contents takes its collected text now, with blanks collapsed, and
    // collecting stops.
    if (frame.tocEntry != SIZE_MAX) {
        m_plan.toc[frame.tocEntry].text = collapsedBlanks(m_tocText);
        m_collectTitle = false;
    }
    // Closing a body ends its chapter.
    if (frame.kind == Kind::Body) endChapter();
}
