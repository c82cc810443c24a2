// The run of the tag handler: tags routed to the description, the pictures or the body; the body's text
// converted and escaped; chapters begun and ended where the first pass planned them.

#include "epub/EpubBook.h"
#include "epub/BookBytes.h"
#include "epub/EpubBookParts.h"
#include "epub/ZipWriter.h"

#include <algorithm>
#include <cstdio>

// Chapters count from 0 but their files from 1, four digits wide: chapter 0 gives c0001.xhtml, and
// chapter 11 gives c0012.xhtml.
std::string epubChapterFile(size_t chapter) {
    char name[32];
    std::snprintf(name, sizeof name, "c%04zu.xhtml", chapter + 1);
    return name;
}

EpubBook::EpubBook(EpubPlan& plan, ZipWriter* zip, std::string lang, std::string title)
    : m_plan(plan), m_zip(zip), m_first(zip == nullptr), m_lang(std::move(lang)), m_title(std::move(title)),
      m_converter(std::make_unique<TextConverter>(plan.encoding)) {}

EpubBook::~EpubBook() = default;

void EpubBook::logOnce(const std::string& line) {
    // Only the first pass logs, so the second pass repeats none of it. The set drops repeated
    // lines, and the log stops taking lines at 1000.
    if (m_first && m_plan.log.size() < 1000 && m_logged.insert(line).second) m_plan.log.push_back(line);
}

void EpubBook::chooseEncoding(const std::string& declared) {
    m_encodingChosen = true;
    const std::string chosen = encodingToRead(declared, m_plan.head);
    // With no declaration and the bytes agreeing with the plan's encoding, the current converter
    // stays.
    if (chosen == m_plan.encoding && declared.empty()) return;
    m_plan.encoding = chosen;
    m_converter = std::make_unique<TextConverter>(m_plan.encoding);
    if (chosen != declared)
        logOnce("encoding " + (declared.empty() ? std::string("UTF-8 (none declared)") : declared) +
                " declared, but the text is " + chosen + ": read as " + chosen);
    if (!m_converter->known()) logOnce("encoding " + m_plan.encoding + ": unknown, read as UTF-8");
}

std::string EpubBook::converted(std::string_view raw) {
    std::string utf8;
    m_converter->convert(raw, utf8);
    return utf8;
}

std::string EpubBook::attribute(const ScannedTag& tag, std::string_view name, bool link) {
    std::string_view raw;
    // A missing attribute gives an empty string. A found value is converted to UTF-8 before its
    // references are decoded.
    if (!findRawAttribute(tag.tagText, name, link, raw)) return {};
    return decodedText(converted(raw));
}

void EpubBook::write(std::string_view xhtml) {
    // The count grows even without a zip, because the first pass's chapter breaks in startsChapter
    // read it.
    m_chapterBytes += xhtml.size();
    if (!m_zip) return;
    // A long text (a piece of a long paragraph) goes on as it is, without a copy.
    if (xhtml.size() >= 64 * 1024) {
        // What m_out already holds goes first, so the zip gets the bytes in order.
        m_zip->write(m_out);
        m_out.clear();
        m_zip->write(xhtml);
        return;
    }
    m_out.append(xhtml);
    // Smaller writes gather in m_out and reach the zip in blocks of at least 64 KiB.
    if (m_out.size() >= 64 * 1024) {
        m_zip->write(m_out);
        m_out.clear();
    }
}

// A piece is passed as not final, so the converter and the decoder are told that more of the same
// text follows.
void EpubBook::piece(const TextPiece& piece) { text(piece.text, false); }

void EpubBook::repaired(const ScanRepair& repair) {
    const std::string element(repair.element), at = " (byte " + std::to_string(repair.offset) + ")";
    switch (repair.kind) {
    case ScanRepair::Kind::ClosedInside:
        logOnce("tags: <" + element + "> closed by </" + std::string(repair.closedBy) + ">" + at);
        break;
    case ScanRepair::Kind::DroppedStray:
        logOnce("tags: </" + element + "> closes no open element, dropped" + at);
        break;
    case ScanRepair::Kind::ClosedAtEnd:
        logOnce("tags: <" + element + "> still open at the end, closed");
        break;
    case ScanRepair::Kind::KeptAsText:
        logOnce("tags: a \"<\" that begins no tag, kept as text" + at);
        break;
    }
}

