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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <thread>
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
