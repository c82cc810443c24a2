// papyrant-cli as users run it: the built program in a child process, its stdin a pipe (not a
// terminal), its exit status, stderr and the files it leaves behind.

#include "common/ConverterTexts.h"
#include "lang/Lang.h"
#include "support/TempDir.h"

#include <QProcess>

#include <zip.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

const std::string kCli = PAPYRANT_CLI;
const std::string kCorpus = PAPYRANT_CORPUS_DIR;
const std::string kScratch = PAPYRANT_CLI_SCRATCH; // inside the build tree, beside the program's folder

const std::string kPicture = "Hello, picture!";

// A small book: a description, two titled sections (for the contents) and one picture.
std::string bookText(const std::string& title = "Test book") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
           "xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
           "<description><title-info><book-title>" +
           title +
           "</book-title></title-info></description>\n"
           "<body>\n"
           "<section id=\"one\"><title><p>Chapter one</p></title><p>First <image l:href=\"#pic.png\"/></p></section>\n"
           "<section id=\"two\"><title><p>Chapter two</p></title><p>Second</p></section>\n"
           "</body>\n"
           "<binary id=\"pic.png\" content-type=\"image/png\">SGVsbG8sIHBp\nY3R1cmUh</binary>\n"
           "</FictionBook>\n";
}

const std::string kCrossedBook = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<FictionBook><body><p><strong>bold</p></strong></body></FictionBook>\n";

struct CliResult {
    int status = -1;
    bool crashed = false;
    std::string out;
    std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>; // an empty value unsets

// The environment of a run: the test's own with a Russian locale, so that the built-in texts speak
// (ENG.lng lies beside the built program, and another locale would choose it), changed by changes.
QProcessEnvironment cliEnvironment(const Environment& changes = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "ru_RU.UTF-8");
    for (const auto& [name, value] : changes) {
        if (value.empty())
            environment.remove(QString::fromStdString(name));
        else
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    return environment;
}

CliResult runCli(const std::vector<std::string>& arguments, const std::string& workingFolder,
                 const std::string& program = kCli, const Environment& environment = {},
                 const std::string& input = {}) {
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(environment));
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    process.start(QString::fromStdString(program), list);
    if (!input.empty() && process.waitForStarted()) {
        process.write(input.data(), static_cast<qint64>(input.size()));
        while (process.bytesToWrite() > 0 && process.waitForBytesWritten(10000)) {
        }
    }
    process.closeWriteChannel(); // stdin: a pipe with input (often none), no terminal
    CliResult run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "papyrant-cli did not finish";
    }
    run.status = process.exitCode();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program's texts, to name the messages it must print.
        Orvane();
        DEFAULTLANG();
    }
    void SetUp() override { m_book = m_dir.write("book.fb2", bookText()); }

    std::string dir(const std::string& name) const {
        fs::create_directories(m_dir.path(name));
        return m_dir.path(name) + "/";
    }

    TempDir m_dir;
    std::string m_book;
};

TEST_F(Cli, UsageErrorsExitWithTwoAndTouchNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus", "book.fb2"}, "unknown option '--bogus'"},
        {{"-x", "book.fb2"}, "unknown option '-x'"},
        {{"book.fb2", "--contents"}, "option '--contents' needs a value"},
        {{"book.fb2", "-o"}, "option '-o' needs a value"},
        {{"--yes"}, "no book given"},
        {{"-o", "x.htm", "book.fb2", "book.fb2"}, "--output takes one book only"},
        {{"-o", "x.htm", "-d", ".", "book.fb2"}, "--output and --output-dir exclude each other"},
        {{"--only-binaries", "book.fb2"}, "--only-binaries needs --binaries"},
        {{"--prefix", "book.fb2"}, "--prefix needs --binaries"},
        {{"--binaries", "--only-binaries", "--contents", "file", "book.fb2"}, "--only-binaries excludes --contents"},
        {{"--yes", "--no", "book.fb2"}, "--yes and --no exclude each other"},
        {{"--contents", "middle", "book.fb2"}, "--contents takes start, file or frames, not 'middle'"},
        {{"--epigraph-indents", "many", "book.fb2"}, "--epigraph-indents needs a whole number from 0 to 999"},
        {{"--epigraph-indents", "-1", "book.fb2"}, "--epigraph-indents needs a whole number"},
        {{"--epigraph-indents", "1000", "book.fb2"}, "--epigraph-indents needs a whole number"},
        {{"--epigraph-indents", "", "book.fb2"}, "--epigraph-indents needs a whole number"},
        {{"-d", "missing", "book.fb2"}, "the output folder 'missing' does not exist"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += "'" + argument + "' ";
        SCOPED_TRACE(line);
        const CliResult run = runCli(c.arguments, m_dir.folder());
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(contains(run.err, "papyrant-cli: " + c.message)) << run.err;
        EXPECT_TRUE(contains(run.err, "--help")) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(namesIn(m_dir.folder()), std::set<std::string>{"book.fb2"});
    }
}

