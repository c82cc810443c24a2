#include "engine/Translator.h"

#include "engine/AttributeValue.h"
#include "engine/Base64.h"
#include "engine/RunHost.h"
#include "engine/TextHelpers.h"
#include "lang/Lang.h"
#include "platform/File.h"
#include "textfile/TextFile.h"
#include "ui/Messages.h"

#include <algorithm>
#include <string_view>
#include <utility>

using namespace std::string_view_literals;

namespace {

const char* const kMakerAddress = "https://papyrant.org";
const char* const kAnnotationHeading =
    "<FONT face=\"Arial Cyr, Arial\"><DIV align=\"center\"><FONT color=navy size=\"+2\"> Annotation </FONT></DIV>";

// The element rules, in their groups: the document header, the body structure with the contents
// entries, blocks, inline elements, pictures.
// clang-format off
enum class Row {
    FictionBook, Description, Author, NamePart, Contact, BookTitle, Annotation, // header
    Title, Subtitle, Section,                                                   // structure
    P, Table, Tr, Cell, Cite, TextAuthor, Epigraph, Poem, Stanza, V, EmptyLine, // blocks
    A, Strong, Emphasis, Image,                                                 // inline
    Binary,
    Unhandled
};
// clang-format on

[[gnu::always_inline]] inline Row rowOf(std::string_view name) {
    switch (name.size()) {
    case 1:
        if (name == "p") return Row::P;
        if (name == "a") return Row::A;
        if (name == "v") return Row::V;
        break;
    case 2:
        if (name == "tr") return Row::Tr;
        if (name == "th" || name == "td") return Row::Cell;
        break;
    case 4:
        if (name == "cite") return Row::Cite;
        if (name == "poem") return Row::Poem;
        break;
    case 5:
        if (name == "title") return Row::Title;
        if (name == "table") return Row::Table;
        if (name == "email") return Row::Contact;
        if (name == "image") return Row::Image;
        break;
    case 6:
        if (name == "author") return Row::Author;
        if (name == "strong") return Row::Strong;
        if (name == "stanza") return Row::Stanza;
        if (name == "binary") return Row::Binary;
        break;
    case 7:
        if (name == "section") return Row::Section;
        break;
    case 8:
        if (name == "nickname") return Row::NamePart;
        if (name == "subtitle") return Row::Subtitle;
        if (name == "epigraph") return Row::Epigraph;
        if (name == "emphasis") return Row::Emphasis;
        break;
    case 9:
        if (name == "last-name") return Row::NamePart;
        if (name == "home-page") return Row::Contact;
        break;
    case 10:
        if (name == "first-name") return Row::NamePart;
        if (name == "book-title") return Row::BookTitle;
        if (name == "annotation") return Row::Annotation;
        if (name == "empty-line") return Row::EmptyLine;
        break;
    case 11:
        if (name == "FictionBook") return Row::FictionBook;
        if (name == "description") return Row::Description;
        if (name == "middle-name") return Row::NamePart;
        if (name == "text-author") return Row::TextAuthor;
        break;
    default:
        break;
    }
    return Row::Unhandled;
}

// The elements whose blank text is a word space: "<emphasis>a</emphasis> <emphasis>b</emphasis>" must
// not become "ab" on the page. Elsewhere a blank text is layout of the book and stays unwritten.
bool keepsBlankText(std::string_view name) {
    static constexpr std::string_view kElements[] = {
        "p",   "v",   "subtitle", "text-author", "td", "th", "emphasis", "strong", "strikethrough",
        "sub", "sup", "code",     "style",       "a"};
    return std::find(std::begin(kElements), std::end(kElements), name) != std::end(kElements);
}

const std::string_view* findAttribute(const AttributeList& attributes, std::string_view name) {
    for (const Attribute& attribute : attributes)
        if (attribute.first == name) return &attribute.second;
    return nullptr;
}

// The link attribute: "l:href" under any namespace prefix ("xlink:href", ...) or a bare "href".
const std::string_view* findLinkAttribute(const AttributeList& attributes) {
    for (const Attribute& attribute : attributes) {
        const std::string_view name = attribute.first;
        if (name == "href" || (name.size() > 5 && name.compare(name.size() - 5, 5, ":href") == 0))
            return &attribute.second;
    }
    return nullptr;
}

std::string unquoted(std::string_view value) { return DELFIRSTEND(value, "\""); }

bool inSingleQuotes(std::string_view value) {
    return value.size() >= 2 && value.front() == '\'' && value.back() == '\'';
}

// The attribute text of a book's value whose double quotes are gone: single quotes around the whole
// value stay where they hold it together, as the page reads the value the same through them.
std::string pageValue(std::string_view value) {
    return inSingleQuotes(value) ? rawAttributeValue(value) : attributeValue(value);
}

// A link as the page reads it, for judging its scheme.
std::string_view linkTarget(std::string_view value) {
    return inSingleQuotes(value) ? value.substr(1, value.size() - 2) : value;
}

std::string repeated(std::string_view text, int32_t times) {
    std::string result;
    for (int32_t i = 0; i < times; ++i) result += text;
    return result;
}

} // namespace

