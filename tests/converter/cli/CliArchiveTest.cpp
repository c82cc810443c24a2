// Zipped books through papyrant-cli: every *.fb2 entry converts; bad archives and entries fail with a
// message naming them; the archive is protected as the book itself is.

#include "CliTestSupport.h"

using namespace clitest;

namespace {

// A zipped book converts as the book itself would, named after its entry, with nothing left over.
TEST_F(Cli, ZippedBooksConvertEveryFb2Entry) {
    makeArchive(m_dir.path("single.fb2.zip"), {{"War and Peace.fb2", bookText("Zipped")}});
    const CliResult one = runCli({"--yes", "single.fb2.zip"}, m_dir.folder());
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(contains(one.err, GetLangToken("400018"))) << one.err;
    EXPECT_EQ(namesIn(m_dir.folder()),
              (std::set<std::string>{"book.fb2", "single.fb2.zip", "War and Peace.htm", "pic.png"}));
    EXPECT_TRUE(contains(readFile(m_dir.path("War and Peace.htm")), "Zipped"));
    EXPECT_EQ(readFile(m_dir.path("pic.png")), kPicture);

    // Several books (stored or deflated, any case of the extension) beside other files; -d and -o. The
    // large book's digits pack to more than the archive is read by at a time (256 KiB): its bytes come
    // from several reads.
    std::string digits;
    for (uint32_t x = 1; digits.size() < 800 * 1024;) {
        x = x * 1103515245u + 12345u;
        digits += std::to_string(x >> 8) + " ";
    }
    for (const bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        makeArchive(m_dir.path("many.ZIP"),
                    {{"readme.txt", "not a book"},
                     {"first.fb2", bookText("First")},
                     {"large.fb2", bookText(digits)},
                     {"second.FB2", bookText("Second")}},
                    deflate);
        const std::string out = dir(deflate ? "deflated" : "stored");
        const CliResult many = runCli({"--yes", "-d", out, "many.ZIP", "book.fb2"}, m_dir.folder());
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_EQ(namesIn(out),
                  (std::set<std::string>{"first.htm", "large.htm", "second.htm", "book.htm", "first_pic.png",
                                         "large_pic.png", "second_pic.png", "book_pic.png"}));
        EXPECT_TRUE(contains(readFile(out + "second.htm"), "Second"));
        EXPECT_TRUE(contains(readFile(out + "large.htm"), digits.substr(digits.size() - 200, 100)));
    }
    const CliResult named = runCli({"--yes", "-o", dir("named") + "result.htm", "single.fb2.zip"}, m_dir.folder());
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(namesIn(m_dir.path("named")), (std::set<std::string>{"result.htm", "pic.png"}));
}

// Entry names stored without the UTF-8 flag in the DOS code page of the archiver (CP866, as archivers on
// Russian Windows write them) name their output in UTF-8, as the viewer reads DOS text; names in UTF-8
// (with the flag or without) are kept as they are.
TEST_F(Cli, EntryNamesInTheDosCodePageNameTheOutputInUtf8) {
    makeArchive(m_dir.path("dos.zip"), {{"\xAA\xAD\xA8\xA3\xA0 \x9F.fb2", bookText("Dos")}}, true, ZIP_FL_ENC_RAW);
    makeArchive(m_dir.path("utf8.zip"), {{"Война.fb2", bookText("Raw")}}, true, ZIP_FL_ENC_RAW);
    makeArchive(m_dir.path("flagged.zip"), {{"Мир.fb2", bookText("Flagged")}});
    const std::string out = dir("out");
    const CliResult run = runCli({"--yes", "-d", out, "dos.zip", "utf8.zip", "flagged.zip"}, m_dir.folder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(namesIn(out), (std::set<std::string>{"книга Я.htm", "Война.htm", "Мир.htm", "книга Я_pic.png",
                                                   "Война_pic.png", "Мир_pic.png"}));
    EXPECT_TRUE(contains(readFile(out + "книга Я.htm"), "Dos"));
}

// Bad archives and entries: a message naming the archive (and the entry), status 1, no output of
// the bad entry, nothing outside the output folder, no temporary file left; good entries beside a
// bad one still convert.
TEST_F(Cli, BadArchivesAndEntriesFailWithAMessage) {
    const std::string book = bookText();
    makeArchive(m_dir.path("good.zip"), {{"good.fb2", book}}, false);
    const std::string good = readFile(m_dir.path("good.zip"));

    std::string crc = good; // a byte of the stored book changed: the CRC no longer matches
    crc[crc.find("Chapter one")] = 'X';
    std::string bomb = good; // declares 3 GiB unpacked
    patchHeaders(bomb, "PK\1\2", 24, 0xC0000000u);
    patchHeaders(bomb, "PK\3\4", 22, 0xC0000000u);
    std::string liar = good; // declares fewer bytes than it holds
    patchHeaders(liar, "PK\1\2", 24, 100);
    patchHeaders(liar, "PK\3\4", 22, 100);
    m_dir.write("crc.zip", crc);
    m_dir.write("bomb.zip", bomb);
    m_dir.write("liar.zip", liar);
    m_dir.write("truncated.zip", good.substr(0, good.size() / 2));
    m_dir.write("noise.zip", std::string(3000, '\x5a'));
    makeArchive(m_dir.path("escape.zip"), {{"../escaped.fb2", book}, {"fine.fb2", book}});
    makeArchive(m_dir.path("folder.zip"), {{"sub/inner.fb2", book}});
    makeArchive(m_dir.path("nobook.zip"), {{"readme.txt", "text"}});
    makeArchive(m_dir.path("two.zip"), {{"a.fb2", book}, {"b.fb2", book}});
    // 2 MiB that pack a thousand times; beside it 900 KiB that pack as tightly but are too small to count.
    makeArchive(m_dir.path("ratio.zip"), {{"packed.fb2", bookText(std::string(2 << 20, 'w'))},
                                          {"small.fb2", bookText(std::string(900 << 10, 'w'))}});
    // Three stored entries that declare 1.5 GiB each: the third would take the archive past 4 GiB.
    makeArchive(m_dir.path("total.zip"), {{"a.fb2", book}, {"b.fb2", book}, {"c.fb2", book}}, false);
    std::string total = readFile(m_dir.path("total.zip"));
    patchHeaders(total, "PK\1\2", 20, 0x60000000u);
    patchHeaders(total, "PK\1\2", 24, 0x60000000u);
    m_dir.write("total.zip", total);

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        std::set<std::string> output;
    };
    const std::vector<Case> cases = {
        {{"crc.zip"}, "crc.zip: good.fb2: the archive is damaged", {}},
        {{"bomb.zip"}, "bomb.zip: good.fb2: the entry unpacks to 3221225472 bytes, more than the limit", {}},
        {{"liar.zip"}, "liar.zip: good.fb2: the archive is damaged", {}},
        {{"truncated.zip"}, "truncated.zip: cannot read the archive", {}},
        {{"noise.zip"}, "noise.zip: cannot read the archive: Not a zip archive", {}},
        {{"missing.zip"}, "missing.zip: cannot read the archive: No such file", {}},
        {{"escape.zip"}, "escape.zip: ../escaped.fb2: the entry's name holds a folder", {"fine.htm", "pic.png"}},
        {{"folder.zip"}, "folder.zip: sub/inner.fb2: the entry's name holds a folder", {}},
        {{"nobook.zip"}, "nobook.zip: the archive holds no *.fb2 book", {}},
        {{"-o", "out/x.htm", "two.zip"}, "two.zip: --output takes one book only, and the archive holds 2", {}},
        {{"ratio.zip"},
         "ratio.zip: packed.fb2: the entry unpacks to more than 100 times its packed size (2097656 bytes from ",
         {"small.htm", "pic.png"}},
        {{"total.zip"}, "total.zip: c.fb2: the archive's books unpack to more than the limit of 4294967296 bytes", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        fs::remove_all(m_dir.path("out"));
        const std::string out = dir("out");
        std::vector<std::string> arguments = {"--yes", "-d", out};
        if (c.arguments.front() == "-o") arguments = {"--yes"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliResult run = runCli(arguments, m_dir.folder());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(contains(run.err, "papyrant-cli: " + c.message)) << run.err;
        EXPECT_EQ(namesIn(out), c.output);
        EXPECT_FALSE(fs::exists(m_dir.path("escaped.htm")));
    }
}

// An archive is the book for every rule that protects a book: no output file, picture or background
// copy may replace it, under its own name, through a link or a hard link, whatever --yes says.
TEST_F(Cli, AnArchiveIsProtectedAsTheBook) {
    const std::string picturesBook = bookText() + "<binary id=\"pic.fb2.zip\">SGVsbG8=</binary>\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string archive;           // the archive the case protects
        std::function<void()> prepare; // links and the like, made before the run
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a picture named like the archive", {"--yes", "--binaries", "pic.fb2.zip"}, "pic.fb2.zip", [] {}, 0, ""},
        {"the output named like the archive",
         {"--yes", "-o", "book.fb2.zip", "book.fb2.zip"},
         "book.fb2.zip",
         [] {},
         1,
         GetLangToken("400030", "book.fb2.zip")},
        {"the output a link to the archive",
         {"--yes", "-o", "link.htm", "book.fb2.zip"},
         "book.fb2.zip",
         [this] { fs::create_symlink("book.fb2.zip", m_dir.path("link.htm")); },
         1,
         GetLangToken("400030", "link.htm")},
        {"the output a hard link of the archive",
         {"--yes", "--overwrite", "-o", "hard.htm", "book.fb2.zip"},
         "book.fb2.zip",
         [this] { fs::create_hard_link(m_dir.path("book.fb2.zip"), m_dir.path("hard.htm")); },
         1,
         GetLangToken("400030", "hard.htm")},
        {"the log a hard link of the archive",
         {"--yes", "--log", "-o", "x.htm", "book.fb2.zip"},
         "book.fb2.zip",
         [this] { fs::create_hard_link(m_dir.path("book.fb2.zip"), m_dir.path("x.log")); },
         1,
         GetLangToken("400030", "x.log")},
        {"the background copy a hard link of the archive",
         {"--yes", "--background", "-d", "bg", "book.fb2.zip"},
         "book.fb2.zip",
         [this] {
             fs::create_directories(m_dir.path("bg"));
             fs::create_hard_link(m_dir.path("book.fb2.zip"), m_dir.path("bg/Paper.jpg"));
         },
         0,
         GetLangToken("400012")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"link.htm", "hard.htm", "x.log", "bg/Paper.jpg"}) fs::remove(m_dir.path(name));
        makeArchive(m_dir.path(c.archive), {{"book.fb2", picturesBook}});
        const std::string before = readFile(m_dir.path(c.archive));
        c.prepare();
        const CliResult run = runCli(c.arguments, m_dir.folder());
        EXPECT_EQ(run.status, c.status) << run.err;
        if (!c.message.empty()) {
            EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        }
        EXPECT_EQ(readFile(m_dir.path(c.archive)), before) << "the archive was changed";
    }
}

// An entry whose name carries the zip UTF-8 flag but is not UTF-8 (a control character; Windows-1251
// bytes, as some archivers write them) is refused with its message; the other books of the archive
// convert (libzip refuses the whole archive for it).
TEST_F(Cli, AnEntryNameFalselyMarkedUtf8IsRefusedAlone) {
    struct Case {
        const char* name;
        std::string entry; // its name in the archive
        std::string shown; // as the message shows it
    };
    const std::vector<Case> cases = {
        {"a control character", "bad\x01.fb2", "bad\\x01.fb2"},
        {"Windows-1251", "\xEA\xED\xE8\xE3\xE0.fb2", "книга.fb2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeArchive(m_dir.path("marked.zip"),
                    {{"first.fb2", bookText("First")}, {c.entry, bookText("Bad")}, {"last.fb2", bookText("Last")}},
                    false, ZIP_FL_ENC_RAW);
        // Every entry marked UTF-8 (bit 11 of the flags), as such archivers write them.
        std::string bytes = readFile(m_dir.path("marked.zip"));
        for (const auto& [signature, flags] : {std::pair<std::string, size_t>{"PK\1\2", 8}, {"PK\3\4", 6}})
            for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
                bytes[at + flags + 1] = static_cast<char>(bytes[at + flags + 1] | 0x08);
        m_dir.write("marked.zip", bytes);
        fs::remove_all(m_dir.path("out"));
        const std::string out = dir("out");
        const CliResult run = runCli({"--yes", "-d", out, "marked.zip"}, m_dir.folder());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "papyrant-cli: marked.zip: " + c.shown +
                                          ": the entry's name is marked as UTF-8 but is not UTF-8"))
            << run.err;
        EXPECT_EQ(namesIn(out), (std::set<std::string>{"first.htm", "last.htm", "first_pic.png", "last_pic.png"}));
        EXPECT_TRUE(contains(readFile(out + "last.htm"), "Last"));
    }
}

} // namespace
