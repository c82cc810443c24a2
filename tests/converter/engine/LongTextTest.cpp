// Long texts handed on in pieces: every file and message is that of the texts handed on whole, for texts
// that cross the piece size in each way a text can (a table, under tiny pieces and blocks), and the heap
// stays bounded on books whose one text is tens of megabytes long.

#include "EngineTestSupport.h"
#include "HeapCount.h"

#include "engine/ConversionRun.h"
#include "engine/Scanner.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

#include <cstdint>
#include <map>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Compared against a text's length, so a run with this piece size is the reference that each run
// with smaller pieces must match.
constexpr size_t kWhole = SIZE_MAX; // a piece size no text reaches: every text goes on whole

// What one conversion leaves behind. expectSame compares every field but heapGrowth, which only
// the memory test checks.
struct Output {
    bool result = false;
    std::map<std::string, std::string> files;
    std::string messages;
    size_t heapGrowth = 0; // the peak of the heap during the run, less the heap before it
};

// Each call gets a fresh TempDir, so no run sees the files of another. Output goes to an "out"
// subfolder, so the book file itself is never collected as output.
Output convert(const std::string& book, const ConversionOptions& options, uint32_t blockSize, size_t pieceSize) {
    testsupport::TempDir dir;
    fs::create_directories(dir.path("out"));
    testsupport::RecordingHost host;
    host.runOptions = options;
    host.outputFolder = dir.path("out/");
    host.nameFile = "book";
    AnsweringPresenter presenter;
    Output output;
    const std::string path = dir.write("book.fb2", book);
    // The heap count before the run is taken after the setup above, so that setup falls outside
    // the growth; only what GOPROCESS allocates beyond it raises the peak.
    const size_t before = heapcount::inUse();
    heapcount::resetPeak();
    output.result = GOPROCESS(host, path, dir.path("out/book.htm"), blockSize, pieceSize);
    output.heapGrowth = heapcount::peak() - before;
    // directory_iterator order is unspecified. Keying the map by file name makes the comparison
    // independent of it.
    for (const auto& entry : fs::directory_iterator(dir.path("out")))
        output.files[entry.path().filename().string()] = readBytes(entry.path());
    // Joining every box text with a newline makes both the number and the order of messages part
    // of the comparison.
    for (const auto& box : presenter.boxes) output.messages += box.text + "\n";
    return output;
}

// Files are checked both ways: each expected file must be produced with equal bytes, where
// compareBytes returns an empty report on a match, and no extra file may appear.
void expectSame(const Output& expected, const Output& actual) {
    EXPECT_EQ(actual.result, expected.result);
    EXPECT_EQ(actual.messages, expected.messages);
    for (const auto& [name, bytes] : expected.files) {
        const auto found = actual.files.find(name);
        if (found == actual.files.end())
            ADD_FAILURE() << "not produced: " << name;
        else if (const std::string report = compareBytes(bytes, found->second, name); !report.empty())
            ADD_FAILURE() << report;
    }
    for (const auto& entry : actual.files)
        if (!expected.files.count(entry.first)) ADD_FAILURE() << "produced but not expected: " << entry.first;
}

// The blanks and CR LF inside the author and the title give every case a description with
// surrounding whitespace, not only the body under test.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><description><title-info>"
                          "<author><first-name>  Anna \r\n</first-name></author><book-title>  The \r\n book  "
                          "</book-title></title-info></description>\n<body>";

std::string bookWithBody(const std::string& body) { return kHead + body + "</body></FictionBook>\n"; }
// The picture follows the closed body, after a one-paragraph section, so the binary's own text is
// the long text under test.
std::string bookWithBinary(const std::string& binary) {
    return kHead + "<section><p>x</p></section></body>\n" + binary + "\n</FictionBook>\n";
}

struct LongTextCase {
    const char* name;
    std::string book;
};

// Built once, on first call, and kept for the lifetime of the program.
const std::vector<LongTextCase>& longTextCases() {
    static const std::vector<LongTextCase> cases = {
        {"blanks at both ends, entities", bookWithBody("<section><p>  \r\n\t one &amp; two &#x41;&nbsp;\t \r\n </p>"
                                                       "<p><emphasis> a </emphasis>\r\n <strong>b</strong></p>"
                                                       "</section>")},
        {"a blank text where blanks are kept", bookWithBody("<section><p> \r\n\t  \r\n </p><v>      </v></section>")},
        {"a blank text where blanks are skipped",
         bookWithBody("<section>\r\n      \r\n<title>\r\n    \t\r\n<p>Name</p>   \r\n</title>\r\n   </section>")},
        {"title text into the contents",
         bookWithBody("<section><title><p>  A long title  with\r\nblanks  </p></title><subtitle> sub  title "
                      "</subtitle><p>t</p></section>")},
        {"character data", bookWithBody("<section><p>a<![CDATA[ x<y> & ]]]]>b</p><title> <![CDATA[   ]]> "
                                        "<p><![CDATA[]]>x</p></title></section>")},
        {"comments and a declaration inside texts",
         bookWithBody("<section><p>one <!-- a > b --> two</p><title>  <!-- c -->  <p>x</p></title>"
                      "<p>three<!DOCTYPE x [ <!ENTITY e \"v\"> ]>four</p></section>")},
        {"a picture", bookWithBinary("<binary id=\"a.bin\" content-type=\"x\">\r\nQUJD\r\nREVG R0g=\r\n</binary>")},
        {"a tag inside a picture's text", bookWithBinary("<binary id=\"b.bin\">QUJDREVG<p>REVG</p>R0hJ</binary>")},
        {"a picture closed by an empty tag", bookWithBinary("<binary id=\"c.bin\">QUJDREVGR0hJSktM<binary/>")},
        {"a second picture before the first closes",
         bookWithBinary("<binary id=\"d.bin\">QUJDREVG<binary id=\"e.bin\">R0hJSktM</binary>")},
        {"the book cut inside a paragraph", kHead + "<section><p>one two three four five six seven"},
        {"the book cut inside blanks", kHead + "<section><title>\r\n          \r\n     "},
        {"the book cut inside a picture", bookWithBinary("") + "<binary id=\"f.bin\">QUJDREVGR0hJSktMTU5P"},
        {"the book cut inside character data", kHead + "<section><p>one <![CDATA[two three four"},
        {"a crossed tag after a long text", bookWithBody("<section><p>some text before</section>")},
    };
    return cases;
}

