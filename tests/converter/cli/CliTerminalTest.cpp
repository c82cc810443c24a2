// papyrant-cli on a terminal, as a user runs it by hand: the program on a pseudo-terminal of its own
// (stdin, stdout and stderr), the test typing the answers and Ctrl-C into it.

#include "common/ConverterTexts.h"
#include "lang/Lang.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

class Terminal {
public:
    // input: a file for standard input instead of the terminal (which stays the controlling one).
    Terminal(const std::vector<std::string>& arguments, const std::string& workingFolder,
             const std::string& input = {}) {
        std::vector<std::string> all = {PAPYRANT_CLI};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            // The texts these tests expect are the built-in Russian ones, whatever the machine's locale.
            ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
            const int file = input.empty() ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY);
            if (file < 0 || ::dup2(file, STDIN_FILENO) < 0) ::_exit(127);
            if (::chdir(workingFolder.c_str()) == 0) ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Terminal() {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0) ::close(m_master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return m_pid > 0; }

    // Reads the terminal until text stands in it for the count-th time after byte from; false when it
    // does not come within 30 seconds (or the program ended without it).
    bool waitFor(const std::string& text, int count = 1, size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (occurrences(text, from) < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    void type(const std::string& keys) { ASSERT_EQ(::write(m_master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads to the end and returns the exit status (-1 when a signal ended the program).
    int finish() {
        while (readSome(30000)) {
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output;

private:
    int occurrences(const std::string& text, size_t from) const {
        int count = 0;
        for (size_t at = output.find(text, from); at != std::string::npos; at = output.find(text, at + text.size()))
            ++count;
        return count;
    }
    // False at the end of the output (the program closed the terminal) or after timeoutMs without any.
    bool readSome(int timeoutMs) {
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got <= 0) return false; // EIO once the program has gone
        output.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    bool m_exited = false;
};

class CliTerminal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Orvane();
        DEFAULTLANG();
    }
    TempDir m_dir;
};

std::string bookWithPictures(const std::vector<std::string>& ids) {
    std::string book = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><body><section><p>Text</p>"
                       "</section></body>\n";
    for (const std::string& id : ids) book += "<binary id=\"" + id + "\">QUJD</binary>\n";
    return book + "</FictionBook>\n";
}

// "y" and "n" in either case, Enter for the default button, and anything else asks again.
TEST_F(CliTerminal, QuestionsAreAnsweredByYNOrEnter) {
    m_dir.write("book.fb2", bookWithPictures({"a.png", "b.png", "c.png", "d.png"}));
    fs::create_directory(m_dir.path("out"));
    {
        Terminal terminal({"-q", "-d", "out", "book.fb2"}, m_dir.folder());
        ASSERT_TRUE(terminal.started());
        // "Create this picture?" has Yes for its default button.
        int prompts = 0;
        for (const char* keys : {"y\n", "maybe\n", "n\n", "\n", "N\n"}) {
            ASSERT_TRUE(terminal.waitFor("[Y/n] ", ++prompts)) << terminal.output;
            terminal.type(keys);
        }
        EXPECT_EQ(terminal.finish(), 0) << terminal.output;
        EXPECT_NE(terminal.output.find(GetLangToken("400025", "\"d.png\"")), std::string::npos) << terminal.output;
        EXPECT_NE(terminal.output.find(GetLangToken("400018")), std::string::npos) << terminal.output;
    }
    EXPECT_EQ(readFile(m_dir.path("out/a.png")), "ABC");
    EXPECT_FALSE(fs::exists(m_dir.path("out/b.png")));
    EXPECT_EQ(readFile(m_dir.path("out/c.png")), "ABC");
    EXPECT_FALSE(fs::exists(m_dir.path("out/d.png")));

    // "Replace the existing file?" has No for its default: Enter keeps the main file, and the book fails.
    const std::string main = readFile(m_dir.path("out/book.htm"));
    Terminal again({"-q", "--binaries", "-d", "out", "book.fb2"}, m_dir.folder());
    ASSERT_TRUE(again.waitFor("[y/N] ")) << again.output;
    EXPECT_NE(again.output.find(GetLangToken("000022", "out/book.htm")), std::string::npos) << again.output;
    again.type("\n");
    EXPECT_EQ(again.finish(), 1) << again.output;
    EXPECT_EQ(readFile(m_dir.path("out/book.htm")), main);
}

// With the book on standard input ("- < book.fb2") the questions are asked on the terminal all the same,
// and Ctrl-C asks whether to stop: it was answered No from the book's file every time.
TEST_F(CliTerminal, TheBookOnStandardInputLeavesTheQuestionsToTheTerminal) {
    const std::string book = m_dir.write("book.fb2", bookWithPictures({"a.png"}));
    Terminal terminal({"-q", "-o", "out.htm", "-"}, m_dir.folder(), book);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("[Y/n] ")) << terminal.output;
    terminal.type("\x03"); // while the picture's question waits: the stop question comes after it
    terminal.type("n\n");
    ASSERT_TRUE(terminal.waitFor("[y/N] ")) << terminal.output;
    EXPECT_NE(terminal.output.find(GetLangToken("400016")), std::string::npos) << terminal.output;
    terminal.type("y\n");
    EXPECT_EQ(terminal.finish(), 1) << terminal.output;
    EXPECT_FALSE(fs::exists(m_dir.path("a.png")));
}

// Ctrl-C asks whether to stop; after No the run goes on, and the next Ctrl-C asks again; Yes ends it at
// its next block, with the end message, and the program with status 1.
TEST_F(CliTerminal, CtrlCAsksAgainAfterNo) {
    std::string book = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><body><section>\n";
    for (int i = 0; i < 40000; ++i) book += "<p>A paragraph of some length, so that the book takes a while.</p>\n";
    book += "</section></body></FictionBook>\n";
    const std::string path = m_dir.write("big.fb2", book);
    fs::create_directory(m_dir.path("out"));
    // Many books, so that the run is still going when the test has typed its answers; the progress bar
    // on the terminal shows when the program goes on after an answer.
    std::vector<std::string> arguments = {"-j", "1", "-d", "out"};
    // Enough books that the batch is still running when the second answer comes, however fast each book is.
    for (int i = 0; i < 1000; ++i) {
        std::string name = "b";
        name += std::to_string(1000 + i);
        name += ".fb2";
        fs::create_symlink(path, m_dir.path(name));
        arguments.push_back(name);
    }
    Terminal terminal(arguments, m_dir.folder());
    ASSERT_TRUE(terminal.started());
    const std::string question = GetLangToken("400016");

    ASSERT_TRUE(terminal.waitFor("%")) << "no progress: " << terminal.output;
    terminal.type("\x03");
    ASSERT_TRUE(terminal.waitFor("[y/N] ")) << terminal.output;
    EXPECT_NE(terminal.output.find(question), std::string::npos) << terminal.output;
    size_t answered = terminal.output.size();
    terminal.type("n\n");
    // Progress after the answer: the run goes on, and Ctrl-C is a stop request again.
    ASSERT_TRUE(terminal.waitFor("%", 1, answered)) << terminal.output.substr(answered);
    terminal.type("\x03");
    ASSERT_TRUE(terminal.waitFor("[y/N] ", 1, answered)) << terminal.output.substr(answered);
    EXPECT_NE(terminal.output.find(question, answered), std::string::npos) << terminal.output.substr(answered);
    answered = terminal.output.size();
    terminal.type("y\n");
    EXPECT_EQ(terminal.finish(), 1) << terminal.output.substr(answered);
    EXPECT_NE(terminal.output.find(GetLangToken("400018"), answered), std::string::npos)
        << terminal.output.substr(answered);
    EXPECT_FALSE(fs::exists(m_dir.path("out/b1199.htm"))) << "the books after the stop are not begun";
}

// Several books at a time on a terminal: each question comes alone, with its book's messages before it
// and its book named; Ctrl-C asks once for the whole batch, No lets every run go on, Yes ends them all.
TEST_F(CliTerminal, ParallelBooksAskOneQuestionAtATimeAndStopTogether) {
    m_dir.write("one.fb2", bookWithPictures({"p1.png"}));
    m_dir.write("two.fb2", bookWithPictures({"p2.png"}));
    fs::create_directories(m_dir.path("a"));
    fs::create_directories(m_dir.path("b"));
    // Different folders, so the two books convert at once and both ask.
    fs::rename(m_dir.path("one.fb2"), m_dir.path("a/one.fb2"));
    fs::rename(m_dir.path("two.fb2"), m_dir.path("b/two.fb2"));
    Terminal terminal({"-q", "-j", "2", "-r", "a", "b"}, m_dir.folder());
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("[Y/n] ")) << terminal.output;
    // One question at a time: the second is not shown before the first is answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(terminal.output.find("[Y/n] ", terminal.output.find("[Y/n] ") + 1), std::string::npos) << terminal.output;
    terminal.type("y\n");
    ASSERT_TRUE(terminal.waitFor("[Y/n] ", 2)) << terminal.output;
    terminal.type("n\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.output;
    for (const char* name : {"one.fb2", "two.fb2"})
        EXPECT_NE(terminal.output.find(std::string("[") + name + "] "), std::string::npos) << terminal.output;
    EXPECT_NE(fs::exists(m_dir.path("a/p1.png")), fs::exists(m_dir.path("b/p2.png"))) << "one Yes, one No";

    // Ctrl-C during a parallel batch of many books.
    std::string big = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><body><section>\n";
    for (int i = 0; i < 40000; ++i) big += "<p>A paragraph of some length, so that the book takes a while.</p>\n";
    big += "</section></body></FictionBook>\n";
    const std::string path = m_dir.write("big.fb2", big);
    std::vector<std::string> arguments = {"-j", "2", "--prefix", "--binaries"};
    // Enough books that the batch is still running when the second answer comes, however fast each book is.
    for (int i = 0; i < 1000; ++i) {
        fs::create_directories(m_dir.path("many/" + std::to_string(i)));
        fs::create_symlink(path, m_dir.path("many/" + std::to_string(i) + "/b" + std::to_string(1000 + i) + ".fb2"));
        arguments.push_back("many/" + std::to_string(i) + "/b" + std::to_string(1000 + i) + ".fb2");
    }
    Terminal stopping(arguments, m_dir.folder());
    ASSERT_TRUE(stopping.started());
    ASSERT_TRUE(stopping.waitFor(" books] ")) << stopping.output;
    stopping.type("\x03");
    ASSERT_TRUE(stopping.waitFor("[y/N] ")) << stopping.output;
    size_t answered = stopping.output.size();
    stopping.type("n\n");
    ASSERT_TRUE(stopping.waitFor(" books] ", 1, answered)) << stopping.output.substr(answered);
    stopping.type("\x03");
    ASSERT_TRUE(stopping.waitFor("[y/N] ", 1, answered)) << stopping.output.substr(answered);
    answered = stopping.output.size();
    stopping.type("y\n");
    EXPECT_EQ(stopping.finish(), 1) << stopping.output.substr(answered);
    const std::string question = GetLangToken("400016");
    size_t questions = 0;
    for (size_t at = stopping.output.find(question); at != std::string::npos;
         at = stopping.output.find(question, at + 1))
        ++questions;
    EXPECT_EQ(questions, 2u) << "one question per Ctrl-C, not one per run";
    EXPECT_FALSE(fs::exists(m_dir.path("many/999/b1999.htm"))) << "the books after the stop are not begun";
}

} // namespace