void EpubBook::text(std::string_view raw, bool final) {
    // While a picture is open, every text belongs to it.
    if (m_picture) {
        pictureText(raw, final);
        return;
    }
    // An empty final text still goes on, so the converter and the decoder see the text end.
    if (raw.empty() && !final) return;
    if (m_description > 0) {
        // Only the first pass gathers the description's fields.
        if (!m_first) return;
        const std::string plain = decodedText(converted(raw));
        appendLimited(m_fieldText, plain, kFieldLimit);
        if (m_inAnnotation) appendLimited(m_annotation, plain, kFieldLimit);
        return;
    }
    if (m_frames.empty() || !m_chapterOpen) return;
    const Context context = m_frames.back().context;
    const bool inTable = context == Context::Table || context == Context::Row;
    // A blank text between blocks or table parts is left out only when it arrives whole. Once
    // pieces of it went out, m_inPieces keeps its end from being dropped.
    if ((context == Context::Flow || inTable) && final && !m_inPieces && blankText(raw)) return;
    // The cell opens once. A non-empty m_strayCellClose marks it open until closeStrayCell writes
    // its end.
    if (inTable && m_strayCellClose.empty()) {
        // Text directly in a table or a row: a cell of its own keeps it.
        logOnce("text directly in a table row: kept in a cell of its own");
        write(context == Context::Table ? "<tr><td>" : "<td>");
        m_strayCellClose = context == Context::Table ? "</td></tr>" : "</td>";
    }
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
    // A 20 KiB piece uses the local buffers, while a 10 KiB paragraph reuses the members.
    const bool isLong = raw.size() > 16 * 1024;
    std::string& utf8 = isLong ? longUtf8 : m_utf8;
    std::string& escaped = isLong ? longEscaped : m_escaped;
    utf8.clear();
    // The reserve adds an eighth plus 16 bytes: 800 raw bytes reserve 916.
    utf8.reserve(raw.size() + raw.size() / 8 + 16);
    m_converter->convert(raw, utf8, final);
    escaped.clear();
    escaped.reserve(utf8.size() + utf8.size() / 8 + 16);
    m_decoder.feed(utf8, escaped, final);
    if (m_collectTitle) appendLimited(m_tocText, decodedText(utf8), kTocTextLimit);
    write(escaped);
}

void EpubBook::tag(const ScannedTag& tag) {
    // The text before a tag ends at that tag, so it is passed as final.
    text(tag.pending, true);
    const bool declaration = tag.kind == TagKind::ProcessingInstruction && tag.name == "xml";
    // Any other tag before an XML declaration means none was declared, which chooseEncoding checks
    // against the head as UTF-8.
    if (m_first && !m_encodingChosen && !declaration) chooseEncoding({});
    if (tag.kind == TagKind::ProcessingInstruction) {
        // Only the first pass reads the declaration, and only outside a body. The second pass
        // converts with the plan's encoding.
        if (declaration && m_first && m_frames.empty()) {
            std::string_view encoding;
            if (findRawAttribute(tag.tagText, "encoding", false, encoding)) chooseEncoding(std::string(encoding));
        }
        return;
    }
    // An open picture takes every tag, so it is checked before the bodies and the description.
    if (m_picture || tag.name == "binary") return binaryTag(tag);
    // Once a body frame is open, every tag goes to bodyTag. Before that, only an opening body
    // starts one.
    if (!m_frames.empty() || (tag.name == "body" && tag.kind == TagKind::Opening)) return bodyTag(tag);
    if (tag.name == "description") {
        if (tag.kind == TagKind::Opening) ++m_description;
        if (tag.kind == TagKind::Closing && m_description > 0) --m_description;
        return;
    }
    if (m_description > 0) return descriptionTag(tag);
}

bool EpubBook::startsChapter(const ScannedTag& tag) {
    if (!m_first) {
        // The second pass starts chapters only at the offsets the first pass recorded, in order,
        // so both passes cut at the same tags.
        if (m_nextStart < m_plan.chapterStarts.size() && m_plan.chapterStarts[m_nextStart] == tag.openOffset) {
            ++m_nextStart;
            return true;
        }
        return false;
    }
    const EpubElement element = elementOf(tag.name);
    bool starts = m_frames.empty();
    const bool atTop = std::all_of(m_frames.begin(), m_frames.end(),
                                   [](const Frame& f) { return f.close.empty() && f.context == Context::Flow; });
    // Otherwise a break falls only between top-level blocks (every open frame a plain Flow with no
    // element of its own), and never while the chapter is still empty.
    if (!starts && atTop && !m_frames.empty() && !isInline(element) && m_chapterBytes > 0) {
        if (element == EpubElement::Section && m_frames.size() == 1 && !m_notesBody) starts = true;
        // A chapter of 300 KiB therefore ends at its next top-level block.
        if (m_chapterBytes > kChapterBound) starts = true;
    }
    if (starts) m_plan.chapterStarts.push_back(tag.openOffset);
    return starts;
}

void EpubBook::beginChapter() {
    // Ending the open chapter first keeps zip entries from overlapping.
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
    // endChapter left m_out empty. The head's bytes are not counted, since m_chapterBytes restarts
    // at 0.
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
    // After the first pass ends, the plan holds the number of chapters.
    if (m_first) m_plan.chapters = m_chapter;
}

void EpubBook::closeStrayCell() {
    write(m_strayCellClose);
    m_strayCellClose.clear();
}

void EpubBook::finish() {
    // The stray cell's end is written before the frames close, so it lands inside the row or table
    // it opened in.
    closeStrayCell();
    while (!m_frames.empty()) close();
    endChapter();
    // A picture still open at the end has its zip entry ended if one was begun for it.
    if (m_picture && m_picture->write) m_zip->endEntry();
    m_picture.reset();
}
