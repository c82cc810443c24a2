// GOPROCESS paths that the golden books do not reach: the stop request at the stop check after each
// block, the contents insertion of layout 1 when the main file's tail is larger than one copy chunk, an
// earlier output replaced, and pictures named like the book or a file of the run when the output lies
// beside the book.

#include "EngineTestSupport.h"

#include "engine/ConversionRun.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"
#include "textfile/TextFile.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;

namespace {

const std::string J = "<DIV ALIGN=\"justify\">&nbsp;&nbsp;&nbsp;&nbsp;";
const std::string kHeading = "<FONT color=navy align=center><H2>Contents</H2></FONT>";
const std::string kStopQuestion = "Прервать конвертирование?";
const std::string kFinished = "Конвертирование закончено.";

struct RunOfBook {
    testsupport::TempDir dir;
    testsupport::RecordingHost host;
    bool result = false;
    std::vector<std::string> texts;

    RunOfBook(const std::string& book, uint32_t blockSize, std::deque<platform::MessageButton> answers,
              std::function<void(testsupport::RecordingHost&)> onEvents = {}) {
        host.runOptions.lContents = true;
        host.runOptions.nContentsLayout = 1;
        host.outputFolder = dir.folder();
        host.nameFile = "book";
        if (onEvents) host.onEvents = [this, onEvents] { onEvents(host); };
        AnsweringPresenter presenter(std::move(answers));
        result = GOPROCESS(host, dir.write("book.fb2", book), dir.path("book.htm"), blockSize);
        for (const auto& box : presenter.boxes) texts.push_back(box.text);
        EXPECT_TRUE(presenter.answers.empty()) << "fewer questions than planned";
    }
    std::string main() const { return testsupport::readFile(dir.path("book.htm")); }
};

const std::string kBook = "<FictionBook><body><title>T</title><p>one</p><p>two</p></body></FictionBook>";
const std::string kEntry = "<LI><FONT color=navy size=\"-1\"><A href=book.htm#CO1>T </A></FONT></LI>\r\n";
const std::string kTitle = "<FONT color=navy align=center><H2><A name=CO1>T</A></H2></FONT>\r\n";

TEST(StopRequest, ConfirmedAfterTheFirstBlockFinishesWhatWasWritten) {
    // The first block of 40 bytes ends inside the text of the first paragraph.
    RunOfBook run(kBook, 40, {platform::MessageButton::Yes}, [](auto& host) { host.stop = true; });
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.texts, (std::vector<std::string>{kStopQuestion, kFinished}));
    EXPECT_EQ(visible(run.main()), visible("<HTML>" + kHeading + kEntry + "<HR>" + kTitle + J));
    EXPECT_FALSE(std::filesystem::exists(run.dir.path("book_C.HTM")));
    EXPECT_FALSE(run.host.go);
    EXPECT_EQ(run.host.enableControlCalls, 1);
    EXPECT_EQ(run.host.startButtonCaptions, std::vector<std::string>{"Выполнить конвертирование"});
}

TEST(StopRequest, AnsweredNoLetsTheRunGoOnAndALaterPressAsksAgain) {
    const std::string complete = "<HTML>" + kHeading + kEntry + "<HR>" + kTitle + J + "one</DIV>\r\n" + J +
                                 "two</DIV>\r\n</BODY>\r\n</HTML>\r\n";
    // One press: asked once, then LSTOP is cleared.
    RunOfBook once(kBook, 10, {platform::MessageButton::No}, [events = 0](auto& host) mutable {
        if (++events == 1) host.stop = true;
    });
    EXPECT_TRUE(once.result);
    EXPECT_EQ(once.texts, (std::vector<std::string>{kStopQuestion, kFinished}));
    EXPECT_EQ(visible(once.main()), visible(complete));
    EXPECT_FALSE(once.host.stop);

    // A press at every tag: asked after every block in which a tag ended (7 of the 8 blocks of 10 bytes;
    // no tag ends in the first).
    const std::deque<platform::MessageButton> noes(7, platform::MessageButton::No);
    RunOfBook every(kBook, 10, noes, [](auto& host) { host.stop = true; });
    EXPECT_EQ(every.texts.size(), 8u);
    EXPECT_EQ(visible(every.main()), visible(complete));
    EXPECT_TRUE(every.host.go);
    EXPECT_EQ(every.host.enableControlCalls, 0);
}

