// Books from streams, several books at a time, folders of books and the single self-contained file.

#include "CliTestSupport.h"

using namespace clitest;

namespace {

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
    EXPECT_EQ(namesIn(m_dir.path("zipped")),
              (std::set<std::string>{"first.htm", "second.htm", "first_pic.png", "second_pic.png"}));
    std::string prefixed = expected;
    prefixed.replace(prefixed.find("src=\"pic.png"), 12, "src=\"second_pic.png");
    EXPECT_EQ(readFile(m_dir.path("zipped/second.htm")), prefixed);

    std::thread writer([&] { std::ofstream(m_dir.path("pipe.fb2"), std::ios::binary) << bookText(); });
    run = runCli({"--yes", "-d", dir("piped"), "pipe.fb2"}, m_dir.folder());
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(m_dir.path("piped/pipe.htm")), expected);

    run = runCli({"--yes", "-"}, m_dir.folder(), kCli, {}, bookText());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "papyrant-cli: -: a book from standard input needs --output")) << run.err;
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

// A book long enough to be still writing when a short book beside it ends; after is put after its body.
std::string longBook(const std::string& after = "") {
    std::string paragraphs;
    for (int i = 0; i < 100000; ++i) paragraphs += "<p>Long " + std::to_string(i) + "</p>\n";
    return "<FictionBook><body><section>" + paragraphs + "</section></body>" + after + "</FictionBook>\n";
}