class LongTexts : public ::testing::TestWithParam<LongTextCase> {};

// For each of three option sets, the whole-text run at block 3000 is the reference. Each of 2
// block sizes times 5 piece sizes must reproduce it, which makes 30 comparisons per case. Piece
// size 1 cuts every text at every byte.
TEST_P(LongTexts, InPiecesGiveTheFilesAndMessagesOfWholeTexts) {
    const std::string& book = GetParam().book;
    ConversionOptions contents;
    contents.lConvertBinaries = true;
    contents.lContents = true;
    contents.nContentsLayout = 2;
    contents.lLog = true;
    ConversionOptions layout1 = contents;
    layout1.nContentsLayout = 1;
    ConversionOptions picturesOnly;
    picturesOnly.lConvertBinaries = true;
    picturesOnly.lOnlyBinaries = true;
    for (const ConversionOptions& options : {contents, layout1, picturesOnly}) {
        // picturesOnly keeps the default nContentsLayout, so its trace line adds ", pictures only"
        // to tell it from the others.
        SCOPED_TRACE("layout " + std::to_string(options.nContentsLayout) +
                     (options.lOnlyBinaries ? ", pictures only" : ""));
        const Output whole = convert(book, options, 3000, kWhole);
        for (const uint32_t blockSize : {3000u, 4u}) {
            for (const size_t pieceSize : {1u, 2u, 3u, 5u, 16u}) {
                SCOPED_TRACE("block " + std::to_string(blockSize) + ", piece " + std::to_string(pieceSize));
                expectSame(whole, convert(book, options, blockSize, pieceSize));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongTexts, ::testing::ValuesIn(longTextCases()),
                         [](const ::testing::TestParamInfo<LongTextCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so
                             // everything else is dropped. For example, "blanks at both ends,
                             // entities" becomes "blanksatbothendsentities".
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// Whole units are appended until size is reached, so the result can overshoot by up to one unit
// less a byte. For example, the 15-byte "word and word, " reaches 24 MiB (25165824 bytes) after
// 1677722 units, at 25165830 bytes. The reserve avoids regrowth.
std::string repeatedTo(const std::string& unit, size_t size) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    return text;
}

// Books of one 24 MiB text each: converted with the normal pieces, the engine's heap grows by a few
// pieces at most, and the files are those of the text handed on whole.
TEST(LongTextMemory, AHugeTextCostsAFewPiecesOfHeap) {
    // 24 << 20 is 25165824 bytes, three times the 8 MiB heap bound checked below.
    const size_t size = 24u << 20;
    const std::string words = repeatedTo("word and word, ", size);
    const std::string blanks = repeatedTo(" \r\n\t ", size);
    const std::string base64 = repeatedTo("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVph\r\n", size);
    // All seven books exist before any run starts, so their memory falls into each run's "before"
    // count and is not charged to the engine.
    const std::vector<std::pair<const char*, std::string>> books = {
        {"paragraph", bookWithBody("<section><title><p>" + words + "</p></title><p>end</p></section>")},
        {"blank text", bookWithBody("<section><title>" + blanks + "<p>x</p></title></section>")},
        {"character data", bookWithBody("<section><p><![CDATA[" + words + "]]></p></section>")},
        {"declaration", bookWithBody("<section><p>a<!DOCTYPE x [" + words + "]>b</p></section>")},
        {"picture", bookWithBinary("<binary id=\"big.bin\">" + base64 + "</binary>")},
        {"the book cut inside the text", kHead + "<section><p>" + words},
        {"the book cut inside the picture", bookWithBinary("") + "<binary id=\"cut.bin\">" + base64},
    };
    ConversionOptions options;
    options.lConvertBinaries = true;
    options.lContents = true;
    options.nContentsLayout = 2;
    for (const auto& [name, book] : books) {
        SCOPED_TRACE(name);
        // The whole run serves only as the file and message reference; its heapGrowth is not
        // checked.
        const Output whole = convert(book, options, 3000, kWhole);
        const Output pieces = convert(book, options, 3000, 0);
        // A bound of a third of the text's size means a run that kept the whole text in memory
        // fails here.
        EXPECT_LT(pieces.heapGrowth, size_t(8) << 20) << "bytes of heap";
        expectSame(whole, pieces);
    }
}

} // namespace
