// Hostile and broken books through the whole run in-process: each case has its outcome, nothing is
// created outside the output folder, every failure is one clear message, and no run reports success
// after a failure.

#include "HostileBooks.h"
#include "ScratchMount.h"

#include "common/ConverterTexts.h"
#include "engine/ConversionRun.h"
#include "lang/Lang.h"
#include "platform/File.h"
#include "platform/testing/ReadFault.h"
#include "support/RecordingHost.h"
#include "support/RecordingPresenter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

class HostileRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Orvane();
        DEFAULTLANG();
    }

    void SetUp() override {
        fs::create_directories(dir.path("in"));
        fs::create_directories(dir.path("out"));
        host.outputFolder = dir.path("out/");
        host.nameFile = "book";
        host.runOptions.lConvertBinaries = true;
    }

    std::string bookPath() const { return dir.path("in/book.fb2"); }
    std::string mainPath() const { return dir.path("out/book.htm"); }

    // Converts bytes as in/book.fb2 into an empty out/ as book.htm; the book must come out unchanged.
    bool convert(const std::string& bytes, uint32_t blockSize = 3000) {
        fs::remove_all(dir.path("out"));
        fs::create_directories(dir.path("out"));
        presenter.boxes.clear();
        dir.write("in/book.fb2", bytes);
        const bool converted = GOPROCESS(host, bookPath(), mainPath(), blockSize);
        EXPECT_EQ(readFile(bookPath()), bytes) << "the book was changed";
        expectNothingOutside();
        return converted;
    }

    void expectNothingOutside() const {
        std::set<std::string> top, in;
        for (const auto& entry : fs::directory_iterator(dir.folder())) top.insert(entry.path().filename());
        for (const auto& entry : fs::directory_iterator(dir.path("in"))) in.insert(entry.path().filename());
        EXPECT_EQ(top, (std::set<std::string>{"in", "out"}));
        EXPECT_EQ(in, (std::set<std::string>{"book.fb2"}));
    }

    std::set<std::string> outputFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path("out"))) names.insert(entry.path().filename());
        return names;
    }

    size_t boxesWith(const std::string& text) const {
        const auto texts = presenter.texts();
        return static_cast<size_t>(std::count_if(
            texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; }));
    }
    // Success is reported by exactly one end message, as the last box; a failure shows its own
    // message and no end message.
    void expectReported(bool converted) const {
        const std::string finished = GetLangToken("400018");
        ASSERT_FALSE(presenter.boxes.empty());
        EXPECT_EQ(boxesWith(finished), converted ? 1u : 0u);
        if (converted) {
            EXPECT_EQ(presenter.boxes.back().text, finished);
        }
    }

    testsupport::TempDir dir;
    testsupport::RecordingHost host;
    testsupport::RecordingPresenter presenter;
};

struct BrokenBook {
    const char* name;
    std::string bytes;
    bool converts;
    std::string inMain;    // what the main file must hold ("" when nothing in particular)
    std::string notInMain; // what it must not hold
};

// Books the scanner must take in stride: what is complete converts, what is cut off is dropped.
TEST_F(HostileRun, BrokenAndForeignBooksEndWithTheirOutcome) {
    using namespace hostile;
    using namespace std::string_literals;
    const std::vector<BrokenBook> cases = {
        {"empty file", "", true, "", ""},
        {"plain text", "Just a line of text,\r\nand another, with no markup at all.\r\n", true, "", "Just"},
        {"cut in a tag", kHead + "<p>kept</p><p>lost</p><emph", true, "kept", "emph"},
        {"cut in a comment", book("<p>kept</p><!-- a comment <p>never</p> that never ends"), true, "kept", "never"},
        {"tag without > to the end", kHead + "<p>kept</p><p id=\"" + std::string(200000, 'x'), true, "kept", "xxx"},
        {"NUL bytes in text and names", book("<p>a\0b</p><p\0x>c</p\0x>"s), true, "a\0b"s, ""},
        {"closing tag after the stack was emptied", "<a></a></b>", false, "", ""},
        {"closing tag first", "</FictionBook>", false, "", ""},
    };
    for (const BrokenBook& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t blockSize : {3000u, 7u}) {
            const bool converted = convert(c.bytes, blockSize);
            EXPECT_EQ(converted, c.converts) << "block " << blockSize;
            expectReported(converted);
            if (!c.converts) {
                EXPECT_EQ(boxesWith("\"\""), 1u) << "a mismatch with no open element";
            }
            const std::string main = readFile(mainPath());
            if (!c.inMain.empty()) {
                EXPECT_NE(main.find(c.inMain), std::string::npos);
            }
            if (!c.notInMain.empty()) {
                EXPECT_EQ(main.find(c.notInMain), std::string::npos);
            }
        }
    }
}

