#include "textfile/TextFile.h"
#include "lang/Lang.h"
#include "platform/File.h"
#include "platform/testing/ReadFault.h"

#include "support/RecordingPresenter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using platform::MessageButton;
using testsupport::readFile;
using testsupport::RecordingPresenter;
using testsupport::TempDir;

namespace {

// True when the process cannot open this read-only file for writing (not so for root on most file systems).
bool readOnlyIsEnforced(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd >= 0) ::close(fd);
    return fd < 0;
}

} // namespace

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override { Orvane(); }
    TempDir dir;
    RecordingPresenter presenter;
};

TEST_F(TextFileTest, FreshObject) {
    TextFile file;
    EXPECT_FALSE(file.lError());
    EXPECT_EQ(file.nLenF(), 0u);
    EXPECT_EQ(file.nCur(), 0u);
    EXPECT_FALSE(file.Eof());
    EXPECT_FALSE(file.Bof());
    EXPECT_EQ(file.cName(), "");
    EXPECT_EQ(file.pInFile(), nullptr);
}

TEST_F(TextFileTest, BlankTextsNeedTheForceFlag) {
    TextFile file;
    file.Create(dir.path("out.txt"));
    ASSERT_FALSE(file.lError());
    EXPECT_TRUE(file.Write("   "));
    EXPECT_TRUE(file.Write("\r\n"));
    EXPECT_TRUE(file.Write("", true));
    EXPECT_EQ(file.nLenF(), 0u);
    EXPECT_TRUE(file.Write(" \t", true));
    EXPECT_TRUE(file.Write("x"));
    for (char c : std::string("\n\r ")) EXPECT_TRUE(file.Write(std::string(1, c), true));
    EXPECT_EQ(file.nCur(), 6u);
    EXPECT_EQ(file.nLenF(), 6u);
    EXPECT_TRUE(file.Eof());
    file.Close();
    EXPECT_EQ(file.cName(), "");
    EXPECT_EQ(file.nLenF(), 6u); // kept after Close
    file.Close();                // closing twice does nothing
    EXPECT_EQ(readFile(dir.path("out.txt")), " \tx\n\r ");
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(TextFileTest, ReadingPositionsAndSeek) {
    dir.write("in.txt", "abcdef");
    dir.write("empty.txt", "");
    TextFile empty;
    EXPECT_FALSE(empty.Open(dir.path("empty.txt")));
    EXPECT_EQ(empty.nLenF(), 0u);
    EXPECT_TRUE(empty.Eof());

    TextFile file;
    EXPECT_FALSE(file.Open(dir.path("in.txt"), 0));
    EXPECT_EQ(file.nLenF(), 6u);
    EXPECT_TRUE(file.Bof());
    EXPECT_EQ(file.cName(), dir.path("in.txt"));
    EXPECT_EQ(file.oName().FileName(), "in");
    EXPECT_EQ(file.Read(4), "abcd");
    EXPECT_EQ(file.nCur(), 4u);
    EXPECT_FALSE(file.Bof());
    EXPECT_FALSE(file.Eof());
    file.Seek(0);
    EXPECT_EQ(file.nCur(), 4u); // Seek alone leaves the properties
    file.GetCur();
    EXPECT_EQ(file.nCur(), 0u);
    EXPECT_TRUE(file.Bof());
    file.Seek(4);
    EXPECT_EQ(file.Read(10), "ef");
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Read(10), "");
    EXPECT_TRUE(presenter.boxes.empty()); // short reads at the end are silent
}

TEST_F(TextFileTest, OpenFailuresAreStickyAndReported) {
    TextFile noName;
    EXPECT_TRUE(noName.Open(""));
    TextFile missing;
    EXPECT_TRUE(missing.Open(dir.path("missing.txt")));
    dir.write("there.txt", "x");
    EXPECT_TRUE(missing.Open(dir.path("there.txt"))); // sticky: nothing more happens
    EXPECT_EQ(missing.pInFile(), nullptr);
    TextFile folder;
    EXPECT_TRUE(folder.Open(dir.folder()));
    EXPECT_EQ(presenter.texts(),
              (std::vector<std::string>{"Не указан файл.", "Файл " + dir.path("missing.txt") + " не найден.",
                                        "Ошибка открытия " + dir.folder()}));
    EXPECT_EQ(presenter.boxes[0].caption, "Ошибка");
}

