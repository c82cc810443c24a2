// What papyrant-cli never does to a user's files and terminal: replace the book with the background,
// write through a link or into a FIFO, read a device or folder as a book, print a name's control
// characters.

#include "CliTestSupport.h"

#include "../hostile/ScratchMount.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// Started with standard streams closed (a service manager, `>&- 2>&-`), papyrant-cli's messages and
// questions go nowhere: the files of the run, which the kernel would give the lowest free numbers, get
// none of them. They took the HTML file's number 2 and the questions about each picture landed in it.
TEST_F(Cli, ClosedStandardStreamsGetNoMessageIntoTheFilesOfTheRun) {
    std::string book = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><body><p>Short</p></body>\n";
    for (int i = 0; i < 30; ++i) book += "<binary id=\"p" + std::to_string(i) + ".png\">SGVsbG8=</binary>\n";
    book += "</FictionBook>\n";
    m_dir.write("pictures.fb2", book);
    const CliResult reference = runCli({"--yes", "-d", dir("reference"), "pictures.fb2"}, m_dir.folder());
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::map<std::string, std::string> expected = filesBelow(m_dir.path("reference"));
    ASSERT_EQ(expected.size(), 31u);
    for (const char* closing : {"2>&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        const std::string out = dir(std::string("closed") + std::to_string(std::strlen(closing)));
        // Without --yes each picture is asked about (its default, yes, is printed as the answer).
        const CliResult run =
            runCli({"-c", std::string("exec \"$0\" \"$@\" ") + closing, kCli, "-d", out, "pictures.fb2"},
                   m_dir.folder(), "/bin/sh");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(filesBelow(out), expected);
    }
}

// Names from the command line, a book or an archive reach the terminal with their control characters
// escaped: an escape sequence in a name cannot retitle the window or recolour the terminal. C1 controls
// (U+0080 to U+009F, in UTF-8) are escapes too: U+009B is CSI on many terminals.
TEST_F(Cli, ControlCharactersInNamesAreShownEscaped) {
    struct Case {
        std::string raw;     // in the name
        std::string escaped; // as it is shown
        bool entry;          // also in an entry's name (one with C0 controls is read in CP866: no control there)
    };
    const std::vector<Case> cases = {
        {"\x1b", "\\x1b", false},    {"\x07", "\\x07", false},    {"\n", "\\x0a", true},
        {"\xc2\x9b", "\\x9b", true}, {"\xc2\x80", "\\x80", true}, {"\xc2\x9f", "\\x9f", true},
    };
    std::vector<std::pair<std::string, std::string>> entries = {{"\x1b]2;owned\x07.fb2", bookText()}};
    std::vector<std::string> arguments = {"--yes", "-d", dir("out"), "names.zip"};
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].entry) entries.push_back({"e" + std::to_string(i) + cases[i].raw + "/x.fb2", bookText()});
        arguments.push_back("b" + std::to_string(i) + cases[i].raw + ".fb2");
    }
    // libzip takes names with control characters only as raw bytes.
    makeArchive(m_dir.path("names.zip"), entries, true, ZIP_FL_ENC_RAW);
    const CliResult run = runCli(arguments, m_dir.folder());
    EXPECT_EQ(run.status, 1) << run.err;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].escaped);
        if (cases[i].raw != "\n") {
            EXPECT_FALSE(contains(run.err, cases[i].raw)) << run.err;
        }
        EXPECT_TRUE(contains(run.err, "b" + std::to_string(i) + cases[i].escaped + ".fb2")) << run.err;
        if (cases[i].entry) {
            EXPECT_TRUE(contains(run.err, "names.zip: e" + std::to_string(i) + cases[i].escaped +
                                              "/x.fb2: the entry's name holds a folder"))
                << run.err;
        }
    }
}