TEST_F(Cli, HelpAndVersion) {
    const CliResult help = runCli({"--help"}, m_dir.folder());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: papyrant-cli [OPTIONS] BOOK.fb2")) << help.out;
    EXPECT_TRUE(contains(help.out, "--contents start|file|frames"));
    EXPECT_EQ(runCli({"-h"}, m_dir.folder()).out, help.out);

    const CliResult version = runCli({"--version"}, m_dir.folder());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "papyrant-cli " PAPYRANT_VERSION "\n");
}

// Where the output goes and which files a run leaves, for the naming options and each contents layout.
TEST_F(Cli, OutputFilesForNamingOptionsAndContentsLayouts) {
    struct Case {
        std::string label;
        std::vector<std::string> arguments;
        std::string folder; // where the output lands, relative to the test folder
        std::set<std::string> files;
        std::string main;
    };
    m_dir.write("my.book.v2.fb2", bookText("Dotted name"));
    dir("sub");
    m_dir.write("sub/second.fb2", bookText("Second book"));
    const std::vector<Case> cases = {
        {"default: beside the book, cut before its last dot",
         {"my.book.v2.fb2"},
         ".",
         {"book.fb2", "my.book.v2.fb2", "my.book.v2.htm", "out", "pic.png", "sub"},
         "my.book.v2.htm"},
        {"-o names the main file; the log follows its folder and name",
         {"--log", "-o", "out/result.html", "book.fb2"},
         "out",
         {"result.html", "result.log", "pic.png"},
         "result.html"},
        {"-d takes every book",
         {"-d", "out", "book.fb2", "sub/second.fb2"},
         "out",
         {"book.htm", "second.htm", "pic.png"},
         "second.htm"},
        {"--contents start",
         {"--contents", "start", "-d", "out", "book.fb2"},
         "out",
         {"book.htm", "pic.png"},
         "book.htm"},
        {"--contents file",
         {"--contents", "file", "-d", "out", "book.fb2"},
         "out",
         {"book.htm", "book_C.HTM", "pic.png"},
         "book.htm"},
        {"--contents frames",
         {"--contents", "frames", "-d", "out", "book.fb2"},
         "out",
         {"book.htm", "book_C.HTM", "book_I.HTM", "pic.png"},
         "book.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_dir.path("out"));
        fs::remove(m_dir.path("my.book.v2.htm"));
        fs::remove(m_dir.path("pic.png"));
        dir("out");
        const CliResult run = runCli(c.arguments, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, GetLangToken("400018"))) << run.err;
        const std::string folder = m_dir.path(c.folder) + "/";
        EXPECT_EQ(namesIn(folder), c.files);
        EXPECT_EQ(readFile(folder + "pic.png"), kPicture);
        const std::string main = readFile(folder + c.main);
        EXPECT_TRUE(contains(main, "<IMG src=\"pic.png\"")) << main;
        if (c.label == "--contents start") {
            EXPECT_TRUE(contains(main, "<H2>Contents</H2>")) << main;
            EXPECT_TRUE(contains(main, "Chapter two"));
        }
        if (c.label == "--contents file") {
            EXPECT_TRUE(contains(readFile(folder + "book_C.HTM"), "<A href=book.htm#"));
        }
        if (c.label == "--contents frames") {
            const std::string frameset = readFile(folder + "book_I.HTM");
            EXPECT_TRUE(contains(frameset, "<frame src=\"book_C.HTM\" >\r\n")) << frameset;
            EXPECT_TRUE(contains(frameset, "<frame src=\"book.htm\" name=\"window-1\">\r\n")) << frameset;
        }
    }
}

TEST_F(Cli, FailedBooksExitWithOneAndSayWhyOnStderr) {
    m_dir.write("crossed.fb2", kCrossedBook);
    dir("out");

    const CliResult missing = runCli({"-d", "out", "missing.fb2"}, m_dir.folder());
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "missing.fb2")) << missing.err;
    EXPECT_TRUE(namesIn(m_dir.path("out")).empty());

    const CliResult crossed = runCli({"-d", "out", "crossed.fb2"}, m_dir.folder());
    EXPECT_EQ(crossed.status, 1);
    EXPECT_FALSE(crossed.crashed);
    EXPECT_TRUE(contains(crossed.err, GetLangToken("400014", TextList{"\"p\"", "\"strong\""}))) << crossed.err;
    EXPECT_FALSE(contains(crossed.err, GetLangToken("400018"))) << crossed.err;

    // A failed book does not keep the others from converting; the status still says that one failed.
    const CliResult mixed = runCli({"-d", "out", "missing.fb2", "book.fb2"}, m_dir.folder());
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(readFile(m_dir.path("out/pic.png")), kPicture);
    EXPECT_TRUE(fs::exists(m_dir.path("out/book.htm")));
}

