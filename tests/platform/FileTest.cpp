#include "platform/File.h"
#include "platform/testing/ReadFault.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::TempDir;

TEST(File, BufferedWritesKeepPositionsExactAndReachTheFile) {
    TempDir dir;
    auto file = File::create(dir.path("out.bin"));
    ASSERT_TRUE(file);
    for (char c : std::string("hello")) ASSERT_EQ(file->write(&c, 1), 1u);
    EXPECT_EQ(file->position(), 5u);
    EXPECT_EQ(file->size(), 5u);
    EXPECT_TRUE(file->atEnd());
    // Overwrite inside the file, then read back through the same handle.
    file->seek(1);
    ASSERT_EQ(file->write("EL", 2), 2u);
    EXPECT_EQ(file->position(), 3u);
    EXPECT_EQ(file->size(), 5u);
    file->seek(0);
    char back[8] = {};
    EXPECT_EQ(file->read(back, sizeof back), 5u);
    EXPECT_EQ(std::string(back, 5), "hELlo");
    EXPECT_EQ(lastError(), 0); // a short read at the end is no error
    EXPECT_TRUE(file->close());
    EXPECT_EQ(testsupport::readFile(dir.path("out.bin")), "hELlo");
}

TEST(File, LargeWritesPassTheBuffer) {
    TempDir dir;
    auto file = File::create(dir.path("big.bin"));
    const std::string chunk(100000, 'x');
    ASSERT_EQ(file->write("a", 1), 1u);
    ASSERT_EQ(file->write(chunk.data(), chunk.size()), chunk.size());
    ASSERT_EQ(file->write("b", 1), 1u);
    EXPECT_EQ(file->size(), chunk.size() + 2);
    ASSERT_TRUE(file->close());
    EXPECT_EQ(testsupport::readFile(dir.path("big.bin")), "a" + chunk + "b");
}

// Cutting back undoes writes whether they still wait in the buffer or reached the disk, and the writes
// after the cut continue at it.
TEST(File, TruncateCutsBufferedAndWrittenBytes) {
    TempDir dir;
    auto file = File::create(dir.path("cut.bin"));
    ASSERT_TRUE(file);
    const std::string flushed(100000, 'a'); // past the write buffer: on the disk
    ASSERT_EQ(file->write(flushed.data(), flushed.size()), flushed.size());
    ASSERT_EQ(file->write("bbbb", 4), 4u); // in the buffer
    struct Cut {
        uint64_t length;
        std::string expected;
    };
    for (const Cut& cut : {Cut{100002, flushed + "bb"}, Cut{99990, flushed.substr(0, 99990)}, Cut{3, "aaa"}}) {
        SCOPED_TRACE(cut.length);
        ASSERT_TRUE(file->truncate(cut.length));
        EXPECT_EQ(file->position(), cut.length);
        EXPECT_EQ(file->size(), cut.length);
        ASSERT_EQ(file->write("c", 1), 1u);
        ASSERT_TRUE(file->flush());
        EXPECT_EQ(testsupport::readFile(dir.path("cut.bin")), cut.expected + "c");
        ASSERT_TRUE(file->truncate(cut.length + 1)); // the next cut starts from this content
    }
    EXPECT_TRUE(file->close());
    EXPECT_FALSE(file->truncate(0));
    EXPECT_EQ(lastError(), EBADF);
}

TEST(File, WriteErrorOnAFullDeviceIsReported) {
    auto file = File::create("/dev/full");
    if (!file) GTEST_SKIP() << "no /dev/full";
    const std::string chunk(70000, 'x');
    EXPECT_LT(file->write(chunk.data(), chunk.size()), chunk.size());
    EXPECT_EQ(lastError(), ENOSPC);
    ASSERT_EQ(file->write("y", 1), 1u); // buffered; the error shows when it is flushed
    EXPECT_FALSE(file->close());
    EXPECT_EQ(lastError(), ENOSPC);
    EXPECT_FALSE(errorText(ENOSPC).empty());
}