// Standard input read from a file ("- < book.fb2") is the book for the rules that protect one: the
// output named like that file, or a picture of a book of the archive there, never replaces it.
TEST_F(Cli, AFileOnStandardInputIsProtectedAsTheBook) {
    const std::string picturesBook = bookText() + "<binary id=\"books.zip\">SGVsbG8=</binary>\n";
    makeArchive(m_dir.path("books.zip"), {{"inner.fb2", picturesBook}});
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Case> cases = {
        {"the output named like the book", "book.fb2", {"--yes", "-o", "book.fb2", "-"}, 1},
        {"a picture named like the archive", "books.zip", {"--yes", "--binaries", "-d", ".", "-"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = readFile(m_dir.path(c.input));
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        process.setWorkingDirectory(QString::fromStdString(m_dir.folder()));
        process.setStandardInputFile(QString::fromStdString(m_dir.path(c.input)));
        QStringList list;
        for (const std::string& argument : c.arguments) list << QString::fromStdString(argument);
        process.start(QString::fromStdString(kCli), list);
        ASSERT_TRUE(process.waitForFinished(60000));
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitCode(), c.status) << err;
        EXPECT_EQ(readFile(m_dir.path(c.input)), before);
    }
}

// Runs papyrant-cli with standard output or standard error (descriptor) a pipe whose reading end is
// closed, as "| head -1" leaves it, SIGPIPE at its default as a shell gives it, and TMPDIR at tmp. The
// exit status, or 128 and the signal that ended it.
int runIntoClosedPipe(const std::vector<std::string>& arguments, int descriptor, const std::string& tmp) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], descriptor);
    posix_spawn_file_actions_addopen(&actions, descriptor == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> strings = {kCli};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"TMPDIR=" + tmp, "LC_ALL=ru_RU.UTF-8"};
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0 && std::strncmp(*variable, "LC_ALL=", 7) != 0)
            variables.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& text : variables) envp.push_back(text.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, kCli.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Output that nobody reads any more ("| head -1") ends no run by a signal: the single file for standard
// output fails with status 1 and leaves no temporary folder; the messages of a batch are lost, and its
// books still convert.
TEST_F(Cli, AClosedPipeEndsNoRunBySignal) {
    const std::string tmp = dir("tmp");
    const std::string big = m_dir.write("big.fb2", bookText(std::string(1 << 20, 'x')));
    EXPECT_EQ(runIntoClosedPipe({"-q", "--single-file", "-o", "-", big}, 1, tmp), 1);
    EXPECT_TRUE(namesIn(tmp).empty()) << "a temporary folder left";

    std::vector<std::string> arguments = {"--yes", "-j", "1", "-d", dir("out")};
    for (int i = 0; i < 4; ++i) arguments.push_back(m_dir.write("b" + std::to_string(i) + ".fb2", bookText()));
    EXPECT_EQ(runIntoClosedPipe(arguments, 2, tmp), 0);
    EXPECT_EQ(namesIn(m_dir.path("out")), (std::set<std::string>{"b0.htm", "b1.htm", "b2.htm", "b3.htm", "b0_pic.png",
                                                                 "b1_pic.png", "b2_pic.png", "b3_pic.png"}));
}

// Standard output that is the book or its archive ("1<>book.fb2" writes over the book, ">>book.fb2" after
// it) is refused as "-o" naming the book is, and the book stays as it was.
TEST_F(Cli, StandardOutputThatIsTheBookIsRefused) {
    makeArchive(m_dir.path("book.fb2.zip"), {{"inner.fb2", bookText()}});
    struct Case {
        const char* name;
        std::string file;
        int flags;
        bool alsoStandardInput; // the book given as "-", read from the same file
    };
    const std::vector<Case> cases = {
        {"1<> the book", "book.fb2", O_RDWR, false},
        {">> the book", "book.fb2", O_WRONLY | O_APPEND, false},
        {">> the archive", "book.fb2.zip", O_WRONLY | O_APPEND, false},
        {"- < the book 1<> the book", "book.fb2", O_RDWR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.path(c.file);
        const std::string before = readFile(path);
        std::vector<Redirection> redirections = {{1, path, c.flags}};
        if (c.alsoStandardInput) redirections.push_back({0, path, O_RDONLY});
        CliProcess cli({"--yes", "--single-file", "-o", "-", c.alsoStandardInput ? "-" : c.file}, m_dir.folder(),
                       redirections);
        EXPECT_EQ(cli.wait(), 1) << cli.err();
        EXPECT_TRUE(contains(cli.err(), GetLangToken("400030", "-"))) << cli.err();
        EXPECT_EQ(readFile(path), before);
    }
}

bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// A signal that ends "-o -" (SIGTERM, SIGHUP) leaves nothing in $TMPDIR: neither while the book is read
// from a stream nor while a reader that does not read holds up the writing of the single file.
TEST_F(Cli, ASignalThatEndsStandardOutputLeavesNoTemporaryFile) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string tmp = dir("tmp");
    const std::string book = bookText(std::string(1 << 20, 'x'));
    m_dir.write("big.fb2", book);
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        {
            int input[2];
            ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
            CliProcess cli({"-q", "--single-file", "-o", "-", "-"}, m_dir.folder(),
                           {{0, "", 0, input[0]}, {1, "/dev/null", O_WRONLY}}, {{"TMPDIR", tmp}});
            ::close(input[0]);
            const int writer = input[1];
            // More than a pipe holds: once written, most of it was read, so the stream is being copied.
            EXPECT_TRUE(writeAll(writer, book.substr(0, 512 * 1024)));
            EXPECT_FALSE(namesIn(tmp).empty()) << "the temporary folder is there while the stream is read";
            ::kill(cli.pid(), signal);
            ::close(writer);
            EXPECT_EQ(cli.wait(), 128 + signal) << cli.err();
            EXPECT_TRUE(namesIn(tmp).empty()) << "left in TMPDIR while reading";
        }
        {
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            CliProcess cli({"-q", "--single-file", "-o", "-", "big.fb2"}, m_dir.folder(), {{1, "", 0, ends[1]}},
                           {{"TMPDIR", tmp}});
            ::close(ends[1]);
            // The pipe full: the program waits in the writing of the single file.
            const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
            int available = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (::ioctl(ends[0], FIONREAD, &available) == 0 && available < capacity &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(available, capacity);
            ::kill(cli.pid(), signal);
            EXPECT_EQ(cli.wait(), 128 + signal) << cli.err();
            ::close(ends[0]);
            EXPECT_TRUE(namesIn(tmp).empty()) << "left in TMPDIR while writing";
        }
    }
}

// The same for the EPUB: a signal that comes while it is written (into a temporary file of its own, named
// at random: beside the EPUB, or for "--epub -o -" in the run's temporary folder) leaves no file behind.
TEST_F(Cli, ASignalThatEndsAnEpubLeavesNoTemporaryFile) {
    const std::string tmp = dir("tmp");
    const std::string out = dir("out");
    // Sections of plain paragraphs, about 48 MiB: writing the EPUB takes a while.
    std::string section = "<section><title><p>Chapter</p></title>";
    for (int i = 0; i < 200; ++i) section += "<p>" + std::string(150, 'x') + " слово &amp; word " + "</p>\n";
    section += "</section>\n";
    std::string book = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><body>";
    while (book.size() < (size_t(48) << 20)) book += section;
    m_dir.write("big.fb2", book + "</body></FictionBook>\n");
    book.clear();
    const auto beingWritten = [](const std::string& folder, const std::string& prefix) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
        return false;
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string folder, prefix; // where the temporary file is, how its name begins
    };
    const std::vector<Case> cases = {
        {"-o -", {"-q", "--epub", "-o", "-", "big.fb2"}, tmp, ".book.epub."},
        {"-d", {"-q", "--epub", "-d", out, "big.fb2"}, out, ".big.epub."},
    };
    for (const Case& c : cases)
        for (const int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + ", " + ::strsignal(signal));
            for (const std::string& folder : {tmp, out}) {
                fs::remove_all(folder);
                fs::create_directory(folder);
            }
            CliProcess cli(c.arguments, m_dir.folder(), {{1, "/dev/null", O_WRONLY}}, {{"TMPDIR", tmp}});
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool seen = false;
            while (!(seen = beingWritten(c.folder, c.prefix)) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            EXPECT_TRUE(seen) << "the EPUB's temporary file never came";
            ::kill(cli.pid(), signal);
            EXPECT_EQ(cli.wait(), 128 + signal) << cli.err();
            EXPECT_TRUE(namesIn(tmp).empty()) << "left in TMPDIR while the EPUB was written";
            EXPECT_TRUE(namesIn(out).empty()) << "left in the output folder while the EPUB was written";
        }
}