const std::string kNoAnchor;

struct Translator::Call {
    const ScannedTag& tag;
    const Row row;
    bool noLineBreak = false;
    bool insertion = false;
    std::string_view anchorName; // the anchor this call opened: the run's CSTACK, until the call ends

    bool opening() const { return tag.kind == TagKind::Opening; }
    // Only a closing tag has an entry of its own on the stack; an empty-element tag has no saved
    // anchor, so it never closes its parent's anchor.
    const std::string& savedAnchor() const {
        return tag.kind == TagKind::Closing && !tag.stack.empty() ? tag.stack.top().savedAnchor : kNoAnchor;
    }
    bool inside(TrackedElement element) const { return tag.stack.inside(element); }
    const std::string_view* attribute(std::string_view name) const { return findAttribute(tag.attributes, name); }
};

Translator::Translator(RunState& state, ConversionOptions& options, WriteGuard& guard, TranslatorSetup setup)
    : m_state(state), m_options(options), m_guard(guard), m_setup(std::move(setup)), m_mainOut(m_setup.main, guard),
      m_contentsOut(m_setup.contents, guard) {}

Translator::~Translator() = default;

[[gnu::always_inline]] inline void Translator::routeText(const Call& call, bool alsoContents) {
    if (call.opening()) {
        m_state.CO.push();
        if (alsoContents) m_state.OCO.push();
    } else if (call.tag.kind == TagKind::Closing) { // an empty-element tag pushed nothing, so pops nothing
        m_state.CO.pop();
        if (alsoContents) m_state.OCO.pop();
    }
}

void Translator::openAnchor(Call& call, std::string name) {
    m_state.CSTACK = std::move(name);
    call.anchorName = m_state.CSTACK;
    m_main += "<A name=";
    m_main += pageValue(call.anchorName);
    m_main += '>';
}

// False when the element has no "id" attribute.
[[gnu::always_inline]] inline bool Translator::openAnchorById(Call& call) {
    const std::string_view* id = call.attribute("id");
    if (id) openAnchor(call, unquoted(*id));
    return id != nullptr;
}

// Numbered anchors (CO1, CO2, ...) exist only for the contents.
void Translator::openNumberedAnchor(Call& call) {
    if (m_options.lContents) openAnchor(call, "CO" + std::to_string(m_state.NCOUNT++));
}

// An "id" attribute, even an empty one, takes the place of the numbered anchor.
void Translator::openAnchorByIdOrNumbered(Call& call) {
    if (!openAnchorById(call)) openNumberedAnchor(call);
}

[[gnu::always_inline]] inline void Translator::closeAnchor(Call& call, bool alsoContents) {
    if (call.savedAnchor().empty()) return;
    m_main += "</A>";
    if (alsoContents) m_contents += "</A>";
}

std::string Translator::contentsLink(std::string_view anchorName) const {
    if (anchorName.empty()) return {};
    // A single file links into itself, whatever it is named later.
    const std::string file =
        m_setup.singleFile ? std::string() : localReference(m_setup.nameFile + m_setup.mainExtension);
    std::string link = "<A href=" + attributeValue(file + "#" + std::string(anchorName));
    if (m_options.nContentsLayout != 1) link += " target=\"window-1\"";
    return link + ">";
}