// Files that are not FB2 at all: the run ends one way or the other, says so once, and writes only
// into the output folder.
TEST_F(HostileRun, ForeignBytesEndCleanly) {
    for (const std::string& bytes : {hostile::jpegBytes(), hostile::randomBytes(256 * 1024, 1)}) {
        const bool converted = convert(bytes);
        expectReported(converted);
        if (!converted) {
            EXPECT_EQ(presenter.boxes.size(), 1u) << "one mismatch message";
        }
    }
}

TEST_F(HostileRun, BookCutOffInsideABinaryLeavesItsFileEmpty) {
    const bool converted = convert(hostile::kHead + "<p>kept</p></section></body><binary id=\"a.png\">QUJDREVG");
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_EQ(outputFiles(), (std::set<std::string>{"a.png", "book.htm"}));
    EXPECT_EQ(readFile(dir.path("out/a.png")), "");
}

// Depth and width are handled in time linear in the book (the test's timeout is the bound).
TEST_F(HostileRun, DeepNestingAndManyAttributesConvert) {
    host.runOptions.lContents = true;
    bool converted = convert(hostile::nestedSections(100000));
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_NE(readFile(mainPath()).find("deep"), std::string::npos);

    converted = convert(hostile::manyAttributes(100000));
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_NE(readFile(mainPath()).find("<A name=last>text"), std::string::npos) << "the last attribute counts";
}

// A 50 MB tag and a 50 MB picture: the scanner holds one tag and one pending text, never the book
// twice over, and works in linear time.
TEST_F(HostileRun, FiftyMegabyteTagAndBinaryConvert) {
    bool converted = convert(hostile::hugeTag(50u << 20));
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_NE(readFile(mainPath()).find("after"), std::string::npos);

    const std::string picture = hostile::randomBytes(3u * 50 * (1u << 20) / 4, 3); // 50 MB of Base64
    converted = convert(hostile::bookWithBinary("big.bin", picture));
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_TRUE(readFile(dir.path("out/big.bin")) == picture) << "the picture holds its Base64 bytes";
}

// Picture ids never leave the output folder: separators become '_', names that are no file name get
// no file, and a name the file system refuses is one clear error while the run goes on.
TEST_F(HostileRun, BinaryIdsStayInTheOutputFolder) {
    const std::string longName(300, 'n');
    std::string content = hostile::kHead + "<p>text</p></section></body>\n";
    for (const std::string& id : {std::string("a/b.png"), std::string("..\\x.png"), std::string("../up.png"),
                                  std::string("/abs.png"), std::string(".."), std::string("."), std::string(""),
                                  longName + ".png", std::string("n\0l.png", 7), std::string("after.png")})
        content += "<binary id=\"" + id + "\">QUJD</binary>\n";
    content += "</FictionBook>\n";

    const bool converted = convert(content);
    EXPECT_TRUE(converted);
    expectReported(converted);
    const std::set<std::string> expected = {"book.htm", "a_b.png", ".._x.png", ".._up.png",
                                            "_abs.png", "n_l.png", "after.png"};
    EXPECT_EQ(outputFiles(), expected);
    for (const std::string& name : expected)
        if (name != "book.htm") {
            EXPECT_EQ(readFile(dir.path("out/" + name)), "ABC") << name;
        }
    EXPECT_EQ(boxesWith(GetLangToken("000023", dir.path("out/" + longName + ".png"))), 1u);
    EXPECT_EQ(presenter.boxes.size(), 2u) << "the long name's error and the end message";
}

// Links planted in the output folder (unpacked beside the book from the same archive, say) must not
// lead a picture out of it, whether they point at a file or at nothing yet; even with overwrite on.
TEST_F(HostileRun, PicturesDoNotFollowLinksOutOfTheOutputFolder) {
    fs::create_directories(dir.path("outside"));
    dir.write("outside/old.png", "keep");
    fs::create_symlink(dir.path("outside/old.png"), dir.path("out/existing.png"));
    fs::create_symlink(dir.path("outside/new.png"), dir.path("out/dangling.png"));
    host.runOptions.lOverwrite = true;
    presenter.answer(platform::MessageButton::Yes); // the start question of overwrite mode
    dir.write("in/book.fb2", hostile::kHead + "<p>text</p></section></body>\n<binary id=\"existing.png\">QUJD</binary>"
                                              "<binary id=\"dangling.png\">QUJD</binary>\n</FictionBook>\n");

    const bool converted = GOPROCESS(host, bookPath(), mainPath());
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_EQ(readFile(dir.path("outside/old.png")), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path("outside/new.png"))));
    EXPECT_EQ(boxesWith(GetLangToken("000023", dir.path("out/existing.png"))), 1u);
    EXPECT_EQ(boxesWith(GetLangToken("000023", dir.path("out/dangling.png"))), 1u);
}

