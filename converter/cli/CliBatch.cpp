#include "cli/CliBatch.h"

#include "cli/BatchJob.h"
#include "cli/BatchPlan.h"
#include "cli/CliHost.h"
#include "cli/CliParallel.h"
#include "engine/ConversionRun.h"
#include "epub/EpubWriter.h"
#include "lang/Lang.h"
#include "platform/File.h"
#include "ui/Messages.h"
#include "zip/ZippedBook.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using batch::convertJob;
using batch::Job;
using batch::printFailure;

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// What standard input reads, protected as the book: a file given as "- < book.fb2" must not be replaced
// by the output or a picture (a pipe or a terminal there is no file of the run's anyway).
const std::string kStandardInput = "/proc/self/fd/0";

// A copy begins like a zip archive (a local header, or the end record of an empty archive).
bool looksLikeZip(platform::File& copy) {
    char magic[4] = {};
    copy.seek(0);
    return copy.read(magic, sizeof magic) == 4 &&
           (std::memcmp(magic, "PK\3\4", 4) == 0 || std::memcmp(magic, "PK\5\6", 4) == 0);
}

// Copies the stream into a file without a name in folder; nullptr with error set when it cannot.
// Bounded as an archive's entry is: an endless stream (a pipe from /dev/zero) must not fill the disk.
std::unique_ptr<platform::File> copyStream(const std::string& book, const std::string& folder, std::string& error) {
    const int in = book == "-" ? ::dup(STDIN_FILENO) : ::open(book.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::string("cannot read the stream: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<platform::File> copy = platform::File::createNameless(folder);
    if (!copy) {
        error = "cannot make a temporary file in '" + (folder.empty() ? std::string(".") : folder) +
                "': " + platform::errorText(platform::lastError());
        ::close(in);
        return nullptr;
    }
    std::vector<char> buffer(64 * 1024);
    uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot read the stream: ") + std::strerror(errno);
            break;
        }
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        if (total > zipped::kMaxBookSize) {
            error = "the stream holds more than " + std::to_string(zipped::kMaxBookSize) + " bytes (2 GiB)";
            break;
        }
        if (copy->write(buffer.data(), static_cast<size_t>(got)) != static_cast<size_t>(got)) {
            error = "cannot copy the stream: " + platform::errorText(platform::lastError());
            break;
        }
    }
    ::close(in);
    if (error.empty() && !copy->flush())
        error = "cannot copy the stream: " + platform::errorText(platform::lastError());
    return error.empty() ? std::move(copy) : nullptr;
}

// The listed books and what they need while they convert.
class BatchList {
public:
    explicit BatchList(const BatchRequest& request) : m_request(request) {}

    void add(const std::string& book) {
        if (m_request.recursive && platform::isDirectory(book)) {
            const std::string top = withSlash(book);
            std::vector<std::pair<std::string, std::string>> unreadable;
            const std::vector<std::string> books = booksBelow(book, &unreadable);
            // A folder that cannot be read may hold books: a failure, not a folder without any.
            for (const auto& [folder, reason] : unreadable) addFailure(folder, "", "cannot read the folder: " + reason);
            for (const std::string& found : books) {
                const std::string relative = platform::folderOf(found.substr(top.size()));
                addBook(found, m_request.outputDir.empty() ? platform::folderOf(found)
                                                           : withSlash(m_request.outputDir) + relative);
            }
            return;
        }
        addBook(book, outputFolderFor(book));
    }

    std::vector<Job>& jobs() { return m_jobs; }
    // The archive at path, opened once for the serial run.
    zipped::Archive* archive(const std::string& path) { return m_archives.at(path).get(); }

private:
    std::string outputFolderFor(const std::string& book) const {
        if (!m_request.output.empty()) return platform::folderOf(m_request.output);
        if (!m_request.outputDir.empty()) return withSlash(m_request.outputDir);
        return book == "-" ? std::string() : platform::folderOf(book);
    }
    std::string resultFor(const std::string& folder, const std::string& name) const {
        if (!m_request.output.empty()) return m_request.output;
        return folder + platform::baseNameOf(name) + (m_request.epub ? ".epub" : ".htm");
    }