// The file name of a picture: the optional prefix, then the reference with every '/' and '\' (and
// NUL) made '_', so a name can never leave the output folder.
std::string Translator::pictureName(const std::string& reference) const {
    std::string name;
    if (m_options.lPrefixFileName)
        name = (m_options.lOnlyBinaries ? m_setup.nameFile
                                        : (m_setup.namedMain ? *m_setup.namedMain : m_setup.main).oName().FileName()) +
               "_";
    name += reference;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    return name;
}

// A name that cannot be looked at is not taken for a reserved file: creating the picture then fails
// with its own message, and nothing is replaced.
bool Translator::isReserved(const std::string& path) const {
    return std::any_of(m_setup.reservedPaths.begin(), m_setup.reservedPaths.end(), [&](const std::string& reserved) {
        return platform::sameFile(path, reserved) == platform::Sameness::Same;
    });
}

void Translator::binaryOpening(Call& call) {
    const std::string_view* id = call.attribute("id");
    if (!id) return;
    // The first picture of an id is the picture (as in a single file): a later one gets no file, no question.
    if (!m_pictureIds.insert(unquoted(*id)).second) return;
    const std::string name = pictureName(unquoted(*id));
    const std::string path = m_setup.outputFolder + name;
    // A name that leaves no file name, or one that would replace the book, a file of this run or a file
    // the host protects, gets no file and no question.
    if (name.empty() || name == "." || name == ".." || isReserved(path) || m_setup.host.isProtected(path)) return;
    if (!m_options.lConvertBinaries && !ASkYN(GetLangToken("400025", std::string(*id)), 1)) return;
    m_binaryFile = std::make_unique<TextFile>();
    m_binaryFile->lRewrite(m_options.lOverwrite);
    // The name comes from the book: a link at its place (unpacked beside the book from the same
    // archive, say, or planted meanwhile) must never lead the write out of the output folder.
    m_binaryFile->lNoFollow(true);
    m_binaryFile->Create(path);
    if (!m_binaryFile->lError()) {
        m_state.F2 = true;
        m_setup.host.setStageCaption(std::string(*id));
    }
}

void Translator::binaryClosing(Call& call) {
    if (!m_binaryFile) return;
    const std::string_view text = call.tag.pending;
    if (m_decoder) {
        // The text came in pieces, which the decoder has taken: this is its rest.
        if (!m_guard.failed && !(m_decoder->feed(text) && m_decoder->finish())) m_guard.failed = true;
        m_decoder.reset();
    } else {
        m_setup.host.setProgressRange(RunHost::Progress::Stage, ProgressScale(text.size())(text.size()));
        m_setup.host.setProgressPosition(RunHost::Progress::Stage, 0);
        if (!m_guard.failed && !DECODEBASE64(text, *m_binaryFile, m_setup.host)) m_guard.failed = true;
    }
    // A small picture's bytes reach the disk only now: a write that fails here fails the run too.
    if (!m_binaryFile->Flush(!m_guard.failed)) m_guard.failed = true;
    m_binaryFile->Close();
    m_binaryFile.reset();
    m_state.F2 = false;
}