// The output must not be the book: refused before anything is created, under any spelling.
TEST_F(HostileRun, OutputNamedLikeTheBookIsRefused) {
    const std::string bytes = hostile::book("<p>text</p>");
    dir.write("in/book.fb2", bytes);
    fs::create_symlink(bookPath(), dir.path("out/link.fb2"));
    fs::create_hard_link(bookPath(), dir.path("out/hard.htm"));
    for (const std::string& result : {bookPath(), dir.path("out/../in/book.fb2"), dir.path("in/./book.fb2"),
                                      dir.path("out/link.fb2"), dir.path("out/hard.htm")}) {
        SCOPED_TRACE(result);
        presenter.boxes.clear();
        EXPECT_FALSE(GOPROCESS(host, bookPath(), result));
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, GetLangToken("400030", result));
        EXPECT_EQ(readFile(bookPath()), bytes);
    }
    // The log named like the book: the book is called book.log and the output name is book.
    dir.write("out/book.log", bytes);
    host.runOptions.lLog = true;
    presenter.boxes.clear();
    EXPECT_FALSE(GOPROCESS(host, dir.path("out/book.log"), mainPath()));
    EXPECT_EQ(boxesWith(GetLangToken("400030", dir.path("out/book.log"))), 1u);
    EXPECT_EQ(readFile(dir.path("out/book.log")), bytes);
    EXPECT_FALSE(fs::exists(mainPath())) << "refused before anything is created";
}