TEST(StopRequest, ClosingWindowEndsTheRunWithoutAQuestionOrTheEndMessage) {
    // Closed while the stop button had also been pressed: no question either way, no "finished".
    RunOfBook run(kBook, 40, {}, [](auto& host) {
        host.stop = true;
        host.windowClosing = true;
    });
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.texts.empty());
    // The files are closed: what the first block produced is on disk; the contents scratch file is gone.
    EXPECT_NE(run.main().find("<HTML>"), std::string::npos);
    EXPECT_EQ(run.main().find("two"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(run.dir.path("book_C.HTM")));
}

TEST(ContentsInsertion, MovesATailOfSeveralCopyChunksIntact) {
    std::string book = "<FictionBook><description></description><body><title>T</title>";
    std::string tail = kTitle;
    for (int i = 0; i < 6000; ++i) {
        const std::string text = "paragraph " + std::to_string(i) + std::string(40, 'x');
        book += "<p>" + text + "</p>\n";
        tail += J + text + "</DIV>\r\n";
    }
    book += "</body></FictionBook>";
    tail += "</BODY>\r\n</HTML>\r\n";
    ASSERT_GT(tail.size(), 2u * 256 * 1024);
    const std::string head =
        "<HTML><HEAD>\r\n<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=utf-8\">\r\n<META "
        "name=\"autor\" content=\"Created by Papyrant, =Orvane= Software Development, https://papyrant.org\">\r\n"
        "</HEAD>\r\n<HR>\r\n";
    for (uint32_t blockSize : {3000u, 7u}) {
        RunOfBook run(book, blockSize, {});
        EXPECT_TRUE(run.result);
        EXPECT_TRUE(run.main() == head + kHeading + kEntry + "<HR>" + tail) << "block size " << blockSize;
    }
}

// A main file of 4 GiB and more: the insertion point and the tail beyond 4 GiB stay exact. The main file
// is sparse, its tail after the insertion point a few bytes, so nothing of that size is written.
TEST(ContentsInsertion, PositionsBeyond4GiBStayExact) {
    testsupport::TempDir dir;
    const uint64_t offset = (uint64_t(1) << 32) + 100;
    const std::string mainPath = dir.path("book.htm");
    {
        const int fd = ::open(mainPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool made =
            ::pwrite(fd, "<HTML>", 6, 0) == 6 && ::pwrite(fd, "<HR>\r\nTAIL", 10, static_cast<off_t>(offset - 6)) == 10;
        ::close(fd);
        if (!made) GTEST_SKIP() << "no sparse file of 4 GiB here";
    }
    TextFile main, contents;
    ASSERT_FALSE(main.Open(mainPath));
    ASSERT_FALSE(contents.Open(dir.write("book_C.HTM", "entry")));
    AnsweringPresenter presenter;
    EXPECT_TRUE(insertContents(main, contents, offset));
    main.Close();
    contents.Close();
    EXPECT_TRUE(presenter.boxes.empty());

    const std::string expectedTail = "<HR>\r\n" + kHeading + "entry<HR>TAIL";
    std::string head(6, '\0'), tail(expectedTail.size() + 1, '\0');
    const int fd = ::open(mainPath.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, head.data(), head.size(), 0), 6);
    EXPECT_EQ(::pread(fd, tail.data(), tail.size(), static_cast<off_t>(offset - 6)), ssize_t(expectedTail.size()));
    ::close(fd);
    EXPECT_EQ(head, "<HTML>");
    EXPECT_EQ(tail.substr(0, expectedTail.size()), expectedTail);
}

