// What papyrant-cli never does to a user's files and terminal: replace the book with the background,
// write through a link or into a FIFO, read a device or folder as a book, print a name's control
// characters.

#include "CliTestSupport.h"

using namespace clitest;

namespace {

// A plain book named Paper.jpg is not replaced by the background copy either, nor is a main file of that
// name (replaced by the copy, what the run wrote would be lost): the run goes on without the background.
TEST_F(Cli, BackgroundNeverReplacesTheBookOrTheMainFile) {
    const std::string book = m_dir.write("Paper.jpg", bookText("Named like the paper"));
    const CliResult run = runCli({"--yes", "--background", "-o", "paper.htm", "Paper.jpg"}, m_dir.folder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("400012"))) << run.err;
    EXPECT_EQ(readFile(book), bookText("Named like the paper"));

    const std::string out = dir("out");
    const CliResult named = runCli({"--yes", "--background", "-o", out + "Paper.jpg", "book.fb2"}, m_dir.folder());
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(contains(named.err, GetLangToken("400012"))) << named.err;
    EXPECT_TRUE(contains(readFile(out + "Paper.jpg"), "Test book"));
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

} // namespace