bool Translator::headerElement(Call& call) {
    const bool opening = call.opening();
    const bool inTitleInfo = call.inside(TrackedElement::TitleInfo);
    const bool layout1 = m_options.nContentsLayout == 1;
    switch (call.row) {
    case Row::FictionBook:
        if (opening) {
            m_main += "<HTML>";
            call.insertion = true; // a book without a description gets its contents right after "<HTML>"
        } else {
            m_main += "</BODY>\r\n</HTML>";
        }
        if (!layout1) m_contents = m_main;
        return true;
    case Row::Description:
        if (opening) {
            m_main += "<HEAD>\r\n<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=";
            m_main += m_state.hasCharset ? quotedAttributeText(m_state.charset) : std::string("utf-8");
            m_main += "\">\r\n<META name=\"autor\" content=\"Created by Papyrant, =Orvane= Software Development, ";
            m_main += kMakerAddress;
            m_main += "\">\r\n</HEAD>\r\n";
            if (m_options.lBackground) {
                m_main += "<BODY BACKGROUND=\"";
                if (m_setup.singleFile)
                    noteAddress({}, "Paper.jpg", true);
                else
                    m_main += "Paper.jpg";
                m_main += "\">\r\n";
            }
            if (!layout1) m_contents = m_main;
        } else {
            m_main += "<HR>";
            call.insertion = true;
        }
        return true;
    case Row::Author:
        if (!inTitleInfo) return false;
        m_main.appendEither(opening, "<FONT color=navy><DIV align=center><H2>", "</H2></DIV></FONT>");
        return true;
    case Row::NamePart:
        if (!inTitleInfo) return false;
        m_main.appendEither(opening, "<U>", " </U>");
        call.noLineBreak = !opening;
        routeText(call);
        return true;
    case Row::Contact:
        if (!inTitleInfo) return false;
        m_main.appendEither(opening, "<H3><U>", " </U></H3>");
        routeText(call);
        return true;
    case Row::BookTitle:
        if (!inTitleInfo) return false;
        if (opening) {
            m_main += "<FONT color=navy><DIV align=center><H2>";
            openNumberedAnchor(call);
            m_contents = "<FONT color=navy><DIV align=left><H5>" + contentsLink(call.anchorName);
        } else {
            closeAnchor(call, true);
            m_main += "</H2></DIV></FONT>";
            m_contents += "</H5></DIV></FONT>";
        }
        routeText(call, true);
        return true;
    case Row::Annotation:
        if (opening) {
            m_main += kAnnotationHeading;
            m_main += "\r\n<I><P align=\"justify\">&nbsp;&nbsp;&nbsp;&nbsp;";
            openAnchorByIdOrNumbered(call);
            m_contents = "<LI><FONT color=navy size=\"-1\">" + contentsLink(call.anchorName) + " Annotation " +
                         (call.anchorName.empty() ? "" : "</A>") + "</FONT></LI>";
        } else {
            closeAnchor(call);
            m_main += "</P></I>";
        }
        routeText(call);
        return true;
    default:
        return false;
    }
}

bool Translator::structureElement(Call& call) {
    const bool opening = call.opening();
    switch (call.row) {
    case Row::Title:
        if (!call.inside(TrackedElement::Body)) return false;
        if (call.inside(TrackedElement::Poem)) {
            m_main.appendEither(opening, "<FONT color=green><H3>", "</H3></FONT>");
        } else if (opening) {
            m_main += "<FONT color=navy align=center><H2>";
            openNumberedAnchor(call);
            m_contents = "<LI><FONT color=navy size=\"-1\">" + contentsLink(call.anchorName);
        } else {
            closeAnchor(call, true);
            m_main += "</H2></FONT>";
            m_contents += "</FONT></LI>";
        }
        routeText(call, true);
        return true;
    case Row::Subtitle:
        if (!call.inside(TrackedElement::Body)) return false;
        if (opening) {
            m_main += "<FONT color=green><H3><CENTER>";
            openAnchorByIdOrNumbered(call);
            m_contents = "<DIR><LI><FONT color=green size=\"-1\">" + contentsLink(call.anchorName);
        } else {
            closeAnchor(call, true);
            m_main += "</CENTER></H3></FONT>";
            m_contents += "</FONT></LI></DIR>";
        }
        routeText(call, true);
        return true;
    case Row::Section:
        if (opening) {
            openAnchorById(call);
            m_contents = "<UL>";
        } else {
            closeAnchor(call);
            m_contents = "</UL>";
        }
        return true;
    default:
        return false;
    }
}