    void addBook(const std::string& book, const std::string& folder) {
        // Standard input ("-"), a FIFO or a socket (process substitution gives a pipe) is a stream: copied
        // before the conversion, since the engine reads a book by position.
        struct stat st {};
        const bool found = book != "-" && ::stat(book.c_str(), &st) == 0;
        if (book == "-" || (found && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))) return addStream(book, folder);
        if (zipped::isArchiveName(book)) return addArchive(book, book, folder);
        Job job;
        job.source = job.given = book;
        job.resultPath = resultFor(folder, book);
        job.label = platform::fileNameOf(book);
        if (found) job.size = static_cast<uint64_t>(st.st_size);
        job.found = found;
        m_jobs.push_back(std::move(job));
    }

    void addFailure(const std::string& book, const std::string& entry, const std::string& message) {
        Job job;
        job.failureBook = book;
        job.failureEntry = entry;
        job.failure = message;
        m_jobs.push_back(std::move(job));
    }

    // Every *.fb2 entry of the archive read by path; given names it and is protected as the book.
    void addArchive(const std::string& path, const std::string& given, const std::string& folder) {
        std::unique_ptr<zipped::Archive>& archive = m_archives[path];
        archive = zipped::openArchive(path);
        if (!archive->isOpen()) return addFailure(given, "", "cannot read the archive: " + archive->error());
        const std::vector<zipped::Entry> entries = archive->books();
        if (entries.empty()) return addFailure(given, "", "the archive holds no *.fb2 book");
        if (!m_request.output.empty() && entries.size() > 1)
            return addFailure(given, "",
                              "--output takes one book only, and the archive holds " + std::to_string(entries.size()));
        for (const zipped::Entry& entry : entries) {
            if (!entry.refusal.empty()) {
                addFailure(given, entry.name, entry.refusal);
                continue;
            }
            Job job;
            job.archive = path;
            job.archiveName = given;
            job.given = given == "-" ? kStandardInput : given;
            job.entry = entry;
            job.resultPath = resultFor(folder, entry.name);
            job.label = entry.name;
            job.size = entry.size;
            m_jobs.push_back(std::move(job));
        }
    }

    // A stream is copied into a nameless file where its output goes, then listed as an archive (by its
    // first bytes) or as a plain book.
    void addStream(const std::string& book, const std::string& folder) {
        const bool standardInput = book == "-";
        std::string error;
        std::unique_ptr<platform::File> copy = copyStream(book, folder, error);
        if (!copy) return addFailure(book, "", error);
        const std::string path = copy->path();
        const bool zip = looksLikeZip(*copy);
        const uint64_t size = copy->size();
        m_copies.push_back(std::move(copy));
        if (zip) return addArchive(path, book, folder);
        if (standardInput && m_request.output.empty())
            return addFailure(book, "", "a book from standard input needs --output (an archive of books does not)");
        Job job;
        job.source = path;
        job.given = standardInput ? kStandardInput : book;
        job.resultPath = resultFor(folder, book);
        job.label = standardInput ? "-" : platform::fileNameOf(book);
        job.size = size;
        m_jobs.push_back(std::move(job));
    }

    const BatchRequest& m_request;
    std::vector<Job> m_jobs;
    std::vector<std::unique_ptr<platform::File>> m_copies; // the streams' copies, open while the batch runs
    std::map<std::string, std::unique_ptr<zipped::Archive>> m_archives;
};

} // namespace