TEST(File, ReadLineEndsAtLfOrCrLf) {
    TempDir dir;
    dir.write("lines.txt", "one\r\ntwo\nthree\rstill\n\nlast");
    auto file = File::open(dir.path("lines.txt"), FO_READONLY);
    ASSERT_TRUE(file);
    std::vector<std::string> lines;
    std::string line;
    while (file->readLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three\rstill", "", "last"}));
}

// A read that finds nothing before the end (the file shrank after it was opened, or an I/O error) ends
// the line reader, and is an error of its own: taken for the end, it would pass a cut file for a whole one.
TEST(File, ReadsStopAtAReadErrorAndReportIt) {
    TempDir dir;
    const std::string path = dir.write("lines.txt", "one\ntwo\nthree\n");
    for (const int error : {0, EIO}) {
        SCOPED_TRACE(error == 0 ? "file ends early" : "I/O error");
        auto file = File::open(path, FO_READONLY);
        ASSERT_TRUE(file);
        platform::testing::setReadFault(path, 6, error);
        std::vector<std::string> lines;
        std::string line;
        for (int calls = 0; calls < 10 && file->readLine(line); ++calls) lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "tw"}));
        EXPECT_EQ(lastError(), error == 0 ? ENODATA : error);
        char buffer[16];
        EXPECT_EQ(file->read(buffer, sizeof buffer), 0u);
        EXPECT_EQ(lastError(), error == 0 ? ENODATA : error);
        platform::testing::setReadFault("", 0, 0);
    }

    // A real shrink: the file is cut after it was opened.
    const std::string big = dir.write("big.txt", std::string(200000, 'x'));
    auto file = File::open(big, FO_READONLY);
    ASSERT_TRUE(file);
    std::filesystem::resize_file(big, 1000);
    std::string buffer(200000, '\0');
    EXPECT_EQ(file->read(buffer.data(), buffer.size()), 1000u);
    EXPECT_EQ(lastError(), ENODATA);
}

TEST(File, SameFileThroughLinksAndSpellingsAndNeverForNamesItCannotLookAt) {
    TempDir dir;
    dir.write("a", "a");
    dir.write("b", "b");
    std::filesystem::create_directory(dir.path("sub"));
    std::filesystem::create_symlink(dir.path("a"), dir.path("link"));
    std::filesystem::create_hard_link(dir.path("a"), dir.path("hard"));
    const std::string tooLong = dir.path(std::string(300, 'n'));
    struct Case {
        std::string first, second;
        Sameness expected;
    };
    const Case cases[] = {
        {dir.path("a"), dir.path("a"), Sameness::Same},
        {dir.path("a"), dir.folder() + "sub/../a", Sameness::Same},
        {dir.path("a"), dir.path("link"), Sameness::Same},
        {dir.path("hard"), dir.path("a"), Sameness::Same},
        {dir.path("a"), dir.path("b"), Sameness::Different},
        {dir.path("missing"), dir.path("a"), Sameness::Different},
        {dir.path("missing"), dir.path("missing"), Sameness::Different},
        {dir.path("a/x"), dir.path("a"), Sameness::Different}, // a file is no folder
        {tooLong, dir.path("a"), Sameness::Unknown},
        {tooLong, tooLong, Sameness::Unknown}, // two names it cannot look at are not "the same"
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameFile(c.first, c.second), c.expected) << c.first.substr(0, 80) << " ~ " << c.second;
}

// A name where another process may plant a link: created so that the link is never followed.
TEST(File, CreateWithoutFollowingALink) {
    TempDir dir;
    const std::string target = dir.write("target", "kept");
    std::filesystem::create_symlink(target, dir.path("link"));
    std::filesystem::create_symlink(dir.path("nowhere"), dir.path("dangling"));

    EXPECT_FALSE(File::create(dir.path("link"), CreateMode::ReplaceNoLink));
    EXPECT_EQ(lastError(), ELOOP);
    EXPECT_FALSE(File::create(dir.path("link"), CreateMode::NewNoLink));
    EXPECT_EQ(lastError(), EEXIST);
    EXPECT_FALSE(File::create(dir.path("dangling"), CreateMode::NewNoLink));
    EXPECT_EQ(lastError(), EEXIST);
    EXPECT_EQ(testsupport::readFile(target), "kept");
    EXPECT_FALSE(fileExists(dir.path("nowhere")));
    EXPECT_TRUE(isLink(dir.path("link")));
    EXPECT_FALSE(isLink(target));

    // A file that appeared after the look is not replaced by NewNoLink; ReplaceNoLink writes over it, and
    // closing cuts what was not written over.
    EXPECT_FALSE(File::create(target, CreateMode::NewNoLink));
    auto replaced = File::create(target, CreateMode::ReplaceNoLink);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->close());
    EXPECT_EQ(testsupport::readFile(target), "");
    auto created = File::create(dir.path("new"), CreateMode::NewNoLink);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->close());
    EXPECT_TRUE(fileExists(dir.path("new")));
}

// A file created over an earlier one is written over in place. The earlier bytes past size() never become
// part of it: reads stop at size(), a write past size() or a lengthening finds zeros there, and closing
// cuts the rest.
TEST(File, CreatedOverAnEarlierFileKeepsNoneOfIt) {
    TempDir dir;
    struct Case {
        const char* name;
        bool (*past)(File&); // goes past size() after "abc" was written
        std::string expected;
    };
    const Case cases[] = {
        {"a write past the end", [](File& f) { return f.seek(6), f.write("d", 1) == 1; },
         "abc" + std::string(3, '\0') + "d"},
        {"lengthened", [](File& f) { return f.truncate(6); }, "abc" + std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("out.bin", std::string(1000, 'Q'));
        auto file = File::create(path);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->write("abc", 3), 3u);
        file->seek(0);
        char buffer[16];
        EXPECT_EQ(file->read(buffer, sizeof buffer), 3u);
        EXPECT_EQ(lastError(), 0);
        ASSERT_TRUE(c.past(*file));
        EXPECT_TRUE(file->close());
        EXPECT_EQ(testsupport::readFile(path), c.expected);
    }
}