[[gnu::always_inline]] inline bool Translator::blockElement(Call& call) {
    const bool opening = call.opening();
    switch (call.row) {
    case Row::P:
        if (!call.inside(TrackedElement::Body)) return false;
        if (opening) {
            const bool centred = (call.inside(TrackedElement::Title) && !call.inside(TrackedElement::Poem)) ||
                                 call.inside(TrackedElement::Subtitle);
            m_main.appendEither(m_options.lWideSpacing, "<P ALIGN=", "<DIV ALIGN=");
            m_main.appendEither(centred, "\"center\">", "\"justify\">&nbsp;&nbsp;&nbsp;&nbsp;");
            openAnchorById(call);
        } else {
            closeAnchor(call);
            m_main.appendEither(m_options.lWideSpacing, "</P>", "</DIV>");
        }
        routeText(call);
        return true;
    case Row::Table:
        m_main.appendEither(opening, "<TABLE border=\"3\" bordercolor=\"#000000\">", "</TABLE>");
        routeText(call);
        return true;
    case Row::Tr:
        m_main.appendEither(opening, "<TR>", "</TR>");
        return true;
    case Row::Cell:
        if (!opening) {
            m_main += "</TD>";
            return true;
        }
        m_main += "<TD";
        for (const char* name : {"colspan", "rowspan", "align"}) {
            if (const std::string_view* value = call.attribute(name)) {
                m_main += ' ';
                m_main += name;
                m_main += '=';
                m_main += rawAttributeValue(*value);
            }
        }
        m_main += ">";
        return true;
    case Row::Cite:
    case Row::TextAuthor:
    case Row::Epigraph:
    case Row::Poem: {
        const int32_t indents = std::max<int32_t>(0, m_options.nEpigraphIndents);
        if (opening) {
            if (call.row == Row::Cite) m_main += "<FONT color=navy size=\"+1\"><TT>";
            if (call.row == Row::TextAuthor)
                m_main += "<I><FONT color=maroon  face=\"Times New Roman\">&nbsp;&nbsp;&nbsp;&nbsp;";
            if (call.row == Row::Epigraph) m_main += "<FONT color=blue><BLOCKQUOTE>" + repeated("<DIR>", indents);
            if (call.row == Row::Poem) m_main += "<FONT color=green><DIR><DIR><DIR><DIR><DIR><DIR><DIR>";
            openAnchorById(call);
        } else {
            closeAnchor(call);
            if (call.row == Row::Cite) m_main += "</TT></FONT>";
            if (call.row == Row::TextAuthor) m_main += "</FONT></I>";
            if (call.row == Row::Epigraph) m_main += repeated("</DIR>", indents) + "</BLOCKQUOTE></FONT>";
            if (call.row == Row::Poem) m_main += "</DIR></DIR></DIR></DIR></DIR></DIR></DIR></FONT>";
        }
        routeText(call);
        return true;
    }
    case Row::Stanza:
        if (!opening) m_main += "<P> </P>";
        return true;
    case Row::V:
        if (!opening) m_main += "<BR>";
        routeText(call);
        return true;
    case Row::EmptyLine:
        m_main += "<P> </P>";
        return true;
    default:
        return false;
    }
}

bool Translator::inlineElement(Call& call) {
    const bool opening = call.opening();
    switch (call.row) {
    case Row::A:
        if (opening) {
            if (const std::string_view* href = findLinkAttribute(call.tag.attributes)) {
                const std::string_view link = withoutFirstEnd(*href, "\"");
                if (isSafeLink(linkTarget(link))) {
                    m_main += "<A href=";
                    m_main += pageValue(link);
                    m_main += "><FONT color=blue>";
                } else {
                    // Not a link: its text stays, in the link's colour, and the log names it.
                    m_main += "<A><FONT color=blue>";
                    if (m_options.lLog)
                        m_guard.write(m_setup.log, std::string(call.tag.name) + " " + std::string(link) + "\r\n");
                }
            }
        } else {
            m_main += "</FONT></A>";
            call.noLineBreak = true;
        }
        return true;
    case Row::Strong:
    case Row::Emphasis:
        if (!call.inside(TrackedElement::Body)) return false;
        if (opening) {
            m_main.appendEither(call.row == Row::Strong, "<B>", "<I>");
        } else {
            m_main.appendEither(call.row == Row::Strong, "</B>", "</I>");
            call.noLineBreak = true;
        }
        return true;
    case Row::Image:
        // Without a link there is no picture to show: the tag (also an image's own end tag) writes nothing.
        if (const std::string_view* href = findLinkAttribute(call.tag.attributes)) {
            const std::string reference = unquoted(*href);
            const std::string id = reference.empty() ? reference : reference.substr(1);
            m_main += "<CENTER><IMG src=\"";
            if (m_setup.singleFile)
                noteAddress(id, localReference(pictureName(id)), false);
            else
                m_main += quotedAttributeText(localReference(pictureName(id)));
            m_main += "\"";
            if (const std::string_view* id = call.attribute("id")) {
                m_main += " name=";
                m_main += pageValue(withoutFirstEnd(*id, "\""));
            }
            m_main += "></CENTER>";
        }
        return true;
    default:
        return false;
    }
}