TEST_F(TextFileTest, ReadOnlyFileNeedsTheReadOnlyMode) {
    const std::string path = dir.write("ro.txt", "data");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    if (!readOnlyIsEnforced(path)) GTEST_SKIP() << "running with rights that ignore file permissions";
    TextFile readWrite;
    EXPECT_TRUE(readWrite.Open(path));
    EXPECT_EQ(presenter.texts(), std::vector<std::string>{"Ошибка открытия " + path});
    TextFile readOnly;
    EXPECT_FALSE(readOnly.Open(path, platform::FO_READONLY));
    EXPECT_EQ(readOnly.Read(10), "data");
}

TEST_F(TextFileTest, CreateAsksBeforeOverwriting) {
    const std::string path = dir.write("old.txt", "old");
    TextFile refused;
    presenter.answer(MessageButton::No);
    refused.Create(path);
    EXPECT_TRUE(refused.lError());
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "Файл " + path + " уже существует. Переписать?");
    EXPECT_EQ(presenter.boxes[0].caption, "Запрос");
    EXPECT_EQ(presenter.boxes[0].defaultButton, MessageButton::No);
    refused.Create(dir.path("new.txt")); // sticky: no question, no file
    EXPECT_FALSE(std::filesystem::exists(dir.path("new.txt")));
    EXPECT_EQ(readFile(path), "old");

    TextFile accepted;
    presenter.answer(MessageButton::Yes);
    accepted.Create(path);
    EXPECT_FALSE(accepted.lError());
    EXPECT_EQ(accepted.nLenF(), 0u);

    TextFile rewrite;
    rewrite.lRewrite(true);
    rewrite.Create(path);
    EXPECT_FALSE(rewrite.lError());
    EXPECT_EQ(presenter.boxes.size(), 2u); // no question with lRewrite

    TextFile bad;
    bad.Create(dir.path("no/folder/x.txt"));
    EXPECT_TRUE(bad.lError());
    EXPECT_EQ(presenter.boxes.back().text, "Ошибка создания файла " + dir.path("no/folder/x.txt"));
}

TEST_F(TextFileTest, WriteErrorOnAFullDeviceIsShown) {
    TextFile file;
    file.lRewrite(true);
    file.Create("/dev/full");
    if (file.lError()) GTEST_SKIP() << "no /dev/full";
    EXPECT_TRUE(file.Write("buffered"));
    file.Close();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text.rfind("Запись /dev/full\r28 ", 0), 0u) << presenter.boxes[0].text;
    EXPECT_EQ(presenter.boxes[0].icon, platform::MessageIcon::Error);
}

TEST_F(TextFileTest, OneByteWritesThenInsertKeepsEveryByte) {
    TextFile file;
    file.Create(dir.path("main.htm"));
    for (char c : std::string("<HTML>tail")) file.Write(std::string(1, c), true);
    file.Seek(6);
    const std::string tail = file.Read(file.nLenF() - 6);
    file.Seek(6);
    file.Write("inserted", true);
    file.Write(tail, true);
    EXPECT_EQ(file.nLenF(), 18u);
    file.Close();
    EXPECT_EQ(readFile(dir.path("main.htm")), "<HTML>insertedtail");
}

// Books and outputs of 4 GiB and more: every position stays exact (a sparse file takes no room).
TEST_F(TextFileTest, PositionsBeyond4GiB) {
    const uint64_t far = (uint64_t(1) << 32) + 10;
    const std::string path = dir.path("sparse.bin");
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool made = ::pwrite(fd, "head", 4, 0) == 4 && ::pwrite(fd, "far", 3, static_cast<off_t>(far)) == 3;
        ::close(fd);
        if (!made) GTEST_SKIP() << "no sparse file of 4 GiB here";
    }
    TextFile file;
    ASSERT_FALSE(file.Open(path));
    EXPECT_EQ(file.nLenF(), far + 3);
    file.Seek(far);
    EXPECT_EQ(file.Read(10), "far");
    EXPECT_EQ(file.nCur(), far + 3);
    EXPECT_TRUE(file.Eof());
    file.Seek(far + 1);
    EXPECT_TRUE(file.Write("AR!", true));
    EXPECT_EQ(file.nCur(), far + 4);
    EXPECT_EQ(file.nLenF(), far + 4);
    file.Seek(0);
    EXPECT_EQ(file.Read(4), "head");
    file.Close();
    EXPECT_TRUE(presenter.boxes.empty());
    char tail[4] = {};
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, tail, 4, static_cast<off_t>(far)), 4);
    ::close(fd);
    EXPECT_EQ(std::string(tail, 4), "fAR!");
}