// An earlier output is written over in place, not cut to nothing first. However the run ends, nothing of
// it stays in a file the run wrote: each holds what the same run writes into an empty folder, while a
// file the run did not reach keeps the earlier one. A hard link to the output sees the new file, as it
// saw the file cut to nothing before.
TEST(Replacing, LeavesNothingOfTheEarlierOutput) {
    std::string book = "<FictionBook><body><title>T</title>";
    for (int i = 0; i < 1000; ++i) book += "<p>paragraph " + std::to_string(i) + "</p>";
    book += "</body><binary id=\"pic.png\">" + std::string(4000, 'A') + "</binary></FictionBook>";
    const auto run = [&](const testsupport::TempDir& dir, bool stop) {
        testsupport::RecordingHost host;
        host.runOptions.lOverwrite = host.runOptions.lConvertBinaries = host.runOptions.lContents = true;
        host.runOptions.nContentsLayout = 1;
        host.outputFolder = dir.folder();
        host.nameFile = "book";
        if (stop) host.onEvents = [&host] { host.stop = true; };
        // Overwrite asks once at the start; a stop asks whether to stop.
        AnsweringPresenter presenter(std::deque<platform::MessageButton>(stop ? 2 : 1, platform::MessageButton::Yes));
        return GOPROCESS(host, dir.write("book.fb2", book), dir.path("book.htm"));
    };
    const std::vector<std::string> outputs = {"book.htm", "pic.png"};
    struct Case {
        const char* name;
        size_t earlierSize;
        bool stop;
        rlim_t sizeLimit; // the file size limit stands in for a full disk
    };
    for (const Case& c :
         {Case{"longer earlier output", 200000, false, 0}, Case{"shorter earlier output", 100, false, 0},
          Case{"stopped run", 200000, true, 0}, Case{"failed write", 200000, false, 30000}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir fresh, dir;
        const std::string earlier(c.earlierSize, 'Q');
        for (const std::string& name : outputs) dir.write(name, earlier);
        std::filesystem::create_hard_link(dir.path("book.htm"), dir.path("link.htm"));
        if (c.sizeLimit == 0) {
            EXPECT_TRUE(run(fresh, c.stop));
            EXPECT_TRUE(run(dir, c.stop));
            for (const std::string& name : outputs) {
                const std::string path = fresh.path(name);
                EXPECT_EQ(testsupport::readFile(dir.path(name)),
                          std::filesystem::exists(path) ? testsupport::readFile(path) : earlier)
                    << name;
            }
        } else {
            const pid_t child = ::fork();
            if (child == 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{c.sizeLimit, c.sizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::_exit(run(dir, false) ? 1 : 0);
            }
            int status = -1;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run did not fail";
            // Cut where the write failed, or before the failed write.
            const std::string main = testsupport::readFile(dir.path("book.htm"));
            EXPECT_LE(main.size(), c.sizeLimit);
            EXPECT_EQ(main.find('Q'), std::string::npos);
        }
        EXPECT_EQ(testsupport::readFile(dir.path("link.htm")), testsupport::readFile(dir.path("book.htm")));
    }
}

TEST(ReservedPictureNames, NeverReplaceTheBookOrAFileOfTheRun) {
    // The worst case: output beside the book, overwrite on, pictures without asking.
    testsupport::TempDir dir;
    const std::string book = "<FictionBook><body><p>x</p></body>\n<binary id=\"book.fb2\">QUJD</binary>"
                             "<binary id=\"book.htm\">QUJD</binary><binary id=\"book_C.HTM\">QUJD</binary>"
                             "<binary id=\"book.log\">QUJD</binary><binary id=\"pic.png\">QUJD</binary></FictionBook>";
    const std::string source = dir.write("book.fb2", book);
    testsupport::RecordingHost host;
    host.runOptions.lOverwrite = host.runOptions.lConvertBinaries = host.runOptions.lLog = true;
    host.runOptions.lContents = true;
    host.runOptions.nContentsLayout = 2;
    host.outputFolder = dir.folder();
    host.nameFile = "book";
    AnsweringPresenter presenter({platform::MessageButton::Yes});
    EXPECT_TRUE(GOPROCESS(host, source, dir.path("book.htm")));
    EXPECT_EQ(presenter.boxes.size(), 2u) << "the start question and the end message, nothing else";
    EXPECT_EQ(testsupport::readFile(source), book);
    EXPECT_EQ(visible(testsupport::readFile(dir.path("book.htm"))),
              visible("<HTML>" + J + "x</DIV>\r\n</BODY>\r\n</HTML>\r\n"));
    EXPECT_EQ(testsupport::readFile(dir.path("book_C.HTM")), "<HTML></BODY>\r\n</HTML>\r\n");
    EXPECT_EQ(testsupport::readFile(dir.path("book.log")).find("ABC"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(dir.path("pic.png")), "ABC");
    // The stage shows the picture's id as written in the book while it is decoded; the end resets it.
    EXPECT_EQ(host.stageCaptions, (std::vector<std::string>{"\"pic.png\"", "Создание HTM"}));
    EXPECT_EQ(host.lastAllPosition, 0u);
}

// The desktop program hands the run whatever file was chosen: a FIFO must not hold its window waiting
// for a writer, and a device or folder is no book. Each is refused with the open message, no file made.
TEST(SourceKinds, OnlyARegularFileIsReadAsABook) {
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.path("fifo.fb2").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.path("folder.fb2"));
    for (const std::string& source : {dir.path("fifo.fb2"), std::string("/dev/zero"), dir.path("folder.fb2")}) {
        SCOPED_TRACE(source);
        testsupport::RecordingHost host;
        host.outputFolder = dir.folder() + "out/";
        host.nameFile = "book";
        AnsweringPresenter presenter(std::deque<platform::MessageButton>{});
        EXPECT_FALSE(GOPROCESS(host, source, host.outputFolder + "book.htm"));
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, GetLangToken("000021", source));
        EXPECT_FALSE(std::filesystem::exists(host.outputFolder));
    }
}

} // namespace