void Translator::noteAddress(const std::string& id, const std::string& fileName, bool background) {
    m_addresses.push_back({m_main.size(), id, fileName, background});
}

// The text of the first <binary> of each id: from after its opening tag to its closing tag.
void Translator::notePicture(Call& call) {
    if (call.opening()) {
        m_singlePictureId.clear();
        const std::string_view* id = call.attribute("id");
        if (!id) return;
        const std::string_view* type = call.attribute("content-type");
        const auto [entry, added] = m_setup.singleFile->pictures.try_emplace(unquoted(*id));
        if (!added) return;
        entry->second.contentType = type ? unquoted(*type) : std::string();
        entry->second.start = call.tag.endOffset;
        m_singlePictureId = entry->first;
    } else if (!m_singlePictureId.empty()) { // closing, or an empty tag, which ends the picture's file too
        SingleFileParts::Picture& picture = m_setup.singleFile->pictures[m_singlePictureId];
        picture.end = call.tag.openOffset;
        picture.complete = true;
        m_singlePictureId.clear();
    }
}

bool Translator::binaryElement(Call& call) {
    if (m_setup.singleFile) {
        notePicture(call);
        return true;
    }
    if (call.opening())
        binaryOpening(call);
    else if (m_state.F2) // F2 as it was when the call began: a file waits for this text
        binaryClosing(call);
    return true;
}

[[gnu::always_inline]] inline void Translator::dispatch(Call& call) {
    const bool handled = call.row <= Row::Annotation  ? headerElement(call)
                         : call.row <= Row::Section   ? structureElement(call)
                         : call.row <= Row::EmptyLine ? blockElement(call)
                         : call.row <= Row::Image     ? inlineElement(call)
                         : call.row == Row::Binary    ? binaryElement(call)
                                                      : false;
    if (handled) return;
    // Unhandled element (also a known element outside the context its rule needs).
    if (m_options.lLog && (call.tag.kind == TagKind::Opening || call.tag.kind == TagKind::Empty))
        m_guard.write(m_setup.log, std::string(call.tag.name) + "\r\n");
}

void Translator::textPiece(const TextPiece& piece) {
    if (!m_text.started) {
        // The routing of the whole text is that of the call its tag will make: the lists, the stack and
        // the waiting picture change only at tags.
        const bool writes = !m_options.lOnlyBinaries;
        m_text.started = true;
        m_text.toMain = writes && !m_state.CO.empty();
        m_text.forced = !piece.stack.empty() && keepsBlankText(piece.stack.top().name);
        m_text.toContents = writes && !m_state.OCO.empty() && m_options.lContents;
        m_text.toPicture = m_state.F2 && m_binaryFile;
        m_text.mainStart = m_mainOut.position();
        m_text.contentsStart = m_contentsOut.position();
        if (m_text.toPicture) {
            // The text's length is not known yet: the stage bar's range is what the book has left.
            m_text.pictureStart = m_binaryFile->GetCur().nCur();
            const uint64_t bound = piece.text.size() + piece.bookLeft;
            const ProgressScale progress(bound);
            m_setup.host.setProgressRange(RunHost::Progress::Stage, progress(bound));
            m_setup.host.setProgressPosition(RunHost::Progress::Stage, 0);
            m_decoder = std::make_unique<Base64Decoder>(*m_binaryFile, m_setup.host, progress);
        }
    }
    if (m_guard.failed) return;
    m_text.blank = m_text.blank && isBlankText(piece.text);
    if (m_text.toMain) m_mainOut.write(piece.text, true);
    if (m_text.toContents) m_contentsOut.write(piece.text, true);
    if (m_text.toPicture) m_decoder->feed(piece.text);
}

