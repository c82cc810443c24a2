// One self-contained file: it is the ordinary main file with every picture's address (and the
// background's) holding the picture itself, whose bytes are those of the ordinary picture file; a
// picture without an image content type is left out with the creation message; nothing else is made.

#include "EngineTestSupport.h"

#include "engine/ConversionRun.h"
#include "platform/File.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <regex>

using namespace enginetest;

namespace {

namespace fs = std::filesystem;

// Standard Base64 with padding, as a browser decodes a data: URI (no characters but the alphabet and
// the closing "=").
std::string decodeStandard(const std::string& text, bool& valid) {
    // Digits outside this alphabet, including whitespace and the URL-safe '-' and '_', make the
    // text invalid, and '=' is counted rather than decoded.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A length that is not a multiple of four is invalid whatever the loop finds; '=' counts
    // toward the length, so two data digits at the end must be followed by "==".
    valid = text.size() % 4 == 0;
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (char c : text) {
        // Padding is only counted here; any data digit that comes after an '=' makes the text
        // invalid, so '=' may only close it.
        if (c == '=') {
            ++padding;
            continue;
        }
        const size_t digit = alphabet.find(c);
        if (digit == std::string::npos || padding > 0) valid = false;
        // For a character outside the alphabet, digit is npos and the mask keeps meaningless bits,
        // but valid is already false by then.
        bits = (bits << 6) | static_cast<uint32_t>(digit & 63);
        // Every four digits carry 24 bits, which are written as three bytes starting from the
        // highest: shifts 16, 8 and 0.
        if (++count == 4) {
            for (int shift = 16; shift >= 0; shift -= 8) bytes += static_cast<char>((bits >> shift) & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // Two leftover digits hold 12 bits, and the top 8 of them are one byte; digit values 16 and 16
    // give bits 1040, and 1040 >> 4 is 65, a single byte.
    if (count == 2) bytes += static_cast<char>((bits >> 4) & 0xFF);
    // Three leftover digits hold 18 bits: bits >> 10 is the first byte, bits >> 2 the second, and
    // the two lowest bits are dropped.
    if (count == 3) {
        bytes += static_cast<char>((bits >> 10) & 0xFF);
        bytes += static_cast<char>((bits >> 2) & 0xFF);
    }
    // One leftover digit carries only six bits and cannot form a byte, and no group closes with
    // more than two '='.
    if (count == 1 || padding > 2) valid = false;
    return bytes;
}

// Runs one whole conversion of a book in its own temporary folder and keeps what it leaves behind:
// the output folder's files, read through files(), and the text of every message box, in order.
// The folder lives as long as the object, so files() only works while the object exists.
struct Conversion {
    testsupport::TempDir dir;
    std::vector<std::string> messages;
    bool result = false;

    // blockSize goes unchanged to GOPROCESS, and answers go to the AnsweringPresenter that
    // receives the message boxes the run raises.
    Conversion(const std::string& book, bool single, bool contents, bool background, uint32_t blockSize = 3000,
               std::deque<platform::MessageButton> answers = {}) {
        testsupport::RecordingHost host;
        host.runOptions.lSingleFile = single;
        host.runOptions.lConvertBinaries = true;
        host.runOptions.lContents = contents;
        host.runOptions.nContentsLayout = 1;
        host.runOptions.lBackground = background;
        // Output goes to a subfolder, so files() sees only what the run wrote and not the book
        // written beside it.
        host.outputFolder = dir.folder() + "out/";
        host.nameFile = "book";
        fs::create_directories(host.outputFolder);
        AnsweringPresenter presenter(std::move(answers));
        result = GOPROCESS(host, dir.write("book.fb2", book), host.outputFolder + "book.htm", blockSize);
        // The messages are read after the run from every box the presenter recorded, so they keep
        // the order in which they were shown.
        for (const auto& box : presenter.boxes) messages.push_back(box.text);
    }
    // Maps each file name in the output folder to its bytes. The map sorts the names, and that
    // order decides which file the test picks when two files hold the same bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.folder() + "out/"))
            found[entry.path().filename().string()] = readBytes(entry.path());
        return found;
    }
};

// Builds a minimal FB2 book: a section titled One that holds body, then the binaries, with
// encoding written into the XML declaration.
std::string bookWith(const std::string& body, const std::string& binaries, const std::string& encoding = "utf-8") {
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info><book-title>T"
           "</book-title></title-info></description>\n<body><section><title><p>One</p></title>" +
           body + "</section></body>\n" + binaries + "</FictionBook>\n";
}

// The book without its closing tag: cut off after what follows.
std::string cutBook(const std::string& whole) { return whole.substr(0, whole.rfind("</FictionBook>")); }

// Each case is converted twice, once ordinarily and once as a single file, with the same options;
// the single page must embed every picture, match the ordinary page everywhere else, and raise
// exactly the listed messages.
TEST(SingleFile, IsTheOrdinaryPageWithThePicturesInside) {
    const std::string png = "<binary id=\"a.png\" content-type=\"image/png\">iVBORw0KGgo=</binary>\n";
    // One row holds the book, the contents and background switches, the pictures expected to be
    // left out, and whether the ordinary run is answered Yes.
    struct Case {
        const char* name;
        std::string book;
        bool contents = false;
        bool background = false;
        std::vector<std::string> leftOut; // pictures left out with the creation message
        bool yes = false;                 // the ordinary run answers Yes (replace the file)
    };
    const std::vector<Case> cases = {
        {"a picture shown twice",
         bookWith("<p><image l:href=\"#a.png\"/></p><image l:href=\"#a.png\"/>", png),
         false,
         false,
         {}},
        {"Base64 in lines with blanks and stray characters",
         bookWith("<image l:href=\"#b.jpg\"/>",
                  "<binary id=\"b.jpg\" content-type=\"image/jpeg\">\n  /9j/4AAQ\r\n  Sk ZJ*RgA=BA\n</binary>"),
         false,
         false,
         {}},
        {"one to three digits after the last group",
         bookWith("<image l:href=\"#c1\"/><image l:href=\"#c2\"/><image l:href=\"#c3\"/>",
                  "<binary id=\"c1\" content-type=\"image/gif\">R0lGODlhA</binary>"
                  "<binary id=\"c2\" content-type=\"image/gif\">R0lGODlhAQ</binary>"
                  "<binary id=\"c3\" content-type=\"image/gif\">R0lGODlhAQA</binary>"),
         false,
         false,
         {}},
        {"no content type, or not an image",
         bookWith("<image l:href=\"#n.png\"/><image l:href=\"#t.png\"/>",
                  "<binary id=\"n.png\">iVBORw0K</binary>"
                  "<binary id=\"t.png\" content-type=\"text/html\">PGI+</binary>"),
         false,
         false,
         {"n.png", "t.png"}},
        {"a picture the book lacks, and one cut off",
         cutBook(bookWith("<image l:href=\"#missing.png\"/><image l:href=\"#cut.png\"/>", "") +
                 "<binary id=\"cut.png\" content-type=\"image/png\">iVBORw0K"),
         false,
         false,
         {}},
        {"comments, character data and a declaration in the Base64",
         bookWith("<image l:href=\"#d.png\"/>",
                  "<binary id=\"d.png\" content-type=\"image/png\">iVBORw0K<!-- a note -> of words -->GgoA"
                  "<![CDATA[AAAN]>SUhE]]><![CDATA[&<>]]>UgAA<!DOCTYPE d [ <!ENTITY e \"f\"> ]>AAEA<!x>AQ</binary>"),
         false,
         false,
         {}},
        {"tags inside the Base64: only the text after the last one is decoded",
         bookWith("<image l:href=\"#t.png\"/>",
                  "<binary id=\"t.png\" content-type=\"image/png\">QUJD<?pi x?>REVG<br/>iVBORw0K</binary>"),
         false,
         false,
         {}},
        {"two pictures of one id: the first, even where the ordinary run may replace files",
         bookWith("<image l:href=\"#p.png\"/>", "<binary id=\"p.png\" content-type=\"image/png\">iVBORw0K</binary>"
                                                "<binary id=\"p.png\" content-type=\"image/png\">R0lGODlh</binary>"),
         false,
         false,
         {},
         true},
        {"contents at the start and the background, Windows-1251",
         bookWith("<p>\xD2\xE5\xEA\xF1\xF2</p><image l:href=\"#a.png\"/></section><section><title><p>Two</p></title>",
                  png, "windows-1251"),
         true,
         true,
         {}},
    };
    for (const Case& c : cases) {
        // Both runs of each case are repeated at block size 3000 and at 7, and every check below
        // must hold at both sizes.
        for (const uint32_t blockSize : {3000u, 7u}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(blockSize));
            // The ordinary run gets four Yes answers when c.yes is set and none otherwise; the
            // single run gets none.
            const Conversion ordinary(c.book, false, c.contents, c.background, blockSize,
                                      std::deque<platform::MessageButton>(c.yes ? 4 : 0, platform::MessageButton::Yes));
            const Conversion single(c.book, true, c.contents, c.background, blockSize);
            ASSERT_TRUE(ordinary.result);
            ASSERT_TRUE(single.result);
            const auto made = single.files();
            // Only book.htm may exist after the single run: no picture file, no Paper.jpg and no
            // contents file.
            ASSERT_EQ(made.size(), 1u) << "one file and nothing else";
            const auto ordinaryFiles = ordinary.files();
            std::string page = made.at("book.htm");

            // Every address holds its picture: decoded as a browser does, the ordinary picture file.
            const std::regex address("(src|BACKGROUND)=\"data:([^;\"]*);base64,([^\"]*)\"");
            // rebuilt becomes the page with every data: address replaced by the name of the
            // ordinary file holding the same bytes, which makes it comparable with the ordinary
            // page.
            std::string rebuilt;
            auto from = page.cbegin();
            // Group 1 is the attribute, group 2 the media type before ';', and group 3 the Base64
            // text up to the closing quote.
            for (std::sregex_iterator it(page.begin(), page.end(), address), end; it != end; ++it) {
                bool valid = false;
                const std::string bytes = decodeStandard((*it)[3].str(), valid);
                EXPECT_TRUE(valid) << (*it)[3].str();
                // A background is recognised by its attribute and must equal Paper.jpg of the
                // ordinary run with type image/jpeg. Any other picture takes the first ordinary
                // file, in name order and excluding book.htm, whose bytes equal the decoded ones.
                std::string name = (*it)[1].str() == "BACKGROUND" ? "Paper.jpg" : "";
                for (const auto& [file, content] : ordinaryFiles)
                    if (name.empty() && content == bytes && file != "book.htm") name = file;
                if (name == "Paper.jpg") {
                    EXPECT_EQ(bytes, ordinaryFiles.at("Paper.jpg"));
                    EXPECT_EQ((*it)[2].str(), "image/jpeg");
                }
                EXPECT_FALSE(name.empty()) << "no picture file holds the bytes of " << (*it)[0].str();
                // Copies the text between the previous match and this one, then writes the
                // attribute with the file name in place of the data: address; from then moves past
                // the match.
                rebuilt.append(from, it->prefix().second);
                rebuilt += (*it)[1].str() + "=\"" + name + "\"";
                from = it->suffix().first;
            }
            // The text after the last address completes the page.
            rebuilt.append(from, page.cend());
            // The rest is the ordinary page, but for the contents links, which lead into the file itself.
            std::string expected = ordinaryFiles.at("book.htm");
            // Erases the 8 characters of book.htm that follow the 5 of href=, so href=book.htm#CO1
            // becomes href=#CO1; the loop repeats until no such link is left.
            for (size_t at; (at = expected.find("href=book.htm#")) != std::string::npos;) expected.erase(at + 5, 8);
            EXPECT_EQ(visible(rebuilt), visible(expected));

            std::vector<std::string> expectedMessages;
            // One message per left-out picture, in the case's order, each carrying that picture's
            // path in the single run's output folder, followed by the 400018 message last; any
            // extra or missing box fails the comparison.
            for (const std::string& name : c.leftOut)
                expectedMessages.push_back(GetLangToken("000023", single.dir.folder() + "out/" + name));
            expectedMessages.push_back(GetLangToken("400018"));
            EXPECT_EQ(single.messages, expectedMessages);
        }
    }
}

} // namespace
