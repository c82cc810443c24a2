/*
 * Converts a text book into an EPUB 3 archive in two scans of the same file. The first scan fills
 * an EpubPlan with metadata, chapter count, pictures and contents, and writes nothing. Package
 * then writes the fixed entries: mimetype, container, package document, navigation, NCX, style
 * sheet, and the cover and title pages. The second scan is given the ZipWriter and writes the
 * chapters after those entries. The archive is built in a TemporaryFile beside the result and is
 * renamed over it only when every step has succeeded. Its name stays in a signal-safe slot table,
 * so removeUnfinishedEpubs can delete it if the run is interrupted.
 */
#include "epub/EpubWriter.h"

#include "engine/RunHost.h"
#include "engine/Scanner.h"
#include "epub/BookBytes.h"
#include "epub/EpubBook.h"
#include "epub/EpubText.h"
#include "epub/ZipWriter.h"
#include "lang/Lang.h"
#include "platform/File.h"
#include "textfile/TextFile.h"
#include "ui/Messages.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// Used when languageTag gives nothing for the book's language, and given to the first pass, which
// runs before the language is known.
const char* const kEpubDefaultLanguage = "und";

namespace {

// The scanner's host: its progress goes to the EPUB host; it has no window to steer.
class ScanHost final : public RunHost {
public:
    // offset places this pass's positions on the run's whole scale: 0 for the first pass and total
    // / 2 for the second, so the bar moves forward once across both passes.
    ScanHost(EpubHost& host, uint64_t offset, uint64_t total) : m_host(host), m_offset(offset), m_total(total) {}
    // The scanner gets default options and empty output names from this host; progress and pending
    // events are the only things it passes on.
    ConversionOptions options() override { return {}; }
    std::string COUTDIR() override { return {}; }
    std::string CNAMEFILE() override { return {}; }
    void setProgressPositions(uint32_t position) override { m_host.progress(m_offset + position, m_total); }
    void processPendingEvents() override { m_host.processPendingEvents(); }

private:
    EpubHost& m_host;
    uint64_t m_offset, m_total;
};

// The names of the temporary files being written now, for removeUnfinishedEpubs in a signal handler:
// plain arrays and lock-free atomics, which a handler may use. A slot is free (0), being named (1) or
// holds a name (2).
struct UnfinishedSlot {
    std::atomic<int> state{0};
    // A fixed array, so a signal handler can read it without allocating; noteUnfinished refuses
    // any name that does not fit here with its terminator.
    char path[4096];
};
// At most 64 temporary files can be noted at once; one more is simply not noted (slot -1), and
// only the handler then misses it.
UnfinishedSlot g_unfinished[64];

// Takes the first free slot by compare-exchange from 0 to 1, so two threads never claim the same
// slot. It copies the name with its terminator and only then stores 2, so a handler never reads a
// half-copied path. Returns the slot, or -1 when the name is too long or every slot is taken.
int noteUnfinished(const std::string& path) {
    // A 4095-byte name fits in 4096 bytes with its terminator; a 4096-byte name does not.
    if (path.size() >= sizeof g_unfinished[0].path) return -1;
    for (int i = 0; i < int(std::size(g_unfinished)); ++i) {
        int expected = 0;
        if (!g_unfinished[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_unfinished[i].path, path.c_str(), path.size() + 1);
        g_unfinished[i].state.store(2);
        return i;
    }
    return -1;
}

void forgetUnfinished(int slot) {
    // Storing 0 frees the slot; -1, meaning never noted, is ignored, so callers may pass whatever
    // noteUnfinished returned.
    if (slot >= 0) g_unfinished[slot].state.store(0);
}

// The temporary file the EPUB is written into, beside its name; removed unless it became the EPUB.
class TemporaryFile {
public:
    // The name is "." + the result's file name + "." + eight random letters, in the result's
    // folder; "book.epub" might give ".book.epub.aB3x9Qz1". O_EXCL never takes an existing file,
    // and O_NOFOLLOW refuses a symbolic link at the name. There are up to 100 tries, and only a
    // name collision leads to another; otherwise the errno that ended the loop is kept in m_error.
    explicit TemporaryFile(const std::string& resultPath) {
        const std::string folder = platform::folderOf(resultPath);
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            unsigned char random[8];
            if (getrandom(random, sizeof random, 0) != sizeof random) break;
            std::string path = folder + "." + platform::fileNameOf(resultPath) + ".";
            // c % 62 picks a letter; sizeof kLetters counts the terminator, hence the -1.
            for (unsigned char c : random) path += kLetters[c % (sizeof kLetters - 1)];
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd >= 0) {
                m_path = path;
                m_slot = noteUnfinished(path);
            }
            // Only EEXIST is worth a new random name; errors such as a missing folder or no
            // permission would just repeat.
            if (m_fd < 0 && errno != EEXIST) break;
        }
        // Read straight after the loop, before any other call can change errno; m_error is 0 when
        // a file was opened.
        m_error = m_fd < 0 ? errno : 0;
    }
    // Unless becomes cleared m_path, the file is removed, so any early return from writeEpub
    // leaves no half-written archive. The slot is freed only after the unlink, so a signal
    // arriving between the two still finds the name.
    ~TemporaryFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_path.empty()) ::unlink(m_path.c_str());
        forgetUnfinished(m_slot);
    }
    int fd() const { return m_fd; }
    int error() const { return m_error; }
    // Closes the file and renames it over target; errno tells why when it fails.
    bool becomes(const std::string& target) {
        // m_fd is set to -1 before close, so the destructor never closes this descriptor again,
        // even when close fails. If close or rename fails, m_path stays set and the destructor
        // unlinks the temporary file.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) return false;
        if (::rename(m_path.c_str(), target.c_str()) != 0) return false;
        // Clearing the path keeps the destructor from unlinking what is now the finished EPUB.
        m_path.clear();
        forgetUnfinished(m_slot);
        m_slot = -1;
        return true;
    }

