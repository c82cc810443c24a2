// Where the settings file lives: beside the program while its folder can be written, else in the
// user's configuration folder, read from beside the program until the user has a file of their own.
//
// "Cannot be written" is made real, not simulated: the checks that need it run in a child process as
// the user "nobody" when the test runs as root (root may write any folder on a writable file system),
// else with the folder's write bits taken away.

#include "app/SettingsFile.h"
#include "platform/testing/ProgramFolderOverride.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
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

} // namespace