namespace batch {

void printFailure(const std::string& book, const std::string& entry, const std::string& message) {
    const std::string text = book + (entry.empty() ? "" : ": ") + entry + ": " + message;
    const std::lock_guard<std::mutex> lock(terminalLock());
    std::fprintf(stderr, "papyrant-cli: %s\n", forTerminal(text).c_str());
}

// Makes folder and the folders above it that are missing.
void makeFolders(const std::string& folder) {
    std::error_code ignored; // a folder that cannot be made fails the book's first file, with its message
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

} // namespace batch

std::vector<std::string> booksBelow(const std::string& folder,
                                    std::vector<std::pair<std::string, std::string>>* unreadable) {
    std::vector<std::string> books;
    // Each folder is opened here before the walk enters it: the walk passes over one it cannot read
    // without a word (and would end there without skip_permission_denied).
    const auto readable = [&](const std::string& path) {
        DIR* const dir = ::opendir(path.c_str());
        if (dir) {
            ::closedir(dir);
            return true;
        }
        if (unreadable) unreadable->emplace_back(path, std::strerror(errno));
        return false;
    };
    if (!readable(folder)) return books;
    std::error_code error;
    namespace fs = std::filesystem;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        std::error_code notLooked; // a dangling link, a loop of links: no book
        if (it->is_directory(notLooked) && !it->is_symlink(notLooked)) {
            if (!readable(path)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(notLooked) && (endsWithNoCase(path, ".fb2") || endsWithNoCase(path, ".fb2.zip")))
            books.push_back(path);
    }
    // The walk ended early (a folder removed meanwhile, say): what is left of it was not read.
    if (error && unreadable) unreadable->emplace_back(folder, error.message());
    std::sort(books.begin(), books.end());
    return books;
}

namespace {

// The names "-o -" gives the run in its temporary folder, for a signal that ends the program meanwhile.
// Plain arrays: the signal handler may use nothing else.
char g_temporaryFolder[4096];
char g_temporaryMain[4096];
char g_temporaryContents[4096];
volatile std::sig_atomic_t g_temporaryNamed = 0;
volatile std::sig_atomic_t g_temporaryFolderFd = -1;

// Removes every name in the temporary folder (the EPUB writer's temporary file has a random one), with
// system calls only.
void emptyTemporaryFolder() {
    const int fd = g_temporaryFolderFd;
    if (fd < 0) return;
    alignas(8) char names[4096];
    for (int round = 0; round < 64; ++round) {
        ::lseek(fd, 0, SEEK_SET);
        const ssize_t got = ::getdents64(fd, names, sizeof names);
        bool removed = false;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(names + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            removed = ::unlinkat(fd, name, 0) == 0 || removed;
        }
        if (!removed) return;
    }
}

// SIGTERM, SIGHUP or a second Ctrl-C: the temporary files of the EPUBs being written go, and while "-o -"
// has named files, they and their folder; then the signal ends the program as it would have.
void removeTemporaryAndEnd(int signal) {
    removeUnfinishedEpubs();
    if (g_temporaryNamed) {
        ::unlink(g_temporaryMain);
        ::unlink(g_temporaryContents);
        emptyTemporaryFolder();
        ::rmdir(g_temporaryFolder);
    }
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

bool copyName(char (&into)[4096], const std::string& name) {
    if (name.size() >= sizeof into) return false;
    std::memcpy(into, name.c_str(), name.size() + 1);
    return true;
}

// Standard output that is a plain file among the books given (or the archives they are in), as
// "1<>book.fb2" or ">>book.fb2" make it: the single file would be written over the book or after it.
bool standardOutputIsABook(const std::vector<std::string>& books) {
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return false;
    for (const std::string& book : books) {
        struct stat st {};
        const int looked = book == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(book.c_str(), &st);
        if (looked == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return true;
    }
    return false;
}

int runBatchToFiles(const BatchRequest& request, CliHost& host);

// -o -: the single file (or the EPUB) is made in a temporary folder of its own, then written to standard output. Its
// names are gone before the writing starts (a reader that takes its time holds nothing on the disk), and
// a signal that ends the program during the run takes them with it. The end message comes after the
// last byte is written.
int runToStandardOutput(const BatchRequest& given, CliHost& host) {
    const char* tmp = std::getenv("TMPDIR");
    if (!copyName(g_temporaryFolder, std::string(tmp && *tmp ? tmp : "/tmp") + "/papyrant-XXXXXX")) {
        printFailure("-o -", "", "cannot make a temporary folder: " + std::string(std::strerror(ENAMETOOLONG)));
        return 1;
    }
    g_temporaryNamed = 1;
    if (!::mkdtemp(g_temporaryFolder)) {
        g_temporaryNamed = 0;
        printFailure("-o -", "", std::string("cannot make a temporary folder: ") + std::strerror(errno));
        return 1;
    }
    const std::string folder = g_temporaryFolder;
    g_temporaryFolderFd = ::open(g_temporaryFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    BatchRequest request = given;
    request.output = folder + (given.epub ? "/book.epub" : "/book.htm");
    int status = 1;
    // The contents of --contents start wait in NAME_C.HTM beside the main file until the end.
    if (!copyName(g_temporaryMain, request.output) || !copyName(g_temporaryContents, folder + "/book_C.HTM")) {
        printFailure("-o -", "", "cannot make a temporary file: " + std::string(std::strerror(ENAMETOOLONG)));
    } else {
        host.holdFinishedMessage();
        status = runBatchToFiles(request, host);
    }
    std::unique_ptr<platform::File> file;
    if (status == 0) {
        file = platform::File::open(request.output, platform::FO_READONLY, platform::FileKinds::Regular);
        if (!file) {
            printFailure("-o -", "", "cannot read the single file: " + platform::errorText(platform::lastError()));
            status = 1;
        }
    }
    g_temporaryNamed = 0;
    if (g_temporaryFolderFd >= 0) ::close(g_temporaryFolderFd);
    g_temporaryFolderFd = -1;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::vector<char> buffer(64 * 1024);
    while (status == 0) {
        const size_t got = file->read(buffer.data(), buffer.size());
        if (got == 0 && platform::lastError() != 0) {
            printFailure("-o -", "", "cannot read the single file: " + platform::errorText(platform::lastError()));
            status = 1;
        }
        if (got == 0) break;
        if (!writeAllTo(STDOUT_FILENO, buffer.data(), got)) {
            printFailure("-o -", "", std::string("cannot write to standard output: ") + std::strerror(errno));
            status = 1;
        }
    }
    if (status == 0) host.showHeldMessages();
    return status;
}

} // namespace

int runBatch(const BatchRequest& request) {
    const bool bookOnStandardInput = std::count(request.books.begin(), request.books.end(), "-") > 0;
    CliHost host(request.options, !request.quiet, request.answer, bookOnStandardInput);
    CliHost::installInterruptHandler();
    struct sigaction ending {};
    ending.sa_handler = removeTemporaryAndEnd;
    sigemptyset(&ending.sa_mask);
    for (const int signal : {SIGTERM, SIGHUP}) ::sigaction(signal, &ending, nullptr);
    CliHost::setSecondInterruptHandler(removeTemporaryAndEnd);
    const bool toStandardOutput = request.output == "-";
    if (toStandardOutput && standardOutputIsABook(request.books)) {
        ErrMsg(GetLangToken("400030", "-"));
        return 1;
    }
    // The question every run would ask at its start is asked once, for the whole batch.
    if (request.options.lOverwrite && !request.list) {
        if (!ASkYN(overwriteStartQuestion())) return 1;
        host.answerStartQuestion();
    }
    return toStandardOutput ? runToStandardOutput(request, host) : runBatchToFiles(request, host);
}

namespace {

// --list: every book on standard output; what cannot be converted as its message. 1 after a message.
int printList(const std::vector<Job>& jobs, char end) {
    int status = 0;
    for (const Job& job : jobs) {
        if (!job.failure.empty()) {
            printFailure(job.failureBook, job.failureEntry, job.failure);
            status = 1;
            continue;
        }
        const std::string name = batch::listedName(job);
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputc(end, stdout);
    }
    if (std::fflush(stdout) != 0) {
        printFailure("--list", "", std::string("cannot write to standard output: ") + std::strerror(errno));
        return 1;
    }
    return status;
}

int runBatchToFiles(const BatchRequest& request, CliHost& host) {
    BatchList list(request);
    for (const std::string& book : request.books) list.add(book);
    std::vector<Job>& jobs = list.jobs();
    // Settled on the whole list, so that every shard names and orders its books as one run would.
    batch::planBatch(jobs, request.options.lPrefixFileName);
    if (request.shardCount > 1)
        jobs.erase(std::remove_if(
                       jobs.begin(), jobs.end(),
                       [&](const Job& job) { return !batch::inShard(job, request.shardIndex, request.shardCount); }),
                   jobs.end());
    if (request.list) return printList(jobs, request.listEnd);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::set<std::string> keys;
    for (const Job& job : jobs) keys.insert(job.key);
    // By default no more jobs than books that can convert at once: where all must wait for each other,
    // threads would only cost.
    const unsigned jobCount = std::min<size_t>(request.jobs != 0 ? request.jobs : std::min<size_t>(cores, keys.size()),
                                               std::max<size_t>(1, jobs.size()));
    std::optional<batch::BatchBooks> books;
    if (jobs.size() > 1) host.protect(&books.emplace(jobs)); // one book is protected by its own run
    if (jobCount > 1) return batch::runParallel(request, jobs, jobCount, host);

    int status = 0;
    for (const Job& job : jobs) {
        if (!convertJob(job, host, [&](const std::string& path) { return list.archive(path); }) || host.stopConfirmed())
            status = 1;
        if (host.stopConfirmed()) break;
    }
    return status;
}

} // namespace