// --yes and --no answer every question; without them and without a terminal, each question takes its
// default button: Yes for "create this picture?", No for "overwrite this file?" and "start with
// overwriting on?".
TEST_F(Cli, QuestionsAreAnsweredByYesNoOrTheirDefaultButton) {
    const std::string question = GetLangToken("400025", "\"pic.png\"");
    {
        const CliResult run = runCli({"-d", dir("no"), "--no", "book.fb2"}, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, question)) << run.err;
        EXPECT_EQ(namesIn(m_dir.path("no")), std::set<std::string>{"book.htm"});
    }
    for (const std::string& answer : {std::string("--yes"), std::string()}) {
        SCOPED_TRACE(answer.empty() ? "default button" : answer);
        const std::string out = dir("yes" + answer);
        std::vector<std::string> arguments = {"-d", out, "book.fb2"};
        if (!answer.empty()) arguments.push_back(answer);
        const CliResult run = runCli(arguments, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, question + "\n-> yes")) << run.err;
        EXPECT_EQ(readFile(out + "pic.png"), kPicture);
    }

    // An existing main file: the default keeps it and the book fails; --yes replaces it.
    const std::string out = dir("existing");
    m_dir.write("existing/book.htm", "old");
    const CliResult kept = runCli({"-d", out, "book.fb2"}, m_dir.folder());
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(contains(kept.err, "book.htm")) << kept.err;
    EXPECT_TRUE(contains(kept.err, "-> no")) << kept.err;
    EXPECT_EQ(readFile(out + "book.htm"), "old");
    EXPECT_EQ(namesIn(out), std::set<std::string>{"book.htm"});
    const CliResult replaced = runCli({"-d", out, "--yes", "book.fb2"}, m_dir.folder());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(contains(readFile(out + "book.htm"), "Chapter one"));

    // --overwrite asks once before the run, default No: nothing is written.
    const std::string refused = dir("refused");
    const CliResult start = runCli({"-d", refused, "--overwrite", "book.fb2"}, m_dir.folder());
    EXPECT_EQ(start.status, 1);
    EXPECT_TRUE(contains(start.err, GetLangToken("400008"))) << start.err;
    EXPECT_TRUE(namesIn(refused).empty());
}

TEST_F(Cli, BackgroundCopiesTheShippedPaper) {
    const std::string shipped = readFile(fs::path(kCli).parent_path().string() + "/Paper.jpg");
    ASSERT_GT(shipped.size(), 3u) << "Paper.jpg is missing beside papyrant-cli";
    EXPECT_EQ(shipped.substr(0, 3), "\xFF\xD8\xFF"); // a JPEG file

    const std::string out = dir("out");
    const CliResult run = runCli({"--background", "--yes", "-d", out, "book.fb2"}, m_dir.folder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(out + "Paper.jpg"), shipped);
    EXPECT_TRUE(contains(readFile(out + "book.htm"), "<BODY BACKGROUND=\"Paper.jpg\">"));
}

// Archives for the zip tests, made with libzip: entries (name, bytes), stored or deflated.
void makeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                 bool deflate = true, zip_flags_t nameEncoding = ZIP_FL_ENC_UTF_8) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive) << error;
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, nameEncoding);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Writes value (little-endian, 4 bytes) at offset of every header of kind signature ("PK\1\2" the
// central directory, "PK\3\4" the local headers).
void patchHeaders(std::string& bytes, const std::string& signature, size_t offset, uint32_t value) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
        for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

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

    // Several books (stored or deflated, any case of the extension) beside other files; -d and -o.
    for (const bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        makeArchive(
            m_dir.path("many.ZIP"),
            {{"readme.txt", "not a book"}, {"first.fb2", bookText("First")}, {"second.FB2", bookText("Second")}},
            deflate);
        const std::string out = dir(deflate ? "deflated" : "stored");
        const CliResult many = runCli({"--yes", "-d", out, "many.ZIP", "book.fb2"}, m_dir.folder());
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_EQ(namesIn(out), (std::set<std::string>{"first.htm", "second.htm", "book.htm", "pic.png"}));
        EXPECT_TRUE(contains(readFile(out + "second.htm"), "Second"));
    }
    const CliResult named = runCli({"--yes", "-o", dir("named") + "result.htm", "single.fb2.zip"}, m_dir.folder());
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(namesIn(m_dir.path("named")), (std::set<std::string>{"result.htm", "pic.png"}));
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

// A plain book named Paper.jpg is not replaced by the background copy either.
TEST_F(Cli, BackgroundNeverReplacesTheBook) {
    const std::string book = m_dir.write("Paper.jpg", bookText("Named like the paper"));
    const CliResult run = runCli({"--yes", "--background", "-o", "paper.htm", "Paper.jpg"}, m_dir.folder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("400012"))) << run.err;
    EXPECT_EQ(readFile(book), bookText("Named like the paper"));
}