// No two files of the run may be one file: the main file named like the log, or an earlier main file
// hard-linked to the log or the contents file. Written over each other in place, neither would be what
// the run wrote; the later one is refused before anything is created, and the earlier file is kept.
TEST_F(HostileRun, FilesOfTheRunThatAreOneFileAreRefused) {
    dir.write("in/book.fb2", hostile::book("<p>text</p><unknown/>"));
    struct Case {
        const char* name;
        std::string main, refused;
        int contentsLayout; // 0: no contents
        bool log;
    };
    const std::vector<Case> cases = {
        {"main named like the log", dir.path("out/book.log"), dir.path("out/book.log"), 0, true},
        {"main hard-linked to the log", mainPath(), dir.path("out/book.log"), 0, true},
        {"main hard-linked to the contents", mainPath(), dir.path("out/book_C.HTM"), 2, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(dir.path("out"));
        fs::create_directories(dir.path("out"));
        if (test.main != test.refused) {
            dir.write("out/book.htm", "the user's file");
            fs::create_hard_link(mainPath(), test.refused);
        }
        const std::set<std::string> before = outputFiles();
        host.runOptions.lLog = test.log;
        host.runOptions.lContents = test.contentsLayout != 0;
        host.runOptions.nContentsLayout = test.contentsLayout;
        presenter.boxes.clear();
        presenter.answers.assign(4, platform::MessageButton::Yes); // every question, as with --yes
        EXPECT_FALSE(GOPROCESS(host, bookPath(), test.main));
        presenter.answers.clear();
        EXPECT_EQ(presenter.texts(), std::vector<std::string>{GetLangToken("000023", test.refused)});
        EXPECT_EQ(outputFiles(), before) << "refused before anything is created";
        if (test.main != test.refused) {
            EXPECT_EQ(readFile(mainPath()), "the user's file");
        }
    }
}

// A working folder too deep for the system to name whole (its absolute name is longer than PATH_MAX):
// relative names still reach their files, and names that cannot be resolved are no proof of one file,
// so neither the output is refused as the book nor a picture as a file of the run.
TEST_F(HostileRun, RelativeNamesInAFolderTooDeepToResolve) {
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(home, 0);
    ASSERT_EQ(::chdir(dir.path("out").c_str()), 0);
    const std::string level(200, 'd');
    int depth = 0;
    for (; depth < 25; ++depth)
        if (::mkdir(level.c_str(), 0755) != 0 || ::chdir(level.c_str()) != 0) break;
    if (depth == 25) {
        std::ofstream("book.fb2", std::ios::binary) << hostile::bookWithBinary("pic.png", "ABC");
        host.outputFolder = "";
        host.runOptions.lLog = true;
        const bool converted = GOPROCESS(host, "book.fb2", "book.htm");
        EXPECT_TRUE(converted);
        expectReported(converted);
        EXPECT_NE(readFile("book.htm").find("text"), std::string::npos);
        EXPECT_EQ(readFile("pic.png"), "ABC");
        for (const char* name : {"book.fb2", "book.htm", "book.log", "pic.png"}) ::unlink(name);
    }
    // Out again, one level at a time: the whole name is too long for removing the tree by it.
    for (; depth > 0; --depth)
        if (::chdir("..") != 0 || ::rmdir(level.c_str()) != 0) break;
    ASSERT_EQ(::fchdir(home), 0);
    ::close(home);
    ASSERT_EQ(depth, 0);
}

// The book cannot be read to its end (an I/O error, or it shrank while it was read): the run shows the
// read error with the book's name and the system's text, and reports no success. The book is read in
// chunks of about 64 KiB: the fault lies in the first chunk, in a later one, and on the edge of two (132000 bytes).
TEST_F(HostileRun, ReadErrorInTheBookFailsTheRunWithItsMessage) {
    dir.write("in/book.fb2", hostile::book(hostile::repeat("<p>text</p>", 20000)));
    for (const uint64_t offset : {20000, 70000, 132000}) {
        for (const int error : {0, EIO}) {
            SCOPED_TRACE(std::string(error == 0 ? "book ends early" : "I/O error") + " at " + std::to_string(offset));
            fs::remove(mainPath());
            presenter.boxes.clear();
            platform::testing::setReadFault(bookPath(), offset, error);
            const bool converted = GOPROCESS(host, bookPath(), mainPath());
            platform::testing::setReadFault("", 0, 0);
            EXPECT_FALSE(converted);
            expectReported(false);
            const int code = error == 0 ? ENODATA : error;
            EXPECT_EQ(presenter.texts(),
                      std::vector<std::string>{GetLangToken("000026") + " " + bookPath() + "\r" + std::to_string(code) +
                                               " " + platform::errorText(code)});
        }
    }
}

// A link planted at a picture's place while the run waits for the answer to "replace the file there?":
// the picture is not written through it.
TEST_F(HostileRun, LinkPlantedWhileTheQuestionWaitsIsNotFollowed) {
    fs::create_directories(dir.path("outside"));
    dir.write("outside/victim.png", "keep");
    dir.write("out/pic.png", "old");
    dir.write("in/book.fb2", hostile::bookWithBinary("pic.png", "ABC"));
    presenter.onBox = [&](const platform::MessageBoxRequest& box) {
        if (box.text != GetLangToken("000022", dir.path("out/pic.png"))) return;
        fs::remove(dir.path("out/pic.png"));
        fs::create_symlink(dir.path("outside/victim.png"), dir.path("out/pic.png"));
    };
    presenter.answer(platform::MessageButton::Yes);
    const bool converted = GOPROCESS(host, bookPath(), mainPath());
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_EQ(readFile(dir.path("outside/victim.png")), "keep");
    EXPECT_EQ(boxesWith(GetLangToken("000023", dir.path("out/pic.png"))), 1u);
}

// Root ignores permission bits: for root the folder is a read-only tmpfs of the test's own.
TEST_F(HostileRun, UnwritableOutputFolderFailsWithOneMessage) {
    const std::string folder = dir.path("out/locked");
    hostile::ScratchMount mount(folder, 1 << 20);
    if (::geteuid() == 0) {
        if (!mount.mounted() || !mount.makeReadOnly()) GTEST_SKIP() << mount.reason();
    } else {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    host.outputFolder = folder + "/";
    dir.write("in/book.fb2", hostile::book("<p>text</p>"));
    EXPECT_FALSE(GOPROCESS(host, bookPath(), folder + "/book.htm"));
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, GetLangToken("000023", folder + "/book.htm"));
    EXPECT_TRUE(fs::is_empty(folder));
}

// A full disk: the write error is shown once, the run stops, no success is reported, the book stays.
TEST_F(HostileRun, FullDiskStopsTheRunWithOneWriteError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    struct Case {
        const char* name;
        std::string book;
    };
    // A small book fails when the main file is closed, a big one in the middle of the scan.
    const std::vector<Case> cases = {
        {"small book", hostile::book("<p>text</p>")},
        {"big book", hostile::book(hostile::repeat("<p>" + std::string(1000, 'w') + "</p>", 2000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.boxes.clear();
        presenter.answer(platform::MessageButton::Yes); // replace the existing /dev/full
        host.outputFolder = "/dev/";
        host.nameFile = "full";
        host.runOptions.lConvertBinaries = false;
        dir.write("in/book.fb2", c.book);
        size_t eventsAfterFailure = 0;
        host.onEvents = [&] {
            if (boxesWith(GetLangToken("000024"))) ++eventsAfterFailure;
        };
        EXPECT_FALSE(GOPROCESS(host, bookPath(), "/dev/full", 1000));
        EXPECT_EQ(boxesWith(GetLangToken("000024")), 1u);
        expectReported(false);
        EXPECT_EQ(readFile(bookPath()), c.book);
        EXPECT_LT(eventsAfterFailure, 100u) << "the run stops at the next block";
    }
}

TEST_F(HostileRun, FullTmpfsStopsThePictureAndTheRun) {
    const std::string folder = dir.path("out/small");
    hostile::ScratchMount mount(folder, 64 * 1024);
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    host.outputFolder = folder + "/";
    const std::string picture = hostile::randomBytes(256 * 1024, 5);
    const std::string bytes = hostile::bookWithBinary("big.png", picture) + hostile::book("<p>after</p>");
    dir.write("in/book.fb2", bytes);
    EXPECT_FALSE(GOPROCESS(host, bookPath(), folder + "/book.htm"));
    EXPECT_EQ(boxesWith(GetLangToken("000024")), 1u);
    expectReported(false);
    EXPECT_EQ(readFile(bookPath()), bytes);
    EXPECT_EQ(readFile(folder + "/book.htm").find("after"), std::string::npos) << "the run stopped";
}

// A small picture reaches the disk only when it is closed: a full disk then fails the run as well, also
// when the main file, written over an earlier one in place, needs no new room and is written.
TEST_F(HostileRun, FullDiskWhenAPictureClosesFailsTheRun) {
    const std::string folder = dir.path("out/small");
    hostile::ScratchMount mount(folder, 64 * 1024);
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    host.outputFolder = folder + "/";
    const std::string bytes = hostile::bookWithBinary("pic.png", "a small picture");
    dir.write("in/book.fb2", bytes);
    const std::string main = folder + "/book.htm";
    ASSERT_TRUE(GOPROCESS(host, bookPath(), main)); // the earlier output
    fs::remove(folder + "/pic.png");
    {
        std::ofstream fill(folder + "/fill", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) {
        }
    }
    presenter.boxes.clear();
    presenter.answer(platform::MessageButton::Yes); // replace the main file
    EXPECT_FALSE(GOPROCESS(host, bookPath(), main));
    EXPECT_EQ(boxesWith(GetLangToken("000024") + " " + folder + "/pic.png"), 1u);
    EXPECT_EQ(boxesWith(GetLangToken("000024")), 1u);
    expectReported(false);
}

// A run that writes the main file aside first (the contents at its start, the single file) names the
// main file when the disk fills, not the nameless file aside.
TEST_F(HostileRun, FullDiskNamesTheMainFileWrittenAside) {
    const std::string folder = dir.path("out/small");
    hostile::ScratchMount mount(folder, 64 * 1024);
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    host.outputFolder = folder + "/";
    dir.write("in/book.fb2", hostile::book(hostile::repeat("<p>" + std::string(1000, 'w') + "</p>", 200)));
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single file" : "contents at the start");
        host.runOptions.lContents = !single;
        host.runOptions.nContentsLayout = 1;
        host.runOptions.lSingleFile = single;
        fs::remove(folder + "/book.htm");
        presenter.boxes.clear();
        EXPECT_FALSE(GOPROCESS(host, bookPath(), folder + "/book.htm"));
        EXPECT_EQ(boxesWith(GetLangToken("000024") + " " + folder + "/book.htm\r"), 1u) << presenter.texts().front();
        expectReported(false);
    }
}

// The book is only read: it converts from a read-only place (a read-only tmpfs for root).
TEST_F(HostileRun, BookOnAReadOnlyPathConverts) {
    const std::string folder = dir.path("in/ro");
    const std::string bytes = hostile::book("<p>read only</p>");
    hostile::ScratchMount mount(folder, 1 << 20);
    if (::geteuid() == 0 && !mount.mounted()) GTEST_SKIP() << mount.reason();
    fs::create_directories(folder);
    dir.write("in/ro/book.fb2", bytes);
    if (::geteuid() == 0) {
        if (!mount.makeReadOnly()) GTEST_SKIP() << mount.reason();
    } else {
        fs::permissions(dir.path("in/ro/book.fb2"), fs::perms::owner_read);
    }
    const bool converted = GOPROCESS(host, dir.path("in/ro/book.fb2"), mainPath());
    EXPECT_TRUE(converted);
    expectReported(converted);
    EXPECT_NE(readFile(mainPath()).find("read only"), std::string::npos);
    EXPECT_EQ(readFile(dir.path("in/ro/book.fb2")), bytes);
}

} // namespace