// A read that comes back short before the end of the file is an error the reader must see: the message
// names the file and gives the system's text; Eof() stays false.
TEST_F(TextFileTest, ReadErrorNamesTheFile) {
    const std::string path = dir.write("in.txt", std::string(100, 'x'));
    for (const int error : {0, EIO}) {
        presenter.boxes.clear();
        TextFile file;
        ASSERT_FALSE(file.Open(path, platform::FO_READONLY));
        platform::testing::setReadFault(path, 40, error);
        EXPECT_EQ(file.Read(60).size(), 40u);
        platform::testing::setReadFault("", 0, 0);
        EXPECT_FALSE(file.Eof());
        const int code = error == 0 ? ENODATA : error;
        EXPECT_EQ(presenter.texts(), std::vector<std::string>{"Чтение " + path + "\r" + std::to_string(code) + " " +
                                                              platform::errorText(code)});
    }
}

// Files named by untrusted input: a link at the name is a creation error, whatever it leads to.
TEST_F(TextFileTest, NoFollowRefusesALinkAtTheName) {
    const std::string target = dir.write("target.txt", "kept");
    std::filesystem::create_symlink(target, dir.path("pic.png"));
    TextFile file;
    file.lRewrite(true);
    file.lNoFollow(true);
    file.Create(dir.path("pic.png"));
    EXPECT_TRUE(file.lError());
    EXPECT_EQ(presenter.texts(), std::vector<std::string>{"Ошибка создания файла " + dir.path("pic.png")});
    EXPECT_EQ(readFile(target), "kept");

    TextFile fresh;
    fresh.lNoFollow(true);
    fresh.Create(dir.path("new.png"));
    EXPECT_FALSE(fresh.lError());
    EXPECT_TRUE(fresh.Write("x"));
    fresh.Close();
    EXPECT_EQ(readFile(dir.path("new.png")), "x");
}

// Calls in an odd order fail as failures, each with its message, and leave the file and the object's
// properties as they were: a write to a file opened read-only was taken into the buffer as written and
// lost at the next read (with the read message); a cut that failed and a read sought past the end gave
// the object the length asked for.
TEST_F(TextFileTest, OddOrderCallsFailAndLeaveTheFileAsItWas) {
    const std::string path = dir.write("in.txt", "abcdef");
    TextFile file;
    ASSERT_FALSE(file.Open(path, platform::FO_READONLY));
    EXPECT_FALSE(file.Write("XYZ"));
    ASSERT_EQ(presenter.texts().size(), 1u);
    EXPECT_EQ(presenter.texts()[0].rfind("Запись " + path + "\r" + std::to_string(EBADF) + " ", 0), 0u);
    EXPECT_EQ(file.nLenF(), 6u);
    EXPECT_EQ(file.Read(3), "abc");

    EXPECT_FALSE(file.Truncate(2));
    EXPECT_EQ(file.nLenF(), 6u);
    EXPECT_EQ(file.nCur(), 3u);
    EXPECT_EQ(file.Read(10), "def");

    file.Seek(1000);
    EXPECT_EQ(file.Read(5), "");
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.nLenF(), 6u);
    EXPECT_EQ(file.nCur(), 1000u);

    file.Close();
    file.Close();
    EXPECT_EQ(file.Read(3), "");
    EXPECT_FALSE(file.Write("q"));
    EXPECT_EQ(presenter.texts().size(), 1u); // the closed object fails without a message
    EXPECT_EQ(readFile(path), "abcdef");

    // A file opened for writing and read from reports the read.
    TextFile writeOnly;
    ASSERT_FALSE(writeOnly.Open(path, platform::FO_WRITE));
    EXPECT_EQ(writeOnly.Read(3), "");
    ASSERT_EQ(presenter.texts().size(), 2u);
    EXPECT_EQ(presenter.texts()[1].rfind("Чтение " + path + "\r", 0), 0u);
    writeOnly.Close();
    EXPECT_EQ(readFile(path), "abcdef");
}

// Read's buffer follows the file, not the count: asking a small file for "all of it" (4 GiB) took and
// zeroed 4 GiB of memory. A file that grows while it is read is read on to its new end.
TEST_F(TextFileTest, ReadingFarMoreThanTheFileHoldsCostsWhatItHolds) {
    const std::string path = dir.write("small.txt", "abcdef");
    TextFile file;
    ASSERT_FALSE(file.Open(path));
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(file.Read(UINT32_MAX), "abcdef");
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024); // kilobytes
    EXPECT_TRUE(file.Eof());

    const std::string grown = std::string(200000, 'x');
    file.Seek(6);
    std::ofstream(path, std::ios::binary | std::ios::app) << grown;
    EXPECT_EQ(file.Read(UINT32_MAX), grown);
    EXPECT_TRUE(presenter.boxes.empty());
}
