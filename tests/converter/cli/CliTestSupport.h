#pragma once
// What the tests of papyrant-cli as a child process share: the built program run with arguments, a
// working folder, an environment and standard input; a book; archives made with libzip; the fixtures.

#include "common/ConverterTexts.h"
#include "lang/Lang.h"
#include "support/TempDir.h"

#include <QProcess>

#include <zip.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clitest {

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::TempDir;

inline const std::string kCli = PAPYRANT_CLI;
inline const std::string kCorpus = PAPYRANT_CORPUS_DIR;
inline const std::string kScratch = PAPYRANT_CLI_SCRATCH; // inside the build tree, beside the program's folder

inline const std::string kPicture = "Hello, picture!";

// A small book: a description, two titled sections (for the contents) and one picture.
inline std::string bookText(const std::string& title = "Test book") {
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

inline const std::string kCrossedBook = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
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
inline QProcessEnvironment cliEnvironment(const Environment& changes = {}) {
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

inline CliResult runCli(const std::vector<std::string>& arguments, const std::string& workingFolder,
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

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One of the child's descriptors: the file at path opened with flags, or the parent's descriptor from.
struct Redirection {
    int fd;
    std::string path;
    int flags = 0;
    int from = -1;
};

// papyrant-cli started as a shell starts it, for what QProcess cannot give: standard streams that are
// files opened in a given way (">>", "1<>"), FIFOs or pipes of the test's own, signals. It runs in a
// session of its own, without a terminal; standard input is /dev/null and standard error goes to a file
// of its own (err()) unless redirected.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& arguments, const std::string& folder,
               const std::vector<Redirection>& redirections, const Environment& changes = {})
        : m_err((fs::temp_directory_path() / "papyrant-cli-err-XXXXXX").string()) {
        const int made = ::mkstemp(m_err.data());
        if (made >= 0) ::close(made);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const Redirection& redirection : redirections) {
            if (redirection.from >= 0)
                posix_spawn_file_actions_adddup2(&actions, redirection.from, redirection.fd);
            else
                posix_spawn_file_actions_addopen(&actions, redirection.fd, redirection.path.c_str(), redirection.flags,
                                                 0644);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::vector<std::string> strings = {kCli};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : strings) argv.push_back(text.data());
        argv.push_back(nullptr);
        const QProcessEnvironment environment = cliEnvironment(changes);
        std::vector<std::string> variables;
        for (const QString& name : environment.keys())
            variables.push_back(name.toStdString() + "=" + environment.value(name).toStdString());
        std::vector<char*> envp;
        for (std::string& text : variables) envp.push_back(text.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&m_pid, kCli.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~CliProcess() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::unlink(m_err.c_str());
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Waits for the end: the exit status, or 128 and the signal that ended it.
    int wait() {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string err() const { return readFile(m_err); }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    std::string m_err;
};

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

// Archives for the zip tests, made with libzip: entries (name, bytes), stored or deflated.
inline void makeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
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
inline void patchHeaders(std::string& bytes, const std::string& signature, size_t offset, uint32_t value) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
        for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Every file below folder (relative name -> bytes).
inline std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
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
        // Its libraries beside it, as in an installed program folder: it finds them through $ORIGIN.
        for (const auto& entry : fs::directory_iterator(fs::path(kCli).parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)
                fs::create_symlink(entry.path(), m_programFolder + name);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_programFolder, ignored);
    }

    std::string m_programFolder;
    std::string m_program;
};

} // namespace clitest
