#pragma once
// The EPUB writer's tag handler: the book's description, its bodies as XHTML chapters and its pictures.
// It runs twice over the same tags. The first pass (no zip) learns the plan: where chapters begin, which
// file each id lands in, the contents, the pictures that a reader shows, the metadata. The second pass
// follows that plan and writes the chapters and pictures into the zip, so every link resolves to the
// file and fragment the first pass found, also to an id that comes after the link.

#include "engine/ScannedTag.h"
#include "engine/Scanner.h"
#include "epub/EpubText.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class ZipWriter;
enum class EpubElement : uint8_t;

struct EpubPerson {
    std::string first, middle, last, nick;
    std::string displayName() const; // "First Middle Last", else the nickname
    std::string fileAs() const;      // "Last, First Middle"
};

// The description's fields, as UTF-8 text without escapes.
struct EpubMetadata {
    std::string title, documentId, lang, date, year, publisher, isbn, annotation, coverId;
    std::vector<EpubPerson> authors, translators;
    std::vector<std::string> genres;
    std::string seriesName, seriesNumber;
};

struct EpubTarget {
    size_t chapter = 0;
    std::string id;
};

struct EpubPicture {
    std::string file; // its name in the package
    std::string mediaType;
};

struct EpubTocEntry {
    int level = 1;
    std::string text;
    size_t chapter = 0;
    std::string id;
};

// What the first pass learns and the second follows.
struct EpubPlan {
    std::string head; // the book's first bytes, which the first pass reads its encoding from
    std::string encoding;
    EpubMetadata metadata;
    std::vector<uint64_t> chapterStarts; // the book offsets of the tags that begin a chapter
    size_t chapters = 0;
    std::unordered_map<std::string, EpubTarget> ids;      // the book's id: where it landed
    std::unordered_map<std::string, EpubTarget> noteRefs; // a note's id: its first reference
    std::unordered_map<std::string, EpubPicture> pictures;
    std::vector<std::string> pictureOrder; // the pictures' ids in book order
    // The pictures the text shows (a link's id), and whether every showing of one has a text alternative.
    std::unordered_map<std::string, bool> pictureAlt;
    std::vector<EpubTocEntry> toc;
    std::vector<std::string> log; // elements left out, pictures dropped
};

std::string epubChapterFile(size_t chapter);

// A chapter grows past this many bytes of XHTML only until its next block at the top.
constexpr uint64_t kChapterBound = 256 * 1024;

class EpubBook {
public:
    // zip null: the first pass, which fills plan. Otherwise the second, which follows it.
    EpubBook(EpubPlan& plan, ZipWriter* zip, std::string lang, std::string title);
    ~EpubBook();

    void tag(const ScannedTag& tag);
    void piece(const TextPiece& piece);
    // The scanner mended the book's tags here (logged by the first pass; both passes get the same).
    void repaired(const ScanRepair& repair);
    // The book ended: open chapters and pictures are closed.
    void finish();

private:
    enum class Context : uint8_t { Flow, Phrasing, Table, Row };
    enum class Kind : uint8_t { Other, Body, Section, NoteSection, Heading, NoteTitle, Link };
    struct Frame {
        Kind kind = Kind::Other;
        Context context = Context::Flow;
        std::string close; // what ends it in the XHTML; empty: it has no element of its own
        bool titled = false;
        bool link = false;  // an <a> is open in it
        int paragraphs = 0; // in a heading: the paragraphs so far (a line break between them)
        size_t tocEntry = SIZE_MAX;
        std::string back; // a note's link back to its reference
    };

    void text(std::string_view raw, bool final);
    void pictureText(std::string_view raw, bool final);
    void bodyTag(const ScannedTag& tag);
    void descriptionTag(const ScannedTag& tag);
    void binaryTag(const ScannedTag& tag);
    // An element of a body opens: its rule by its group. frame starts in the parent's context.
    void open(const ScannedTag& tag);
    void openBody(const ScannedTag& tag);
    void openSection(const ScannedTag& tag, Frame& frame);
    void openTitle(const ScannedTag& tag, Frame& frame);
    void openTextBlock(const ScannedTag& tag, EpubElement element, Frame& frame);
    void openTablePart(const ScannedTag& tag, EpubElement element, Frame& frame);
    void openStyle(const ScannedTag& tag, EpubElement element, Frame& frame);
    void openLink(const ScannedTag& tag, Frame& frame);
    void openImage(const ScannedTag& tag, Context context);
    void openUnknown(const ScannedTag& tag, Frame& frame);
    void close();
    void closeStrayCell();
    bool startsChapter(const ScannedTag& tag);
    void beginChapter();
    void endChapter();
    void write(std::string_view xhtml);
    // An element of its own in Flow (as element) or Phrasing (as a span), with class and id.
    void openBlock(Frame& frame, const char* element, const char* cssClass, Context inner, const std::string& id);
    void openInline(Frame& frame, const char* element, const std::string& id);
    void anchor(Context context, const std::string& id);
    std::string placeId(const ScannedTag& tag);
    std::string attribute(const ScannedTag& tag, std::string_view name, bool link = false);
    std::string converted(std::string_view raw);
    bool insideLink() const;
    int titledSections() const;
    std::string href(const EpubTarget& target) const;
    void logOnce(const std::string& line);
    // The first pass: the encoding to read the text in, from the declaration (empty: none) and the bytes.
    void chooseEncoding(const std::string& declared);

    EpubPlan& m_plan;
    ZipWriter* m_zip;
    bool m_first; // the first pass
    std::string m_lang, m_title;
    std::unique_ptr<TextConverter> m_converter;
    ReferenceDecoder m_decoder;
    std::vector<Frame> m_frames;
    IdRegistry m_ids;
    std::string m_out;             // XHTML gathered for the zip
    std::string m_utf8, m_escaped; // a text as UTF-8, then escaped
    bool m_chapterOpen = false;
    size_t m_chapter = 0; // the current chapter's number, from 0; counts up as they begin
    uint64_t m_chapterBytes = 0;
    size_t m_nextStart = 0;
    size_t m_bodies = 0;
    bool m_notesBody = false;
    bool m_bodyTitled = false;
    size_t m_headings = 0;
    std::string m_tocText;
    bool m_collectTitle = false;
    bool m_inPieces = false;      // pieces of the current text went on
    std::string m_strayCellClose; // the end of a cell made for text directly in a table or row
    bool m_encodingChosen = false;
    std::set<std::string> m_logged;
    std::set<std::string> m_notesSeen;

    // The description.
    int m_description = 0;
    std::string m_fieldText;
    bool m_inAnnotation = false;
    std::string m_annotation;

    // A picture.
    struct PictureState;
    std::unique_ptr<PictureState> m_picture;
    std::set<std::string> m_picturesWritten;
};