void Translator::finish() {
    m_mainOut.flush();
    m_contentsOut.flush();
}

void Translator::textDropped() {
    const LongText text = std::exchange(m_text, LongText{});
    if (text.toMain) m_mainOut.truncate(text.mainStart);
    if (text.toContents) m_contentsOut.truncate(text.contentsStart);
    if (text.toPicture) undoPicture(text);
}

// The picture's text was not the one before its closing tag: what was decoded of it goes.
void Translator::undoPicture(const LongText& text) {
    m_decoder.reset();
    if (m_binaryFile) m_binaryFile->Truncate(text.pictureStart);
}

// The rest of a text whose pieces went on: the whole text decides. A blank one is cut out again where
// the tag's text would have been skipped; otherwise the rest follows the pieces, blank or not.
void Translator::writeLastPiece(const LongText& text, const ScannedTag& tag) {
    const bool blank = text.blank && isBlankText(tag.pending);
    if (text.toMain) {
        if (blank && !text.forced)
            m_mainOut.truncate(text.mainStart);
        else
            m_mainOut.write(tag.pending, true);
    }
    if (text.toContents) {
        if (blank) {
            m_contentsOut.truncate(text.contentsStart);
        } else {
            m_contentsOut.write(tag.pending, true);
            m_contentsOut.write(" ", true);
        }
    }
}

void Translator::ANALIZ(const ScannedTag& tag) {
    const bool longText = m_text.started; // the text before this tag went on in pieces
    if (longText) {
        // Only a picture's closing (or empty) tag decodes the text before it.
        if (m_text.toPicture && !(tag.name == "binary" && (tag.kind == TagKind::Closing || tag.kind == TagKind::Empty)))
            undoPicture(m_text);
        if (m_options.lOnlyBinaries) m_text = LongText{};
    }
    if (m_options.lOnlyBinaries && tag.name != "binary") return;
    // The text of this call is routed by the lists as they were when the call began.
    const bool toMain = !m_state.CO.empty();
    const bool toContents = !m_state.OCO.empty();
    m_main.clear();
    m_contents.clear();
    Call call{tag, rowOf(tag.name), false, false, {}};
    // Only the text after a tag inside a picture is decoded: the picture's text starts there.
    if (!m_singlePictureId.empty() && call.row != Row::Binary)
        m_setup.singleFile->pictures[m_singlePictureId].start = tag.endOffset;

    if (tag.kind == TagKind::ProcessingInstruction) {
        if (const std::string_view* encoding = call.attribute("encoding")) {
            m_state.charset = unquoted(*encoding);
            m_state.hasCharset = true;
        }
    } else {
        dispatch(call);
    }

    if (!m_options.lOnlyBinaries) {
        // Written as it stands (forced) inside an element that keeps blank text; the contents stream
        // keeps dropping it.
        if (longText) {
            writeLastPiece(m_text, tag);
            m_text = LongText{};
        } else {
            // Only a text that starts blank can be blank: the element's rule is looked up for those alone.
            const std::string_view text = tag.pending;
            if (toMain && !text.empty()) {
                m_mainOut.write(text, startsBlank(text) && !tag.stack.empty() && keepsBlankText(tag.stack.top().name));
            }
            // The contents takes the text with a space after it, unless the text is blank.
            if (toContents && m_options.lContents && !isBlankText(text)) {
                m_contentsOut.write(text, true);
                m_contentsOut.write(" ", true);
            }
        }
        const bool lineBreak = (tag.kind == TagKind::Closing || tag.kind == TagKind::Empty) && !call.noLineBreak;
        if (lineBreak) m_main += "\r\n";
        if (!m_addresses.empty()) {
            const uint64_t base = m_mainOut.position();
            for (SingleFileParts::Address& address : m_addresses) {
                address.offset += base;
                m_setup.singleFile->addresses.push_back(std::move(address));
            }
            m_addresses.clear();
        }
        m_mainOut.write(m_main.view());
        if (m_options.lContents) {
            if (lineBreak) m_contents += "\r\n";
            m_contentsOut.write(m_contents.view());
        }
    }
    if (call.insertion && m_options.nContentsLayout == 1) m_state.NINSCONT = m_mainOut.position();
}