private:
    int m_fd = -1;
    int m_error = 0;
    int m_slot = -1; // in g_unfinished
    std::string m_path;
};

// The time of the entries: SOURCE_DATE_EPOCH when set (decimal seconds), else the book's time.
time_t entryTime(const std::string& sourcePath, const std::string& givenPath) {
    // SOURCE_DATE_EPOCH counts only as 1 to 18 decimal digits. Eighteen digits stay below the
    // largest long long, so strtoll cannot overflow. Values such as "-5", "12a" or "" fall through
    // to the file times.
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch && *epoch && std::strlen(epoch) <= 18 && std::strspn(epoch, "0123456789") == std::strlen(epoch))
        return static_cast<time_t>(std::strtoll(epoch, nullptr, 10));
    struct stat st {};
    // The given path's time counts only when it is a regular file; otherwise the source's time is
    // used, and 0 (the epoch) when neither can be read.
    if (::stat(givenPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mtime;
    if (::stat(sourcePath.c_str(), &st) == 0) return st.st_mtime;
    return 0;
}

std::string escaped(std::string_view text, bool forAttribute = false) {
    std::string result;
    appendEscaped(result, text, forAttribute);
    return result;
}

// Every XHTML document written here starts with this. The language goes into both lang and
// xml:lang, and the title is escaped as text. The style sheet link is relative, so the documents
// must sit beside style.css under OEBPS.
std::string xhtmlStart(const std::string& lang, const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"" +
           escaped(lang, true) + "\" xml:lang=\"" + escaped(lang, true) + "\">\n<head>\n<title>" + escaped(title) +
           "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n";
}

const char* const kStyleSheet =
    "/* The reader keeps its own font, size and colours; a dark scheme gets light text on dark. */\n"
    ":root { color-scheme: light dark; }\n"
    "p { margin: 0; text-indent: 1.5em; }\n"
    "h1, h2, h3, h4, h5, h6 { text-align: center; page-break-after: avoid; break-after: avoid; }\n"
    "p.subtitle { text-align: center; text-indent: 0; font-weight: bold; margin: 0.5em 0; }\n"
    "p.empty-line { height: 1em; }\n"
    "blockquote { margin: 0.5em 0 0.5em 2em; }\n"
    "blockquote.epigraph { margin-left: 30%; font-style: italic; }\n"
    "p.text-author { text-align: right; text-indent: 0; font-style: italic; }\n"
    "div.poem { margin: 1em 0 1em 2em; }\n"
    "div.stanza { margin: 0.5em 0; }\n"
    "p.v { text-indent: -1em; margin-left: 2em; }\n"
    "p.date { text-align: right; text-indent: 0; }\n"
    "div.title p { text-align: center; text-indent: 0; font-weight: bold; }\n"
    "div.image, div.cover { text-align: center; text-indent: 0; margin: 0.5em 0; }\n"
    "img { max-width: 100%; }\n"
    "div.cover img { max-height: 95vh; }\n"
    "table { border-collapse: collapse; margin: 0.5em 0; }\n"
    "td, th { border: 1px solid; padding: 0.2em 0.4em; }\n"
    ".align-left { text-align: left; } .align-right { text-align: right; }\n"
    ".align-center { text-align: center; } .align-justify { text-align: justify; }\n"
    ".valign-top { vertical-align: top; } .valign-middle { vertical-align: middle; }\n"
    ".valign-bottom { vertical-align: bottom; }\n"
    "aside { margin: 0.5em 0; }\n"
    "p.note-title { text-indent: 0; font-weight: bold; }\n"
    "p.back { text-indent: 0; }\n";

struct Words {
    const char* contents;
    const char* cover;
    const char* text;
    const char* landmarks;
};

// Russian words for "ru" and any "ru-" tag such as "ru-RU"; English for every other tag, including
// "und".
Words wordsFor(const std::string& lang) {
    if (lang == "ru" || lang.rfind("ru-", 0) == 0) return {"Содержание", "Обложка", "Текст", "Ориентиры"};
    return {"Contents", "Cover", "Text", "Landmarks"};
}

// The package's fixed parts and the documents made from the plan, in a fixed order.
class Package {
public:
    // titlePage: the book has no body; its one chapter is a page with the title.
    Package(const EpubPlan& plan, std::string identifier, std::string title, std::string lang, time_t time,
            bool titlePage)
        : m_plan(plan), m_identifier(std::move(identifier)), m_title(std::move(title)), m_lang(std::move(lang)),
          m_time(time), m_titlePage(titlePage) {
        // The cover is kept only when coverId is set and names a known picture. Otherwise m_cover
        // stays null, and no cover page, cover meta, cover item or cover landmark is written.
        const auto cover = plan.pictures.find(plan.metadata.coverId);
        if (!plan.metadata.coverId.empty() && cover != plan.pictures.end()) m_cover = &cover->second;
    }

    void write(ZipWriter& zip) const {
        // The mimetype entry comes first and is the only one begun with false, as the EPUB
        // container format wants that entry first and uncompressed.
        zip.beginEntry("mimetype", false);
        zip.write("application/epub+zip");
        zip.beginEntry("META-INF/container.xml", true);
        zip.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                  "<rootfiles>\n<rootfile full-path=\"OEBPS/content.opf\" "
                  "media-type=\"application/oebps-package+xml\"/>\n</rootfiles>\n</container>\n");
        zip.beginEntry("OEBPS/content.opf", true);
        zip.write(packageDocument());
        zip.beginEntry("OEBPS/nav.xhtml", true);
        zip.write(navigation());
        zip.beginEntry("OEBPS/toc.ncx", true);
        zip.write(ncx());
        zip.beginEntry("OEBPS/style.css", true);
        zip.write(kStyleSheet);
        if (m_cover) {
            zip.beginEntry("OEBPS/cover.xhtml", true);
            zip.write(xhtmlStart(m_lang, m_title) + "<body>\n<div class=\"cover\"><img src=\"" +
                      escaped(m_cover->file, true) + "\" alt=\"" + escaped(m_title, true) +
                      "\"/></div>\n</body>\n</html>\n");
        }
        // With no chapters in the book, chapter 0 is this page with the title. writeEpub has
        // already set chapters to 1, so the manifest, spine and landmarks name it.
        if (m_titlePage) {
            zip.beginEntry("OEBPS/" + epubChapterFile(0), true);
            zip.write(xhtmlStart(m_lang, m_title) + "<body>\n<h1>" + escaped(m_title) + "</h1>\n</body>\n</html>\n");
        }
        // Only the last entry is ended here; the second pass then adds the chapter files after
        // these entries.
        zip.endEntry();
    }

private:
    std::string packageDocument() const {
        const EpubMetadata& meta = m_plan.metadata;
        std::string opf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                          "unique-identifier=\"book-id\" xml:lang=\"" +
                          escaped(m_lang, true) +
                          "\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                          "<dc:identifier id=\"book-id\">" +
                          escaped(m_identifier) + "</dc:identifier>\n<dc:title>" + escaped(m_title) +
                          "</dc:title>\n<dc:language>" + escaped(m_lang) + "</dc:language>\n";
        // n counts only the persons that are written, so ids run author-1, author-2 and so on with
        // no gap where an empty name is skipped. Each person gets a MARC relator role and a
        // file-as refinement.
        const auto people = [&](const std::vector<EpubPerson>& list, const char* element, const char* prefix,
                                const char* role) {
            size_t n = 0;
            for (const EpubPerson& person : list) {
                const std::string name = person.displayName();
                if (name.empty()) continue;
                const std::string id = prefix + std::to_string(++n);
                opf += std::string("<") + element + " id=\"" + id + "\">" + escaped(name) + "</" + element + ">\n";
                opf += "<meta refines=\"#" + id + "\" property=\"role\" scheme=\"marc:relators\">" + role + "</meta>\n";
                opf += "<meta refines=\"#" + id + "\" property=\"file-as\">" + escaped(person.fileAs()) + "</meta>\n";
            }
        };
        people(meta.authors, "dc:creator", "author-", "aut");
        people(meta.translators, "dc:contributor", "translator-", "trl");
        // The full date is preferred, and the year is used when no full date was found.
        const std::string date = meta.date.empty() ? meta.year : meta.date;
        if (!date.empty()) opf += "<dc:date>" + escaped(date) + "</dc:date>\n";
        if (!meta.publisher.empty()) opf += "<dc:publisher>" + escaped(meta.publisher) + "</dc:publisher>\n";
        if (!meta.isbn.empty()) {
            std::string digits;
            for (char c : meta.isbn)
                if ((c >= '0' && c <= '9') || c == 'X' || c == 'x') digits += static_cast<char>(std::toupper(c));
            // Only digits and X are kept, upper-cased: "0-306-40615-2" gives
            // "urn:isbn:0306406152". A count other than 10 or 13 keeps the original text as the
            // identifier.
            const bool isbn = digits.size() == 10 || digits.size() == 13;
            opf +=
                "<dc:identifier id=\"isbn\">" + escaped(isbn ? "urn:isbn:" + digits : meta.isbn) + "</dc:identifier>\n";
        }
        const std::string annotation = collapsedBlanks(meta.annotation);
        if (!annotation.empty()) opf += "<dc:description>" + escaped(meta.annotation) + "</dc:description>\n";
        for (const std::string& genre : meta.genres) opf += "<dc:subject>" + escaped(genre) + "</dc:subject>\n";
        if (!meta.seriesName.empty()) {
            opf += "<meta property=\"belongs-to-collection\" id=\"series\">" + escaped(meta.seriesName) + "</meta>\n";
            opf += "<meta refines=\"#series\" property=\"collection-type\">series</meta>\n";
            // Only 1 to 9 plain digits count as a position: "3" gives one, while "3a", "" or a
            // ten-digit number do not.
            const bool number = !meta.seriesNumber.empty() && meta.seriesNumber.size() <= 9 &&
                                meta.seriesNumber.find_first_not_of("0123456789") == std::string::npos;
            if (number)
                opf += "<meta refines=\"#series\" property=\"group-position\">" + meta.seriesNumber + "</meta>\n";
            opf += "<meta name=\"calibre:series\" content=\"" + escaped(meta.seriesName, true) + "\"/>\n";
            if (number) opf += "<meta name=\"calibre:series_index\" content=\"" + meta.seriesNumber + "\"/>\n";
        }
        // Points the older cover convention at the manifest item cover-image, which is written
        // below.
        if (m_cover) opf += "<meta name=\"cover\" content=\"cover-image\"/>\n";
        opf += accessibility();
        char modified[32];
        struct tm parts {};
        // The time is written in UTC as dcterms:modified; a time of 0 gives
        // "1970-01-01T00:00:00Z".
        gmtime_r(&m_time, &parts);
        std::strftime(modified, sizeof modified, "%Y-%m-%dT%H:%M:%SZ", &parts);
        opf += std::string("<meta property=\"dcterms:modified\">") + modified + "</meta>\n</metadata>\n<manifest>\n";
        opf += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
               "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
               "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n";
        if (m_cover) opf += "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
        for (size_t i = 0; i < m_plan.chapters; ++i) {
            const std::string file = epubChapterFile(i);
            // A chapter's manifest id is its file name without its last six characters; the spine
            // below uses the same rule, so each idref matches an item.
            opf += "<item id=\"" + file.substr(0, file.size() - 6) + "\" href=\"" + file +
                   "\" media-type=\"application/xhtml+xml\"/>\n";
        }
        for (const std::string& id : m_plan.pictureOrder) {
            const EpubPicture& picture = m_plan.pictures.at(id);
            const bool cover = &picture == m_cover;
            // The cover picture gets the fixed id cover-image, which the cover meta refers to.
            // Other pictures take their file name up to the first '.'.
            const std::string itemId = cover ? "cover-image" : picture.file.substr(0, picture.file.find('.'));
            opf += "<item id=\"" + itemId + "\" href=\"" + picture.file + "\" media-type=\"" + picture.mediaType +
                   (cover ? "\" properties=\"cover-image\"/>\n" : "\"/>\n");
        }
        opf += "</manifest>\n<spine toc=\"ncx\">\n";
        // The spine order is cover, then the non-linear navigation, then the chapters in number
        // order.
        if (m_cover) opf += "<itemref idref=\"cover\"/>\n";
        // Outside the reading order, but a spine item, so the landmarks may lead into it.
        opf += "<itemref idref=\"nav\" linear=\"no\"/>\n";
        for (size_t i = 0; i < m_plan.chapters; ++i) {
            const std::string file = epubChapterFile(i);
            opf += "<itemref idref=\"" + file.substr(0, file.size() - 6) + "\"/>\n";
        }
        opf += "</spine>\n</package>\n";
        return opf;
    }

    // What a reader that is not seen, or reads aloud, may expect (EPUB Accessibility 1.1). No conformance
    // is claimed: a book's pictures, tables and languages decide that, and no converter can know them.
    std::string accessibility() const {
        // Pictures count as present when there is a cover, or when any pictureAlt entry names a
        // known picture; entries naming no picture are skipped. everyAlt turns false at the first
        // such picture without alt text.
        bool pictures = m_cover != nullptr, everyAlt = true, gif = m_cover && m_cover->mediaType == "image/gif";
        for (const auto& [id, alt] : m_plan.pictureAlt) {
            const auto picture = m_plan.pictures.find(id);
            if (picture == m_plan.pictures.end()) continue;
            pictures = true;
            everyAlt = everyAlt && alt;
            gif = gif || picture->second.mediaType == "image/gif";
        }
        const auto meta = [](const char* property, const char* value) {
            return std::string("<meta property=\"schema:") + property + "\">" + value + "</meta>\n";
        };
        std::string text = meta("accessMode", "textual");
        if (pictures) text += meta("accessMode", "visual");
        // Text alone is sufficient only when there are no pictures, or when every picture has alt
        // text.
        text += meta("accessModeSufficient", pictures && !everyAlt ? "textual,visual" : "textual");
        for (const char* feature : {"tableOfContents", "readingOrder", "structuralNavigation"})
            text += meta("accessibilityFeature", feature);
        if (pictures && everyAlt) text += meta("accessibilityFeature", "alternativeText");
        text += meta("accessibilityFeature", "displayTransformability");
        // A GIF may flash; nothing here looks at its frames.
        text += meta("accessibilityHazard", gif ? "unknown" : "none");
        std::string summary = "The text of the book in reading order, with headings nested by its sections and a "
                              "table of contents; the reader sets the font, its size and the colours.";
        if (pictures)
            summary += everyAlt ? " Every picture has a text alternative."
                                : " Some pictures have no text alternative: the book gives none.";
        text += "<meta property=\"schema:accessibilitySummary\" xml:lang=\"en\">" + summary + "</meta>\n";
        return text;
    }

    // The contents, or one entry for the text when the book has no titles.
    std::vector<EpubTocEntry> entries() const {
        // Untitled entries are shown as "* * *". An empty list gets one level-1 entry for chapter
        // 0 with the book's title, so both the navigation and the NCX always have at least one
        // item.
        std::vector<EpubTocEntry> list = m_plan.toc;
        for (EpubTocEntry& entry : list)
            if (entry.text.empty()) entry.text = "* * *";
        if (list.empty()) list.push_back(EpubTocEntry{1, m_title, 0, {}});
        return list;
    }

    static std::string target(const EpubTocEntry& entry) {
        // The chapter file, plus "#id" when the entry points inside the chapter.
        return epubChapterFile(entry.chapter) + (entry.id.empty() ? "" : "#" + entry.id);
    }

    std::string navigation() const {
        const Words words = wordsFor(m_lang);
        std::string nav = xhtmlStart(m_lang, words.contents) +
                          "<body>\n<nav epub:type=\"toc\" role=\"doc-toc\" id=\"toc\">\n<h1>" + words.contents +
                          "</h1>\n<ol>\n";
        int depth = 0;
        for (const EpubTocEntry& entry : entries()) {
            // The first entry is always level 1, and each later one may go at most one level
            // deeper than the one before, never below 1. Levels 1, 3, 2, 1 become 1, 2, 2, 1.
            const int level = depth == 0 ? 1 : std::max(1, std::min(entry.level, depth + 1));
            // A deeper entry opens a nested list inside the still-open item. A same or shallower
            // entry closes its item, then one list and one parent item for each level it climbs.
            if (depth > 0 && level > depth) {
                nav += "\n<ol>\n";
            } else if (depth > 0) {
                nav += "</li>\n";
                for (; depth > level; --depth) nav += "</ol>\n</li>\n";
            }
            depth = level;
            nav += "<li><a href=\"" + escaped(target(entry), true) + "\">" + escaped(entry.text) + "</a>";
        }
        // Closes the last item, then each list and parent item still open above level 1.
        nav += "</li>\n";
        for (; depth > 1; --depth) nav += "</ol>\n</li>\n";
        nav += "</ol>\n</nav>\n<nav epub:type=\"landmarks\" id=\"landmarks\" hidden=\"hidden\">\n<h2>" +
               std::string(words.landmarks) + "</h2>\n<ol>\n";
        if (m_cover)
            nav += std::string("<li><a epub:type=\"cover\" href=\"cover.xhtml\">") + words.cover + "</a></li>\n";
        nav += std::string("<li><a epub:type=\"toc\" href=\"#toc\">") + words.contents + "</a></li>\n";
        // The body matter landmark points at chapter 0, which exists even in a book with no
        // chapters, since its title page stands there.
        nav += "<li><a epub:type=\"bodymatter\" href=\"" + epubChapterFile(0) + "\">" + words.text + "</a></li>\n";
        nav += "</ol>\n</nav>\n</body>\n</html>\n";
        return nav;
    }

    std::string ncx() const {
        const std::vector<EpubTocEntry> list = entries();
        std::string points;
        int depth = 0, deepest = 1;
        size_t order = 0;
        for (const EpubTocEntry& entry : list) {
            // This uses the same level rule as the navigation, so both contents nest alike. Levels
            // 1, 2, 1 give p1 with p2 inside, and two navPoints are closed before p3.
            const int level = depth == 0 ? 1 : std::max(1, std::min(entry.level, depth + 1));
            if (depth > 0 && level <= depth)
                for (int close = depth; close >= level; --close) points += "</navPoint>\n";
            depth = level;
            // deepest becomes dtb:depth; playOrder and the "p" ids run 1, 2, 3 and so on in list
            // order.
            deepest = std::max(deepest, depth);
            ++order;
            points += "<navPoint id=\"p" + std::to_string(order) + "\" playOrder=\"" + std::to_string(order) +
                      "\">\n<navLabel><text>" + escaped(entry.text) + "</text></navLabel>\n<content src=\"" +
                      escaped(target(entry), true) + "\"/>\n";
        }
        // Closes every navPoint still open.
        for (; depth >= 1; --depth) points += "</navPoint>\n";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"" +
               escaped(m_lang, true) + "\">\n<head>\n<meta name=\"dtb:uid\" content=\"" + escaped(m_identifier, true) +
               "\"/>\n<meta name=\"dtb:depth\" content=\"" + std::to_string(deepest) +
               "\"/>\n<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
               "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n<docTitle><text>" +
               escaped(m_title) + "</text></docTitle>\n<navMap>\n" + points + "</navMap>\n</ncx>\n";
    }

    // Only a reference: the plan must outlive the Package, which writeEpub uses as a temporary.
    const EpubPlan& m_plan;
    std::string m_identifier, m_title, m_lang;
    time_t m_time;
    bool m_titlePage;
    const EpubPicture* m_cover = nullptr;
};