// "-o -" that cannot be written (a full disk) fails with its message and status 1, and without the end
// message: the run is finished only once the single file is written.
TEST_F(Cli, StandardOutputThatCannotBeWrittenReportsNoSuccess) {
    m_dir.write("big.fb2", bookText(std::string(256 * 1024, 'x')));
    std::vector<std::pair<std::string, std::string>> outputs = {{"/dev/full", "/dev/full"}};
    hostile::ScratchMount mount(m_dir.path("full"), 64 * 1024);
    if (mount.mounted()) outputs.emplace_back("a full file system", m_dir.path("full/page.htm"));
    for (const auto& [name, path] : outputs) {
        SCOPED_TRACE(name);
        CliProcess cli({"-q", "--single-file", "-o", "-", "big.fb2"}, m_dir.folder(),
                       {{1, path, O_WRONLY | O_CREAT | O_TRUNC}});
        EXPECT_EQ(cli.wait(), 1) << cli.err();
        EXPECT_TRUE(contains(cli.err(), "papyrant-cli: -o -: cannot write to standard output: ")) << cli.err();
        EXPECT_FALSE(contains(cli.err(), GetLangToken("400018"))) << cli.err();
    }
}

// Ctrl-C (SIGINT) without a terminal to ask on stops the run, also with --no and the book on standard
// input: the stop question is the user's own, and nobody is there to answer No.
TEST_F(Cli, InterruptWithoutATerminalStopsTheRun) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string book = bookText(std::string(1 << 20, 'x'));
    for (const std::vector<std::string>& answer : {std::vector<std::string>{}, {"--no"}}) {
        SCOPED_TRACE(answer.empty() ? "no answer given" : answer.front());
        std::vector<std::string> arguments = {"-q", "-o", "out.htm", "-"};
        arguments.insert(arguments.end(), answer.begin(), answer.end());
        fs::remove(m_dir.path("out.htm"));
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        CliProcess cli(arguments, m_dir.folder(), {{0, "", 0, input[0]}});
        ::close(input[0]);
        const int writer = input[1];
        // The signal comes while the book is read: the run asks at its first block.
        EXPECT_TRUE(writeAll(writer, book.substr(0, 512 * 1024)));
        ::kill(cli.pid(), SIGINT);
        EXPECT_TRUE(writeAll(writer, book.substr(512 * 1024)));
        ::close(writer);
        EXPECT_EQ(cli.wait(), 1) << cli.err();
        EXPECT_TRUE(contains(cli.err(), GetLangToken("400016") + "\n-> yes")) << cli.err();
    }
}