// The background copy replaces a link at Paper.jpg; the file the link leads to stays as it was.
TEST_F(Cli, BackgroundCopyNeverFollowsALink) {
    const std::string out = dir("out");
    const std::string precious = m_dir.write("precious.txt", "the user's own file");
    fs::create_symlink(precious, out + "Paper.jpg");
    const CliResult run = runCli({"--yes", "--background", "-d", out, "book.fb2"}, m_dir.folder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(precious), "the user's own file");
    EXPECT_FALSE(fs::is_symlink(out + "Paper.jpg"));
    EXPECT_EQ(readFile(out + "Paper.jpg"), readFile(fs::path(kCli).parent_path().string() + "/Paper.jpg"));
    EXPECT_EQ(namesIn(out), (std::set<std::string>{"book.htm", "pic.png", "Paper.jpg"})) << "a temporary file left";
}

// A device or a folder given as the book is refused (a FIFO is read as a stream, below).
TEST_F(Cli, ABookThatIsNoRegularFileOrStreamIsRefused) {
    fs::create_directories(m_dir.path("folder.fb2"));
    for (const std::string& book : {std::string("/dev/zero"), m_dir.path("folder.fb2")}) {
        SCOPED_TRACE(book);
        const CliResult run = runCli({"--yes", "-d", dir("out"), book}, m_dir.folder());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, GetLangToken("000021", book))) << run.err;
    }
}

// An output name where a link or a FIFO stands is refused: the link's target stays as it was, and
// nothing waits for a reader of the FIFO.
TEST_F(Cli, OutputsWhereALinkOrFifoStandsAreRefused) {
    const std::string precious = m_dir.write("precious.txt", "the user's own file");
    fs::create_symlink(precious, m_dir.path("link.htm"));
    fs::create_symlink(precious, m_dir.path("link.log"));
    ASSERT_EQ(::mkfifo(m_dir.path("fifo.htm").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(m_dir.path("fifo_C.HTM").c_str(), 0600), 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-o", "link.htm"}, "link.htm"},
        {{"--log", "-o", "link.htm"}, "link.htm"},
        {{"--log", "-o", "link.htm", "--only-binaries", "--binaries"}, "link.log"},
        {{"-o", "fifo.htm"}, "fifo.htm"},
        {{"--contents", "file", "-o", "fifo.htm"}, "fifo.htm"},
        {{"--contents", "start", "-o", "fifo.x"}, "fifo_C.HTM"},
    };
    for (const auto& [options, refused] : cases) {
        SCOPED_TRACE(refused);
        std::vector<std::string> arguments = {"--yes", "--overwrite"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("book.fb2");
        const CliResult run = runCli(arguments, m_dir.folder());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, GetLangToken("000023", refused))) << run.err;
        EXPECT_EQ(readFile(precious), "the user's own file");
    }
}

// A book from standard input ("-"), plain or a zip archive of books, and a book from a FIFO (as
// process substitution gives) convert as the same book from a file would; questions then take their
// default answers, since standard input is no terminal to ask at.
TEST_F(Cli, BooksFromStreamsConvertAsFromFiles) {
    const std::string expected =
        (runCli({"--yes", "-o", "file.htm", "book.fb2"}, m_dir.folder()), readFile(m_dir.path("file.htm")));
    makeArchive(m_dir.path("two.zip"), {{"first.fb2", bookText()}, {"second.fb2", bookText()}});
    ASSERT_EQ(::mkfifo(m_dir.path("pipe.fb2").c_str(), 0600), 0);

    CliResult run = runCli({"-o", "plain.htm", "-"}, m_dir.folder(), kCli, {}, bookText());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(m_dir.path("plain.htm")), expected);
    EXPECT_TRUE(contains(run.err, "-> yes")) << run.err; // the picture's question, answered by its default

    run = runCli({"--yes", "-d", dir("zipped"), "-"}, m_dir.folder(), kCli, {}, readFile(m_dir.path("two.zip")));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(namesIn(m_dir.path("zipped")), (std::set<std::string>{"first.htm", "second.htm", "pic.png"}));
    EXPECT_EQ(readFile(m_dir.path("zipped/second.htm")), expected);

    std::thread writer([&] { std::ofstream(m_dir.path("pipe.fb2"), std::ios::binary) << bookText(); });
    run = runCli({"--yes", "-d", dir("piped"), "pipe.fb2"}, m_dir.folder());
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(m_dir.path("piped/pipe.htm")), expected);

    run = runCli({"--yes", "-"}, m_dir.folder(), kCli, {}, bookText());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "papyrant-cli: -: a book from standard input needs --output")) << run.err;
}