// A file of the run may be neither the book nor the archive it came from.
bool isTheBook(const std::string& path, const std::string& sourcePath, const std::string& givenPath) {
    // Both the book and the path it was given are compared. Only a proven difference passes; an
    // undecidable comparison refuses, just as a match does.
    for (const std::string& book : {sourcePath, givenPath}) {
        switch (platform::sameFile(path, book)) {
        case platform::Sameness::Different:
            continue;
        case platform::Sameness::Same:
            ErrMsg(GetLangToken("400030", path));
            return true;
        case platform::Sameness::Unknown:
            ErrMsg(GetLangToken("000023", path));
            return true;
        }
    }
    return false;
}

// Whether path may be written: nothing stands there, or the user (or the options) let it be replaced.
bool mayReplace(const std::string& path, bool overwrite) {
    struct stat st {};
    // lstat, so a symbolic link at the name counts as something standing there and is not
    // followed. Nothing there means the path may be written.
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        ErrMsg(GetLangToken("000023", path) + "\r\n" + platform::errorText(EISDIR));
        return false;
    }
    // Without the overwrite option, the user is asked.
    return overwrite || ASkYN(GetLangToken("000022", path));
}

bool writeLog(const std::string& path, const std::vector<std::string>& lines) {
    std::string text = " " + GetLangToken("400011") + "\r\n ";
    // The underline gets one '=' per character: bytes that are not UTF-8 continuation bytes. A
    // heading of six Cyrillic letters, 12 bytes, gets six.
    for (char c : GetLangToken("400011"))
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) text += '=';
    text += "\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    // Anything other than Replaced is reported with the last error.
    if (platform::replaceFile(path, text) == platform::ReplaceResult::Replaced) return true;
    ErrMsg(GetLangToken("000023", path) + "\r\n" + platform::errorText(platform::lastError()));
    return false;
}