// --background and a Paper.jpg the user keeps in the output folder: the same bytes need no copy (the
// file stays, not even renamed over); other bytes are the overwrite question: --yes (or --overwrite)
// replaces them, --no and the default keep the user's file, which the page then uses.
TEST_F(Cli, BackgroundReplacesAPaperOfTheUsersOnlyWhenTold) {
    const std::string shipped = readFile(fs::path(kCli).parent_path().string() + "/Paper.jpg");
    const std::string own = "the user's own picture";
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> options;
        bool asked;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"the same bytes", shipped, {"--no"}, false, shipped},
        {"other bytes, --no", own, {"--no"}, true, own},
        {"other bytes, no answer given", own, {}, true, own},
        {"other bytes, --yes", own, {"--yes"}, true, shipped},
        {"other bytes, --overwrite", own, {"--overwrite", "--yes"}, false, shipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir.path("out"));
        const std::string out = dir("out");
        m_dir.write("out/Paper.jpg", c.before);
        struct stat before {};
        ASSERT_EQ(::stat((out + "Paper.jpg").c_str(), &before), 0);
        std::vector<std::string> arguments = {"--background", "-d", out, "book.fb2"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CliResult run = runCli(arguments, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(contains(run.err, GetLangToken("000022", out + "Paper.jpg")), c.asked) << run.err;
        EXPECT_EQ(readFile(out + "Paper.jpg"), c.after);
        EXPECT_TRUE(contains(readFile(out + "book.htm"), "<BODY BACKGROUND=\"Paper.jpg\">"));
        struct stat after {};
        ASSERT_EQ(::stat((out + "Paper.jpg").c_str(), &after), 0);
        if (c.after == c.before) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced by a copy";
        }
    }
}

} // namespace