// Every file below folder (relative name -> bytes).
std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
}

// Several books at a time leave every file as one book at a time does, with the same exit status: with
// pictures of the same names from different books in one folder, with prefixed pictures, and with a
// book that fails among them.
TEST_F(Cli, ParallelBooksGiveTheOutputOfASerialRun) {
    std::vector<std::string> books;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "b" + std::to_string(10 + i) + ".fb2";
        m_dir.write(name, bookText("Book " + std::to_string(i)) + "<binary id=\"shared.png\">" +
                              std::string(1 + i, 'Q') + "</binary>\n");
        books.push_back(name);
    }
    makeArchive(m_dir.path("many.zip"), {{"z1.fb2", bookText("Zipped 1")}, {"z2.fb2", bookText("Zipped 2")}});
    books.push_back("many.zip");
    m_dir.write("crossed.fb2", kCrossedBook);
    books.push_back("crossed.fb2");
    const std::vector<std::vector<std::string>> optionSets = {
        {"--yes"},
        {"--no"},
        {"--binaries", "--prefix", "--contents", "start", "--log"},
    };
    for (const std::vector<std::string>& options : optionSets) {
        SCOPED_TRACE(options.front());
        std::map<std::string, std::string> serial;
        int serialStatus = -1;
        for (const char* jobs : {"1", "2", "3"}) {
            fs::remove_all(m_dir.path("out"));
            std::vector<std::string> arguments = {"-j", jobs, "-d", dir("out")};
            arguments.insert(arguments.end(), options.begin(), options.end());
            arguments.insert(arguments.end(), books.begin(), books.end());
            const CliResult run = runCli(arguments, m_dir.folder());
            if (std::string(jobs) == "1") {
                serial = filesBelow(m_dir.path("out"));
                serialStatus = run.status;
                EXPECT_EQ(run.status, 1) << "the crossed book fails";
                continue;
            }
            EXPECT_EQ(run.status, serialStatus) << run.err;
            EXPECT_TRUE(filesBelow(m_dir.path("out")) == serial) << "-j " << jobs << " differs from -j 1";
            EXPECT_TRUE(contains(run.err, "[crossed.fb2] ")) << run.err;
        }
    }
}

// -r converts every *.fb2 and *.fb2.zip below the folders given, keeping their sub-folders under -d,
// or beside each book without it; other files and links to folders are left alone.
TEST_F(Cli, RecursiveConvertsEveryBookBelowAFolder) {
    fs::create_directories(m_dir.path("lib/a/b"));
    fs::create_directories(m_dir.path("lib/c"));
    m_dir.write("lib/a/b/deep.fb2", bookText("Deep"));
    m_dir.write("lib/top.FB2", bookText("Top"));
    m_dir.write("lib/c/notes.txt", "not a book");
    makeArchive(m_dir.path("lib/c/packed.fb2.zip"), {{"inner.fb2", bookText("Inner")}});
    fs::create_directory_symlink(m_dir.path("lib"), m_dir.path("lib/a/loop"));

    const CliResult into = runCli({"--yes", "-r", "-d", dir("out"), "lib"}, m_dir.folder());
    EXPECT_EQ(into.status, 0) << into.err;
    std::set<std::string> names;
    for (const auto& [name, bytes] : filesBelow(m_dir.path("out"))) names.insert(name);
    EXPECT_EQ(names,
              (std::set<std::string>{"a/b/deep.htm", "a/b/pic.png", "top.htm", "pic.png", "c/inner.htm", "c/pic.png"}));
    EXPECT_TRUE(contains(readFile(m_dir.path("out/a/b/deep.htm")), "Deep"));

    const CliResult beside = runCli({"--yes", "-r", "lib/"}, m_dir.folder());
    EXPECT_EQ(beside.status, 0) << beside.err;
    for (const char* name : {"lib/a/b/deep.htm", "lib/top.htm", "lib/c/inner.htm"})
        EXPECT_TRUE(fs::exists(m_dir.path(name))) << name;
}