// Scans the book once with book as the tag handler.
ScanResult scanWith(EpubBook& book, EpubHost& host, TextFile& source, uint64_t offset, uint64_t total) {
    ScanHost scanHost(host, offset, total);
    // Tags go to the book, and each scan step checks the host's stop request.
    Scanner scanner(
        scanHost, [&](const ScannedTag& tag) { book.tag(tag); }, [&]() { return host.stopRequested(); });
    scanner.handTextInPieces([&](const TextPiece& piece) { book.piece(piece); }, []() {});
    scanner.recoverMismatches([&](const ScanRepair& repair) { book.repaired(repair); });
    std::string anchor;
    const ScanResult result = scanner.scan(source, anchor);
    // finish runs whatever the scan's result; the caller decides by the result whether to go on.
    book.finish();
    return result;
}

// The book's first bytes, for its encoding; false (with the one message) when it is empty or no text,
// which makes no EPUB.
bool readHead(TextFile& source, const std::string& sourcePath, std::string& head) {
    // Reads at most kBookHeadSize bytes; the second resize keeps only what Read returned.
    head.resize(static_cast<size_t>(std::min<uint64_t>(source.nLenF(), kBookHeadSize)));
    head.resize(source.Read(head.data(), head.size()));
    if (source.lError()) return false;
    // Back to the start, so the first pass reads the whole book.
    source.Seek(0).GetCur();
    // kindOfBook is told whether the head is the whole file.
    const BookBytes kind = kindOfBook(head, head.size() == source.nLenF());
    if (kind == BookBytes::Text) return true;
    ErrMsg(GetLangToken(kind == BookBytes::Empty ? "400042" : "400043", sourcePath));
    return false;
}