// Converts with one job and with two, the outputs removed before each run, and expects the same files in
// folder after both; returns them.
std::map<std::string, std::string> sameWithTwoJobs(const std::string& folder, const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& outputs) {
    std::map<std::string, std::string> serial;
    for (const char* jobs : {"1", "2"}) {
        for (const std::string& output : outputs) fs::remove(folder + "/" + output);
        std::vector<std::string> withJobs = {"--yes", "-q", "-j", jobs};
        withJobs.insert(withJobs.end(), arguments.begin(), arguments.end());
        const CliResult run = runCli(withJobs, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::map<std::string, std::string> files = filesBelow(folder);
        if (std::string(jobs) == "1")
            serial = files;
        else
            EXPECT_TRUE(files == serial) << "-j 2 differs from -j 1";
    }
    return serial;
}

// Books whose outputs meet wait for each other: run at once, both would write the same file in place,
// and the later book's output would not be what is left. A folder meets itself however it is spelt
// ("", "./", a link to it); with --prefix, book A's picture "x.htm" is A_x.htm, book A_x's page.
TEST_F(Cli, ParallelBooksWhoseOutputsMeetWaitForEachOther) {
    m_dir.write("x.fb2", longBook());
    m_dir.write("x.FB2", bookText("Short"));
    fs::create_directory_symlink(m_dir.folder(), m_dir.path("here"));
    for (const std::string& second : {std::string("./x.FB2"), std::string("here/x.FB2")}) {
        SCOPED_TRACE(second);
        const auto files = sameWithTwoJobs(m_dir.folder(), {"x.fb2", second}, {"x.htm", "pic.png"});
        EXPECT_TRUE(contains(files.at("x.htm"), "Short"));
    }
    fs::remove(m_dir.path("here"));

    m_dir.write("A.fb2", longBook("<binary id=\"x.htm\" content-type=\"image/png\">QUJD</binary>"));
    m_dir.write("A_x.fb2", bookText("Short"));
    const auto files = sameWithTwoJobs(m_dir.folder(), {"--binaries", "--prefix", "A.fb2", "A_x.fb2"}, {"A_x.htm"});
    EXPECT_TRUE(contains(files.at("A_x.htm"), "Short"));
}

// A picture named like another book or archive of the batch (ids "b.fb2" and "c.fb2.zip" in a book beside
// them) is not made, with one job or two: the others stay as they were and convert.
TEST_F(Cli, APictureNeverReplacesAnotherBookOfTheBatch) {
    const std::string picture = "content-type=\"image/png\">QUJD</binary>";
    m_dir.write("a.fb2", "<FictionBook><body><section><p>A</p></section></body><binary id=\"b.fb2\" " + picture +
                             "<binary id=\"c.fb2.zip\" " + picture + "</FictionBook>\n");
    m_dir.write("b.fb2", bookText("Other"));
    makeArchive(m_dir.path("c.fb2.zip"), {{"inner.fb2", bookText("Inner")}});
    const std::string archive = readFile(m_dir.path("c.fb2.zip"));
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const CliResult run =
            runCli({"--yes", "--binaries", "-j", jobs, "a.fb2", "b.fb2", "c.fb2.zip"}, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(m_dir.path("b.fb2")), bookText("Other"));
        EXPECT_EQ(readFile(m_dir.path("c.fb2.zip")), archive);
        EXPECT_TRUE(contains(readFile(m_dir.path("b.htm")), "Other"));
        EXPECT_TRUE(contains(readFile(m_dir.path("inner.htm")), "Inner"));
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

// A folder that -r cannot read, below the one given or given itself, fails with its message instead of
// passing for a folder without books; the books beside it still convert. Root reads every folder: it
// runs the program without the capabilities for that (setpriv), on a folder of another user.
TEST_F(Cli, RecursiveReportsAFolderItCannotRead) {
    const std::string closed = m_dir.path("lib/closed");
    fs::create_directories(closed);
    fs::create_directories(m_dir.path("lib/open"));
    m_dir.write("lib/open/a.fb2", bookText());
    m_dir.write("lib/closed/b.fb2", bookText());
    fs::permissions(closed, fs::perms::none);
    std::string program = kCli;
    std::vector<std::string> arguments;
    if (::geteuid() == 0) {
        program = "/usr/bin/setpriv";
        if (!fs::exists(program)) GTEST_SKIP() << "no setpriv to run the program without root's reading rights";
        ASSERT_EQ(::chown(closed.c_str(), 65534, 65534), 0);
        arguments = {"--bounding-set", "-dac_override,-dac_read_search", "--"};
        // Where the rights cannot be dropped (a container without CAP_SETPCAP), or the folder stays
        // readable without them, there is nothing to test.
        std::vector<std::string> dropped = arguments, blocked = arguments;
        dropped.push_back("/bin/true");
        blocked.insert(blocked.end(), {"/bin/ls", closed});
        if (runCli(dropped, m_dir.folder(), program).status != 0 ||
            runCli(blocked, m_dir.folder(), program).status == 0) {
            fs::permissions(closed, fs::perms::owner_all);
            GTEST_SKIP() << "root's reading rights could not be dropped here";
        }
        arguments.push_back(kCli);
    }
    arguments.insert(arguments.end(), {"--yes", "-r", "-d", dir("out")});
    for (const std::string& folder : {std::string("lib"), std::string("lib/closed")}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> withFolder = arguments;
        withFolder.push_back(folder);
        const CliResult run = runCli(withFolder, m_dir.folder(), program);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "papyrant-cli: lib/closed: cannot read the folder: ")) << run.err;
    }
    EXPECT_TRUE(fs::exists(m_dir.path("out/open/a.htm")));
    fs::permissions(closed, fs::perms::owner_all);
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
    const std::string tmp = dir("tmp");
    const std::vector<std::pair<std::vector<std::string>, std::string>> streams = {
        {{"book.fb2"}, ""}, {{"one.zip"}, ""}, {{"-"}, bookText()}};
    for (const auto& [books, input] : streams) {
        SCOPED_TRACE(books.front());
        std::vector<std::string> arguments = {"--single-file", "--contents", "start", "--background", "-o", "-"};
        arguments.insert(arguments.end(), books.begin(), books.end());
        const CliResult piped = runCli(arguments, m_dir.folder(), kCli, {{"TMPDIR", tmp}}, input);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == page) << piped.out.size() << " bytes on standard output, " << page.size()
                                       << " expected";
        EXPECT_TRUE(namesIn(tmp).empty()) << "the temporary folder is left";
    }
    EXPECT_EQ(namesIn(m_dir.folder()), (std::set<std::string>{"book.fb2", "one.zip", "out", "tmp"}))
        << "nothing else written";

    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"-o", "-", "book.fb2"},
                                                  {"--single-file", "--log", "book.fb2"},
                                                  {"--single-file", "--binaries", "--only-binaries", "book.fb2"},
                                                  {"--single-file", "--contents", "frames", "book.fb2"}}) {
        const CliResult refused = runCli(wrong, m_dir.folder());
        EXPECT_EQ(refused.status, 2) << wrong[1] << ": " << refused.err;
    }
}

// --overwrite asks its start question once for the whole batch, with one job or several: every book's
// run takes that answer without a word.
TEST_F(Cli, OverwriteAsksItsStartQuestionOncePerBatch) {
    m_dir.write("second.fb2", bookText("Second"));
    m_dir.write("third.fb2", bookText("Third"));
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const std::string out = dir(std::string("out") + jobs);
        const CliResult run = runCli(
            {"--overwrite", "--yes", "-j", jobs, "-d", out, "book.fb2", "second.fb2", "third.fb2"}, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        size_t questions = 0;
        for (size_t at = run.err.find(GetLangToken("400008")); at != std::string::npos;
             at = run.err.find(GetLangToken("400008"), at + 1))
            ++questions;
        EXPECT_EQ(questions, 1u) << run.err;
        EXPECT_EQ(namesIn(out), (std::set<std::string>{"book.htm", "second.htm", "third.htm", "book_pic.png",
                                                       "second_pic.png", "third_pic.png"}));
    }
}

} // namespace