// --single-file writes the main file and nothing else, with the pictures inside; -o - writes it to
// standard output (from a file, an archive or standard input alike); what needs files of its own is a
// usage error with it.
TEST_F(Cli, SingleFileIsOneFileAndCanGoToStandardOutput) {
    const std::string out = dir("out");
    const CliResult run = runCli(
        {"--yes", "--single-file", "--contents", "start", "--background", "-d", out, "book.fb2"}, m_dir.folder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(namesIn(out), std::set<std::string>{"book.htm"});
    const std::string page = readFile(out + "book.htm");
    EXPECT_TRUE(contains(page, "<IMG src=\"data:image/png;base64,SGVsbG8sIHBpY3R1cmUh\"")) << page;
    EXPECT_TRUE(contains(page, "<BODY BACKGROUND=\"data:image/jpeg;base64,/9j/")) << page;

    makeArchive(m_dir.path("one.zip"), {{"book.fb2", bookText()}});
    const std::vector<std::pair<std::vector<std::string>, std::string>> streams = {
        {{"book.fb2"}, ""}, {{"one.zip"}, ""}, {{"-"}, bookText()}};
    for (const auto& [books, input] : streams) {
        SCOPED_TRACE(books.front());
        std::vector<std::string> arguments = {"--single-file", "--contents", "start", "--background", "-o", "-"};
        arguments.insert(arguments.end(), books.begin(), books.end());
        const CliResult piped = runCli(arguments, m_dir.folder(), kCli, {}, input);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == page) << piped.out.size() << " bytes on standard output, " << page.size()
                                       << " expected";
    }
    EXPECT_EQ(namesIn(m_dir.folder()), (std::set<std::string>{"book.fb2", "one.zip", "out"})) << "nothing else written";

    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"-o", "-", "book.fb2"},
                                                  {"--single-file", "--log", "book.fb2"},
                                                  {"--single-file", "--binaries", "--only-binaries", "book.fb2"},
                                                  {"--single-file", "--contents", "frames", "book.fb2"}}) {
        const CliResult refused = runCli(wrong, m_dir.folder());
        EXPECT_EQ(refused.status, 2) << wrong[1] << ": " << refused.err;
    }
}

// Names from the command line, a book or an archive reach the terminal with their control characters
// escaped: an escape sequence in a name cannot retitle the window or recolour the terminal.
TEST_F(Cli, ControlCharactersInNamesAreShownEscaped) {
    // libzip takes names with control characters only as raw bytes.
    makeArchive(m_dir.path("names.zip"), {{"\x1b]2;owned\x07.fb2", bookText()}, {"a\nb/c.fb2", bookText()}}, true,
                ZIP_FL_ENC_RAW);
    const CliResult archive = runCli({"--yes", "-d", dir("out"), "names.zip", "\x1b[31mred.fb2"}, m_dir.folder());
    EXPECT_EQ(archive.status, 1) << archive.err;
    EXPECT_FALSE(contains(archive.err, "\x1b")) << archive.err;
    EXPECT_FALSE(contains(archive.err, "\x07")) << archive.err;
    EXPECT_TRUE(contains(archive.err, "\\x1b[31mred.fb2")) << archive.err;
    EXPECT_TRUE(contains(archive.err, "names.zip: a\\x0ab/c.fb2: the entry's name holds a folder")) << archive.err;
}

// The program looks for its language files and Paper.jpg in its own folder. A hard link of the built
// program in a folder of the test's own gives it such a folder without copying it or putting test
// files beside the real program, where parallel tests would see them.
class CliInOwnFolder : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        fs::create_directories(kScratch);
        std::string pattern = kScratch + "/program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_programFolder = pattern + "/";
        std::error_code error;
        fs::create_hard_link(kCli, m_programFolder + "papyrant-cli", error);
        if (error) GTEST_SKIP() << "cannot link papyrant-cli into " << m_programFolder << ": " << error.message();
        m_program = m_programFolder + "papyrant-cli";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_programFolder, ignored);
    }

    std::string m_programFolder;
    std::string m_program;
};