std::string bookIdentity(const std::string& sourcePath) {
    UuidHash hash;
    // The whole content is hashed, so the same file always gets the same urn:uuid. A file that
    // does not open gives the hash of no bytes.
    const auto file = platform::File::open(sourcePath, platform::FO_READONLY, platform::FileKinds::Regular);
    std::vector<char> buffer(256 * 1024);
    for (size_t got; file && (got = file->read(buffer.data(), buffer.size())) > 0;) hash.add(buffer.data(), got);
    return "urn:uuid:" + hash.uuid();
}

} // namespace

bool writeEpub(EpubHost& host, const EpubOptions& options, const std::string& sourcePath, const std::string& givenPath,
               const std::string& resultPath) {
    // Either path may be empty: each gets its own message, and nothing is opened.
    if (sourcePath.empty()) {
        ErrMsg(GetLangToken("400009"));
        return false;
    }
    if (resultPath.empty()) {
        ErrMsg(GetLangToken("400010"));
        return false;
    }
    TextFile source;
    source.lRegularOnly(true);
    source.Open(sourcePath, platform::FO_READONLY);
    if (source.lError()) return false;
    const std::string folder = platform::folderOf(resultPath);
    const std::string logPath = folder + platform::baseNameOf(resultPath) + ".log";
    // Both names are checked before anything is written, the log only when it is wanted.
    if (isTheBook(resultPath, sourcePath, givenPath) || (options.log && isTheBook(logPath, sourcePath, givenPath)))
        return false;
    if (!mayReplace(resultPath, options.overwrite) || (options.log && !mayReplace(logPath, options.overwrite)))
        return false;

    const uint64_t length = source.nLenF();
    const ProgressScale scale(length);
    // The whole scale is twice the scaled length: the first pass fills the first half and the
    // second pass the second half.
    const uint64_t total = 2 * uint64_t(scale(length));
    host.progress(0, total);

    ZipWriter::startThreads(); // they get ready while the first pass runs
    EpubPlan plan;
    if (!readHead(source, sourcePath, plan.head)) return false;
    {
        // No archive, the default language and an empty title: this pass only fills the plan.
        EpubBook firstPass(plan, nullptr, kEpubDefaultLanguage, {});
        if (scanWith(firstPass, host, source, 0, total) != ScanResult::Finished) return false;
    }
    // Drops the head bytes, which the first pass has used.
    plan.head = std::string();
    EpubMetadata& meta = plan.metadata;
    std::string lang = languageTag(meta.lang);
    if (lang.empty()) lang = kEpubDefaultLanguage;
    std::string title = meta.title;
    // The title comes from the metadata, then from the decoded base name of the given path, then
    // from "-", so it is never empty.
    if (title.empty()) title = decodedText(platform::baseNameOf(platform::fileNameOf(givenPath)));
    if (title.empty()) title = "-";
    std::string identifier = collapsedBlanks(meta.documentId);
    // A document id from the book is used as given, with its blanks collapsed; otherwise the
    // identifier is the hash of the content.
    if (identifier.empty()) identifier = bookIdentity(sourcePath);

    // The temporary file is created only after the first pass succeeded, so a book that fails to
    // scan leaves no file behind.
    TemporaryFile temporary(resultPath);
    if (temporary.fd() < 0) {
        ErrMsg(GetLangToken("000023", resultPath) + "\r\n" + platform::errorText(temporary.error()));
        return false;
    }
    const time_t time = entryTime(sourcePath, givenPath);
    ZipWriter zip(temporary.fd(), time);
    const bool titlePage = plan.chapters == 0;
    // A book with no chapters still gets chapter 0, which Package writes as the title page.
    if (titlePage) plan.chapters = 1;
    // Written before the second pass, so these entries, the mimetype first, lead the archive.
    Package(plan, identifier, title, lang, time, titlePage).write(zip);
    // Rewinds the book for the second full read.
    source.Seek(0).GetCur();
    {
        // The second pass writes into the archive, using the final language and title that the
        // package documents also use.
        EpubBook secondPass(plan, &zip, lang, title);
        if (scanWith(secondPass, host, source, total / 2, total) != ScanResult::Finished) return false;
    }
    // The archive must be finished before the rename, so an unfinished archive never takes the
    // result's name.
    if (!zip.finish()) {
        ErrMsg(GetLangToken("000023", resultPath) + "\r\n" + zip.error());
        return false;
    }
    // Checked again just before: the name may have changed hands while the book converted.
    if (isTheBook(resultPath, sourcePath, givenPath)) return false;
    // On failure the destructor removes the temporary file and any earlier result stays in place.
    if (!temporary.becomes(resultPath)) {
        ErrMsg(GetLangToken("000023", resultPath) + "\r\n" + platform::errorText(errno));
        return false;
    }
    // The log is written after the EPUB, so a failing log returns false even though the EPUB
    // already stands in place.
    if (options.log && !writeLog(logPath, plan.log)) return false;
    host.progress(total, total);
    IMsg(GetLangToken("400018"));
    return true;
}

// Meant for a signal handler: it reads only atomics and fixed arrays and calls unlink, which a
// handler may call. Slots still in state 1 are skipped, since their name may be only half copied.
void removeUnfinishedEpubs() {
    for (UnfinishedSlot& slot : g_unfinished)
        if (slot.state.load() == 2) ::unlink(slot.path);
}
