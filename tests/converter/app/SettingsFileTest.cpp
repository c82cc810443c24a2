// Where the settings file lives: beside the program while its folder can be written, else in the
// user's configuration folder, read from beside the program until the user has a file of their own.
//
// "Cannot be written" is made real, not simulated: the checks that need it run in a child process as
// the user "nobody" when the test runs as root (root may write any folder on a writable file system),
// else with the folder's write bits taken away.

#include "common/SettingsFile.h"
#include "lang/Lang.h"
#include "platform/testing/ProgramFolderOverride.h"
#include "platform/testing/ReadFault.h"

#include "support/RecordingPresenter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        Orvane();
        platform::testing::setProgramFolder(program.folder());
        ::setenv("XDG_CONFIG_HOME", config.path("").c_str(), 1);
    }
    void TearDown() override {
        platform::testing::setProgramFolder("");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Runs body in a child that may not write the program folder; body's failures go to stderr and
    // make the child's status non-zero.
    int runWithoutWriteAccess(const std::function<bool()>& body) {
        if (::geteuid() == 0) {
            // The folders must be reachable for nobody; the program folder stays root's.
            fs::permissions(program.path(""), fs::perms(0755));
            fs::permissions(config.path(""), fs::perms(0755));
            if (::chown(config.path("").c_str(), kNobody, kNobody) != 0) return -1;
        } else {
            fs::permissions(program.path(""), fs::perms(0555));
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
            ::_exit(body() ? 0 : 1);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        fs::permissions(program.path(""), fs::perms(0700));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir program;
    TempDir config;
};

// Runs body in a child process and waits at most five seconds for it: -1 when it had to be killed
// (it hung), else its exit status (0: body returned true).
int runWithin5s(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Names in a folder, to see that no temporary file was left.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool check(bool ok, const std::string& what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what.c_str());
    return ok;
}

TEST_F(Settings, BesideAWritableProgramAsBefore) {
    program.write("PAPYRANT.INI", "FFFFFFFFFFENG  7F");
    EXPECT_EQ(settingsFilePath(), program.path("PAPYRANT.INI"));
    ASSERT_TRUE(readSettings());
    EXPECT_EQ(readSettings()->languageCode, "ENG");

    SettingsRecord record;
    record.languageCode = "***";
    EXPECT_TRUE(writeSettings(record));
    EXPECT_EQ(readFile(program.path("PAPYRANT.INI")), "FFFFFFFFFF*** 10F");
    EXPECT_FALSE(fs::exists(config.path("papyrant")));
}

// A record saved again by an editor that puts a UTF-8 byte order mark in front: the mark is skipped
// instead of shifting every field by three characters (the language code read from the flags). A record
// cut short keeps the fields it has.
TEST_F(Settings, AByteOrderMarkBeforeTheRecordIsSkipped) {
    const struct Case {
        const char* text;
        bool overwrite, binaries, wideSpacing, prefix;
        const char* code;
        const char* indent;
    } cases[] = {
        {"TFFTFFFFFFENG 12T", true, false, true, true, "ENG", "12"},
        {"\xEF\xBB\xBFTFFTFFFFFFENG 12T\r\n", true, false, true, true, "ENG", "12"},
        {"\xEF\xBB\xBFTT", true, true, false, false, "", "10"},
        {"TT", true, true, false, false, "", "10"},
        {"\xEF\xBB", false, false, false, false, "", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        program.write("PAPYRANT.INI", c.text);
        const std::optional<SettingsRecord> record = readSettings();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->overwrite, c.overwrite);
        EXPECT_EQ(record->binaries, c.binaries);
        EXPECT_EQ(record->wideSpacing, c.wideSpacing);
        EXPECT_EQ(record->prefixFileName, c.prefix);
        EXPECT_EQ(record->languageCode, c.code);
        EXPECT_EQ(record->indentDigits(), c.indent);
    }
}

// A settings file that cannot be read to its end (an I/O error) gives one message and the fields read
// before the error; it gave a message box for each of its 13 fields at every start.
TEST_F(Settings, AReadErrorGivesOneMessage) {
    program.write("PAPYRANT.INI", "TTFTFFFFFFENG 12T");
    testsupport::RecordingPresenter presenter;
    platform::testing::setReadFault(program.path("PAPYRANT.INI"), 3, EIO);
    const std::optional<SettingsRecord> record = readSettings();
    platform::testing::setReadFault("", 0, 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(presenter.boxes.size(), 1u);
    EXPECT_TRUE(record->overwrite);
    EXPECT_TRUE(record->binaries);
    EXPECT_FALSE(record->wideSpacing);
    EXPECT_EQ(record->languageCode, "");
}

TEST_F(Settings, UsersOwnFileWhenTheProgramFolderCannotBeWritten) {
    program.write("PAPYRANT.INI", "TTFTFTFFFFENG  7F"); // the system-wide defaults
    const std::string user = config.path("papyrant/PAPYRANT.INI");
    const int status = runWithoutWriteAccess([&] {
        bool ok = check(settingsFilePath() == user, "settingsFilePath() " + settingsFilePath());
        // No file of the user's yet: the one beside the program.
        const std::optional<SettingsRecord> first = readSettings();
        ok &= check(first && first->languageCode == "ENG" && first->indentDigits() == "7", "defaults read");
        SettingsRecord changed = *first;
        changed.languageCode = "DE";
        changed.indent = "12";
        ok &= check(writeSettings(changed), "writeSettings");
        const std::optional<SettingsRecord> again = readSettings();
        ok &= check(again && again->languageCode == "DE" && again->indentDigits() == "12", "user's file read back");
        return ok;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(user), "TTFTFTFFFFDE  12F");
    EXPECT_EQ(readFile(program.path("PAPYRANT.INI")), "TTFTFTFFFFENG  7F");
    EXPECT_EQ(fs::status(config.path("papyrant")).permissions(), fs::perms(0700));
}

TEST_F(Settings, UsersFolderFollowsXdgConfigHomeElseHome) {
    struct Case {
        const char* xdg; // nullptr: unset
        std::string expected;
    };
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", "/home/reader", 1);
    const Case cases[] = {
        {"/etc/xdg-test", "/etc/xdg-test/papyrant/PAPYRANT.INI"},
        {"/etc/xdg-test/", "/etc/xdg-test/papyrant/PAPYRANT.INI"},
        {nullptr, "/home/reader/.config/papyrant/PAPYRANT.INI"},
        {"", "/home/reader/.config/papyrant/PAPYRANT.INI"},
        {"relative/path", "/home/reader/.config/papyrant/PAPYRANT.INI"}, // not absolute: ignored
    };
    for (const Case& c : cases) {
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(userSettingsFilePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    if (home)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// The record replaces the name, never the file a link there leads to: a symbolic link (planted by
// someone who may write the program folder, pointing at a file of root's) and a hard link both keep
// their other file as it was, and the name becomes a file of its own.
TEST_F(Settings, WritingReplacesALinkInsteadOfWritingThroughIt) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        const std::string target = config.write("victim", "precious contents");
        const std::string ini = program.path("PAPYRANT.INI");
        fs::remove(ini);
        if (symbolic)
            fs::create_symlink(target, ini);
        else
            fs::create_hard_link(target, ini);
        ASSERT_EQ(settingsFilePath(), ini);
        SettingsRecord record;
        record.languageCode = "***";
        EXPECT_TRUE(writeSettings(record));
        EXPECT_EQ(readFile(target), "precious contents");
        EXPECT_FALSE(fs::is_symlink(ini));
        EXPECT_EQ(readFile(ini), "FFFFFFFFFF*** 10F");
        EXPECT_EQ(fs::hard_link_count(ini), 1u);
    }
}

// A record that cannot be written whole leaves the old one as it was and no temporary file behind:
// a write cut short (the file size limit stands in for a full disk) and a rename that fails (a folder
// at the name). Each shows its message.
TEST_F(Settings, AFailedWriteKeepsTheOldRecord) {
    const std::string ini = program.path("PAPYRANT.INI");
    program.write("PAPYRANT.INI", "TTFTFTFFFFENG  7F");
    const int status = runWithin5s([&] {
        testsupport::RecordingPresenter messages;
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{5, 5};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return check(!writeSettingsFile(ini, SettingsRecord{}), "written past the limit") &&
               check(messages.texts().size() == 1 && messages.texts()[0].starts_with("Запись " + ini + "\r"),
                     "the write message");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(ini), "TTFTFTFFFFENG  7F");
    EXPECT_EQ(namesIn(program.path("")), std::vector<std::string>{"PAPYRANT.INI"});

    const std::string folder = config.path("PAPYRANT.INI");
    fs::create_directories(folder + "/inside");
    testsupport::RecordingPresenter messages;
    EXPECT_FALSE(writeSettingsFile(folder, SettingsRecord{}));
    EXPECT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));
    EXPECT_EQ(namesIn(config.path("")), std::vector<std::string>{"PAPYRANT.INI"});
}

// The new file keeps the mode (and, for root, the owner) of the one it replaces; a first one gets 0644
// less the umask.
TEST_F(Settings, WritingKeepsTheFilesMode) {
    const std::string ini = program.path("PAPYRANT.INI");
    const mode_t mask = ::umask(027);
    EXPECT_TRUE(writeSettingsFile(ini, SettingsRecord{}));
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0640));
    fs::permissions(ini, fs::perms(0600));
    EXPECT_TRUE(writeSettingsFile(ini, SettingsRecord{}));
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0600));
    ::umask(mask);
    // Root writing a user's settings (sudo in the user's build folder) leaves the file the user's.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(ini.c_str(), kNobody, kNobody), 0);
        EXPECT_TRUE(writeSettingsFile(ini, SettingsRecord{}));
        struct stat st {};
        ASSERT_EQ(::stat(ini.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
    }
}

// A read-only settings file beside a program in a writable folder gives the defaults; the user's
// changes go to the user's folder, as when the folder cannot be written (no error at every exit). An
// installed program (its INSTALLED mark beside it) keeps every user's settings, root's too, in the
// user's folder: nothing is written under the install prefix.
TEST_F(Settings, ReadOnlyFileOrInstalledProgramKeepsTheSettingsInTheUsersFolder) {
    const std::string ini = program.path("PAPYRANT.INI");
    const std::string user = config.path("papyrant/PAPYRANT.INI");
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "read-only file");
        fs::remove_all(config.path("papyrant"));
        fs::remove(ini);
        program.write("PAPYRANT.INI", "TTFTFTFFFFENG  7F");
        if (installed)
            program.write(kInstalledMarker, "");
        else
            fs::permissions(ini, fs::perms(0444));
        EXPECT_EQ(installedProgram(), installed);
        EXPECT_EQ(settingsFilePath(), user);
        const std::optional<SettingsRecord> defaults = readSettings();
        ASSERT_TRUE(defaults);
        EXPECT_EQ(defaults->languageCode, "ENG");
        SettingsRecord changed = *defaults;
        changed.languageCode = "DE";
        testsupport::RecordingPresenter messages;
        EXPECT_TRUE(writeSettings(changed));
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_EQ(readFile(user), "TTFTFTFFFFDE   7F");
        EXPECT_EQ(readFile(ini), "TTFTFTFFFFENG  7F");
        EXPECT_EQ(readSettings()->languageCode, "DE");
    }
}

// A FIFO at the settings file's name (beside the program, or the user's own) is no settings file: the
// start-up (the desktop program's and papyrant-cli's read the same way) goes on with the defaults after
// the open message instead of waiting for a writer forever.
TEST_F(Settings, AFifoIsNotReadAndDoesNotHang) {
    for (const bool users : {false, true}) {
        SCOPED_TRACE(users ? "the user's file" : "beside the program");
        const std::string fifo = users ? config.path("papyrant/PAPYRANT.INI") : program.path("PAPYRANT.INI");
        if (users) {
            fs::remove(program.path("PAPYRANT.INI"));
            fs::create_directories(config.path("papyrant"));
            program.write(kInstalledMarker, "");
        }
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const int status = runWithin5s([&] {
            testsupport::RecordingPresenter messages;
            return check(!readSettings(), "settings read from a FIFO") &&
                   check(messages.texts() == std::vector<std::string>{"Ошибка открытия " + fifo}, "the open message");
        });
        EXPECT_EQ(status, 0) << (status == -1 ? "reading the settings hung" : "");
    }
}

} // namespace