TEST_F(CliInOwnFolder, LanguageFromALanguageFileBesideTheProgram) {
    std::ofstream(m_programFolder + "test.lng", std::ios::binary)
        << "LANGUAGE = tst, Test language\r\n"
           "400018 = Conversion finished (test language).\r\n";
    const std::string out = dir("out");

    const CliResult chosen = runCli({"--language", "tst", "--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_TRUE(contains(chosen.err, "Conversion finished (test language).")) << chosen.err;
    EXPECT_FALSE(contains(chosen.err, GetLangToken("400018"))) << chosen.err;

    const CliResult unknown = runCli({"--language", "xyz", "--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, "no language file with the code 'xyz'")) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, GetLangToken("400018"))) << unknown.err;
}

// Without --language: the settings file's language, else ENG for a locale that is not Russian (the
// first set of LC_ALL, LC_MESSAGES, LANG) when ENG.lng is there, else the built-in Russian texts.
TEST_F(CliInOwnFolder, LanguageFollowsSettingsThenLocale) {
    std::ofstream(m_programFolder + "ENG.lng", std::ios::binary)
        << "LANGUAGE = ENG, English\r\n400018 = Finished (ENG).\r\n";
    std::ofstream(m_programFolder + "test.lng", std::ios::binary)
        << "LANGUAGE = tst, Test language\r\n400018 = Finished (tst).\r\n";
    const std::string russian = GetLangToken("400018"), english = "Finished (ENG).", test = "Finished (tst).";
    struct Case {
        std::vector<std::string> arguments;
        Environment environment;
        std::string settings; // the language field of PAPYRANT.INI; empty: no file
        std::string expected;
    };
    const Environment en = {{"LC_ALL", "en_US.UTF-8"}};
    const std::vector<Case> cases = {
        {{}, en, "", english},
        {{}, {{"LC_ALL", "C"}}, "", english},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_GB.UTF-8"}}, "", english},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}}, "", english},
        {{}, {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "", russian},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", "ru_UA"}, {"LANG", "en_US.UTF-8"}}, "", russian},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ru"}}, "", russian},
        {{}, {{"LC_ALL", "rw_RW.UTF-8"}}, "", english}, // Kinyarwanda, not Russian
        {{}, en, "tst", test},
        {{}, en, "***", russian},
        {{}, {{"LC_ALL", "ru_RU.UTF-8"}}, "ENG", english},
        {{"--language", "ENG"}, {{"LC_ALL", "ru_RU.UTF-8"}}, "tst", english},
        {{"--language", "***"}, en, "", russian},
    };
    const std::string out = dir("out");
    for (const Case& c : cases) {
        std::string label = c.settings.empty() ? "no settings" : "settings " + c.settings;
        for (const auto& [name, value] : c.environment) label += " " + name + "=" + value;
        for (const std::string& argument : c.arguments) label += " " + argument;
        SCOPED_TRACE(label);
        fs::remove(m_programFolder + "PAPYRANT.INI");
        if (!c.settings.empty())
            std::ofstream(m_programFolder + "PAPYRANT.INI", std::ios::binary) << "FFFFFFFFFF" + c.settings + " 10F";
        std::vector<std::string> arguments = c.arguments;
        for (const char* argument : {"--yes", "-d", out.c_str(), "book.fb2"}) arguments.emplace_back(argument);
        const CliResult run = runCli(arguments, m_dir.folder(), m_program, c.environment);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, c.expected)) << run.err;
    }

    // Without ENG.lng an English locale gets the built-in texts.
    fs::remove(m_programFolder + "PAPYRANT.INI");
    fs::remove(m_programFolder + "ENG.lng");
    const CliResult run = runCli({"--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program, en);
    EXPECT_TRUE(contains(run.err, russian)) << run.err;
}

// Output into the program folder: Paper.jpg is already there, so nothing is copied and nothing reported.
TEST_F(CliInOwnFolder, BackgroundIntoTheProgramFolderKeepsThePicture) {
    const std::string shipped = fs::path(kCli).parent_path().string() + "/Paper.jpg";
    fs::copy_file(shipped, m_programFolder + "Paper.jpg");
    const CliResult run =
        runCli({"--background", "--yes", "-d", m_programFolder, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, GetLangToken("400012"))) << run.err;
    EXPECT_TRUE(contains(readFile(m_programFolder + "book.htm"), "<BODY BACKGROUND=\"Paper.jpg\">"));
    EXPECT_EQ(readFile(m_programFolder + "Paper.jpg"), readFile(shipped));
}

// Files beside the program that would hold it or cost it every start: PAPYRANT.INI a FIFO (the open
// message, then the defaults), a language file a FIFO (not a language file) and one above the size
// limit (skipped with its message). The book is converted all the same, without waiting.
TEST_F(CliInOwnFolder, SettingsAndLanguageFilesThatWouldHoldItAreLeftAside) {
    ASSERT_EQ(::mkfifo((m_programFolder + "PAPYRANT.INI").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((m_programFolder + "fifo.lng").c_str(), 0644), 0);
    std::ofstream(m_programFolder + "big.lng", std::ios::binary) << "LANGUAGE = big, Big\r\n";
    fs::resize_file(m_programFolder + "big.lng", (1 << 20) + 1);
    const std::string out = dir("out");
    const CliResult run = runCli({"--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("000021", m_programFolder + "PAPYRANT.INI"))) << run.err;
    EXPECT_TRUE(contains(run.err, "Языковой файл " + m_programFolder + "big.lng пропущен: он больше 1 МиБ."))
        << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("400018"))) << run.err;
    EXPECT_TRUE(fs::exists(out + "book.htm"));
}

TEST_F(CliInOwnFolder, BackgroundWithoutPaperBesideTheProgramConvertsWithoutIt) {
    const std::string out = dir("out");
    const CliResult run = runCli({"--background", "--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("400012") + " " + m_programFolder + "Paper.jpg в " + out)) << run.err;
    EXPECT_FALSE(fs::exists(out + "Paper.jpg"));
    // In English the message has no Russian word in it.
    fs::copy_file(fs::path(PAPYRANT_CLI).parent_path() / "ENG.lng", m_programFolder + "ENG.lng");
    const CliResult english =
        runCli({"--background", "--yes", "--language", "ENG", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_TRUE(contains(english.err, "Paper.jpg to " + out)) << english.err;
    const std::string main = readFile(out + "book.htm");
    EXPECT_FALSE(contains(main, "BACKGROUND")) << main;
}

// Ctrl-C during a run: the stop question (answered by --yes), the run ends at its next block with its
// files complete as far as they got, the status is 1, and later books are not started. One book
// converts in a few tens of milliseconds, so the same big book is given many times (as links) and the
// signal is sent as soon as the first output file appears.
TEST_F(Cli, InterruptStopsTheRunWithItsFilesClosed) {
    const std::string big = kCorpus + "/hpmorru__hpmor_ru.fb2";
    if (!fs::exists(big)) GTEST_SKIP() << big << " not found (PAPYRANT_CORPUS_DIR); interrupt test skipped";

    const CliResult reference = runCli({"-q", "--no", "-o", dir("reference") + "full.htm", big}, m_dir.folder());
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string full = readFile(m_dir.path("reference/full.htm"));

    constexpr int kBooks = 40;
    std::vector<std::string> arguments = {"-q", "--yes", "-j", "1", "-d", dir("out")};
    for (int i = 0; i < kBooks; ++i) {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string at -O3.
        std::string name = "b";
        name += std::to_string(100 + i);
        name += ".fb2";
        const std::string link = m_dir.path(name);
        fs::create_symlink(big, link);
        arguments.push_back(link);
    }
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    process.start(QString::fromStdString(kCli), list);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForStarted());
    const std::string first = m_dir.path("out/b100.htm");
    while (!fs::exists(first) && process.state() == QProcess::Running) process.waitForFinished(1);
    if (process.state() != QProcess::Running) GTEST_SKIP() << "all books converted before the signal could be sent";
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string err = process.readAllStandardError().toStdString();

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(process.exitCode(), 1) << err;
    EXPECT_TRUE(contains(err, GetLangToken("400016") + "\n-> yes")) << err;
    EXPECT_TRUE(contains(err, GetLangToken("400018"))) << err;

    // Books before the stop are whole, the stopped one holds a beginning of the whole output (nothing
    // lost in a buffer, nothing broken), the ones after it were never begun.
    int stopped = -1;
    for (int i = 0; i < kBooks; ++i) {
        const std::string main = m_dir.path("out/b" + std::to_string(100 + i) + ".htm");
        if (!fs::exists(main)) {
            if (stopped < 0) stopped = i - 1;
            continue;
        }
        EXPECT_LT(stopped, 0) << "book " << i << " was begun after the stop";
    }
    if (stopped < 0) stopped = kBooks - 1;
    ASSERT_GE(stopped, 0);
    for (int i = 0; i <= stopped; ++i) {
        SCOPED_TRACE("book " + std::to_string(i));
        const std::string main = readFile(m_dir.path("out/b" + std::to_string(100 + i) + ".htm"));
        if (i < stopped) {
            EXPECT_TRUE(main == full) << main.size() << " bytes, " << full.size() << " expected";
        } else {
            EXPECT_FALSE(main.empty());
            EXPECT_LE(main.size(), full.size());
            EXPECT_TRUE(full.compare(0, main.size(), main) == 0) << "the stopped book's file is not a beginning";
        }
    }
}

} // namespace