TEST(File, OpenFailuresSetTheLastError) {
    TempDir dir;
    EXPECT_FALSE(File::open(dir.path("missing"), FO_READWRITE));
    EXPECT_EQ(lastError(), ENOENT);
    EXPECT_FALSE(File::open(dir.folder(), FO_READONLY));
    EXPECT_EQ(lastError(), EISDIR);
    EXPECT_FALSE(File::create(dir.path("no/such/folder.txt")));
    EXPECT_NE(lastError(), 0);
}

// Opening for the program's own files never waits: a FIFO with no writer is refused at once (with
// the kinds that ask for it), a device only where devices are asked for.
TEST(File, OpenTakesOnlyTheKindsAsked) {
    TempDir dir;
    const std::string regular = dir.write("file.txt", "text");
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        FileKinds kinds;
        bool opens;
    };
    const Case cases[] = {
        {regular, FileKinds::Regular, true},
        {regular, FileKinds::RegularOrDevice, true},
        {fifo, FileKinds::Regular, false},
        {fifo, FileKinds::RegularOrDevice, false},
        {"/dev/null", FileKinds::Regular, false},
        {"/dev/null", FileKinds::RegularOrDevice, true},
        {"/dev/zero", FileKinds::RegularOrDevice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.kinds == FileKinds::Regular ? " regular" : " regular or device"));
        auto file = File::open(c.path, FO_READONLY, c.kinds);
        EXPECT_EQ(file != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_EQ(lastError(), kNotRegularFile);
            EXPECT_EQ(errorText(lastError()), "Not a regular file");
            continue;
        }
        char buffer[8];
        if (c.path == regular) {
            EXPECT_EQ(file->read(buffer, sizeof buffer), 4u);
        }
    }
}

TEST(File, ListFolderMatchesRegardlessOfCaseAndSkipsFolders) {
    TempDir dir;
    for (const char* name : {"b.lng", "A.LNG", "c.Lng", "d.txt", ".hidden.lng"}) dir.write(name, "");
    std::filesystem::create_directory(dir.path("folder.lng"));
    EXPECT_EQ(listFolder(dir.folder(), "*.lng"), (std::vector<std::string>{"A.LNG", "b.lng", "c.Lng"}));
}

TEST(File, PathPieces) {
    EXPECT_EQ(folderOf("/a/b/book.fb2"), "/a/b/");
    EXPECT_EQ(fileNameOf("/a/b/book.x.fb2"), "book.x.fb2");
    EXPECT_EQ(baseNameOf("/a/b/book.x.fb2"), "book.x");
    EXPECT_EQ(baseNameOf("book"), "book");
    EXPECT_EQ(extensionOf("/a/b.c/book.x.HTM"), ".HTM");
    EXPECT_EQ(extensionOf("/a/b.c/book"), "");
    EXPECT_EQ(programFolder().back(), '/');
}

// Started through a link in another folder (as /usr/bin/papyrant-cli leads to /usr/lib/papyrant/),
// a program's folder is where the program file is, not where the link is.
TEST(File, ProgramFolderIsTheProgramsNotTheLinks) {
    TempDir dir;
    std::filesystem::create_directory(dir.path("bin"));
    std::filesystem::create_symlink(PAPYRANT_PROBE, dir.path("bin/probe"));
    std::filesystem::create_symlink(dir.path("bin/probe"), dir.path("probe2")); // a link to the link
    const std::string expected = std::filesystem::canonical(PAPYRANT_PROBE).parent_path().string() + "/";
    for (const std::string& link : {dir.path("bin/probe"), dir.path("probe2")}) {
        FILE* pipe = ::popen(("cd / && " + link).c_str(), "r");
        ASSERT_TRUE(pipe);
        char buffer[4096] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
        EXPECT_EQ(::pclose(pipe), 0);
        EXPECT_EQ(std::string(buffer, n), expected) << link;
    }
}

TEST(File, CopyReplacesTheTarget) {
    TempDir dir;
    dir.write("src", "new bytes");
    dir.write("dst", "old bytes that are longer");
    ASSERT_TRUE(copyFile(dir.path("src"), dir.path("dst")));
    EXPECT_EQ(testsupport::readFile(dir.path("dst")), "new bytes");
    EXPECT_FALSE(copyFile(dir.path("missing"), dir.path("dst2")));
    EXPECT_FALSE(fileExists(dir.path("dst2")));
}
