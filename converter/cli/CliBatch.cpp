#include "cli/CliBatch.h"

#include "cli/CliHost.h"
#include "engine/ConversionRun.h"
#include "lang/Lang.h"
#include "platform/File.h"
#include "ui/Messages.h"
#include "zip/ZippedBook.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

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

// A book read as a stream: standard input ("-"), a FIFO or a socket (process substitution gives a
// pipe). It is copied before the conversion, since the engine reads a book by position.
bool isStream(const std::string& book) {
    if (book == "-") return true;
    struct stat st {};
    return ::stat(book.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A copy begins like a zip archive (a local header, or the end record of an empty archive).
bool looksLikeZip(platform::File& copy) {
    char magic[4] = {};
    copy.seek(0);
    return copy.read(magic, sizeof magic) == 4 &&
           (std::memcmp(magic, "PK\3\4", 4) == 0 || std::memcmp(magic, "PK\5\6", 4) == 0);
}

// Writes all n bytes to fd; false with errno when it cannot.
bool writeAllTo(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        data += written;
        n -= static_cast<size_t>(written);
    }
    return true;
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

// One book of the batch, or a message in its place.
struct Job {
    std::string source;      // the file read (a plain book, a stream's copy); empty for an archive's entry
    std::string given;       // the file the user named, protected as the book
    std::string archive;     // for an entry: the path its archive is read by
    std::string archiveName; // and the name that names it in messages
    zipped::Entry entry;
    std::string resultPath;
    std::string label;
    std::string failureBook, failureEntry, failure; // a message printed in the book's place
    uint64_t size = 0;
    std::string key; // books of one key convert in list order, one after another
};

// The listed books and what they need while they convert.
class BatchList {
public:
    explicit BatchList(const BatchRequest& request) : m_request(request) {}

    void add(const std::string& book) {
        if (m_request.recursive && platform::isDirectory(book)) {
            const std::string top = withSlash(book);
            for (const std::string& found : booksBelow(book)) {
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
        return folder + platform::baseNameOf(name) + ".htm";
    }

    void addBook(const std::string& book, const std::string& folder) {
        if (isStream(book)) return addStream(book, folder);
        if (zipped::isArchiveName(book)) return addArchive(book, book, folder);
        Job job;
        job.source = job.given = book;
        job.resultPath = resultFor(folder, book);
        job.label = platform::fileNameOf(book);
        struct stat st {};
        if (::stat(book.c_str(), &st) == 0) job.size = static_cast<uint64_t>(st.st_size);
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
            job.given = given == "-" ? std::string() : given;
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
        job.given = standardInput ? path : book;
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

// Converts one listed book with host; false when it failed. archive opens an entry's archive.
template <typename Host, typename OpenArchive> bool convertJob(const Job& job, Host& host, OpenArchive&& archiveFor) {
    if (!job.failure.empty()) {
        printFailure(job.failureBook, job.failureEntry, job.failure);
        return false;
    }
    const std::string folder = platform::folderOf(job.resultPath);
    makeFolders(folder);
    std::unique_ptr<UnpackedBook> unpacked;
    std::string source = job.source;
    if (!job.archive.empty()) {
        zipped::Archive* archive = archiveFor(job.archive);
        unpacked = archive->unpack(job.entry, folder);
        if (!unpacked) {
            printFailure(job.archiveName, job.entry.name, archive->error());
            return false;
        }
        source = unpacked->path();
    }
    host.beginBook(folder, platform::baseNameOf(job.resultPath), job.label);
    const bool converted = GOPROCESS(host, source, job.given.empty() ? source : job.given, job.resultPath);
    host.endBook();
    return converted;
}

// ---- several books at a time ----

// What the jobs share: the schedule, the stop, the progress.
struct BatchState {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Job>* jobs = nullptr;
    std::vector<int> phase;                         // 0 waiting, 1 converting, 2 done
    std::map<std::string, std::deque<size_t>> keys; // per key, its books not yet done, in list order
    size_t done = 0;
    bool failed = false;
    std::atomic<bool> stopped{false};                        // the user confirmed a stop: every run ends
    std::atomic<uint64_t> bytesDone{0};                      // of the books done
    std::vector<std::atomic<uint64_t>>* positions = nullptr; // per job slot, the current book's position
    bool progressVisible = false;                            // under terminalLock()
    std::string overwriteQuestion;                           // asked once before the batch
    std::optional<bool> answer;

    // The lowest waiting book whose key has no earlier book unfinished; npos when none.
    size_t next() {
        size_t best = std::string::npos;
        for (auto& [key, queue] : keys) {
            if (queue.empty()) continue;
            const size_t head = queue.front();
            if (phase[head] == 0 && head < best) best = head;
        }
        return best;
    }
};

void clearProgress(BatchState& state) {
    if (!state.progressVisible) return;
    std::fputs("\r\033[K", stderr);
    state.progressVisible = false;
}

// The run's host for one job: its book's options and names, its messages kept together and printed as
// one block when the book ends (a question prints what came before it), no stop question of its own.
class WorkerHost final : public RunHost {
public:
    WorkerHost(const BatchRequest& request, BatchState& state, size_t slot)
        : m_request(request), m_state(state), m_slot(slot),
          m_askOnTerminal(::isatty(STDIN_FILENO) && std::count(request.books.begin(), request.books.end(), "-") == 0) {}

    void beginBook(const std::string& outputFolder, const std::string& nameFile, const std::string& label) {
        m_options = m_request.options;
        m_outputFolder = outputFolder;
        m_nameFile = nameFile;
        m_label = forTerminal(label);
        m_go = true;
        (*m_state.positions)[m_slot] = 0;
    }
    void endBook() {
        m_go = false;
        const std::lock_guard<std::mutex> lock(terminalLock());
        writeBlock();
    }

    ConversionOptions options() override { return m_options; }
    std::string COUTDIR() override { return m_outputFolder; }
    std::string CNAMEFILE() override { return m_nameFile; }
    bool LGO() override { return m_go; }
    void setLGO(bool value) override { m_go = value; }
    // Ctrl-C is asked about once for the whole batch; a confirmed stop ends every run as a closing
    // window does, at its next block and without a question.
    bool LSTOP() override { return false; }
    void setLSTOP(bool) override {}
    bool closing() override { return m_state.stopped; }
    void ENABLECONTROL() override {}
    void setProgressRange(Progress, uint32_t) override {}
    void setProgressPosition(Progress bar, uint32_t position) override {
        if (bar == Progress::All) (*m_state.positions)[m_slot] = position;
    }
    void setStageCaption(const std::string&) override {}
    void setStartButtonCaption(const std::string&) override {}
    void setBackgroundChecked(bool checked) override { m_options.lBackground = checked; }
    void processPendingEvents() override {}

    platform::MessageButton present(const platform::MessageBoxRequest& request) {
        m_block += "[" + m_label + "] " + forTerminal(request.caption) + ": " + forTerminal(request.text) + "\n";
        if (request.buttons.size() < 2) return request.defaultButton;
        std::optional<bool> answer = m_state.answer;
        // The start question of --overwrite was answered once, before the batch.
        if (request.text == m_state.overwriteQuestion) answer = true;
        platform::MessageButton button = request.defaultButton;
        if (answer) {
            button = *answer ? platform::MessageButton::Yes : platform::MessageButton::No;
        } else if (m_askOnTerminal) {
            const std::lock_guard<std::mutex> lock(terminalLock());
            m_block.pop_back(); // the question waits on its line for the answer
            writeBlock();
            return askOnTerminal(request);
        }
        m_block += button == platform::MessageButton::Yes ? "-> yes\n" : "-> no\n";
        return button;
    }

private:
    // Under terminalLock().
    void writeBlock() {
        if (m_block.empty()) return;
        clearProgress(m_state);
        std::fputs(m_block.c_str(), stderr);
        std::fflush(stderr);
        m_block.clear();
    }

    const BatchRequest& m_request;
    BatchState& m_state;
    size_t m_slot;
    bool m_askOnTerminal;
    ConversionOptions m_options;
    std::string m_outputFolder, m_nameFile, m_label, m_block;
    bool m_go = false;
};

thread_local WorkerHost* t_worker = nullptr;

// Messages of a job go to its worker's host; those of the batch itself (the stop question) to main's.
class DispatchingPresenter final : public platform::MessagePresenter {
public:
    explicit DispatchingPresenter(platform::MessagePresenter* main) : m_main(main) {}
    platform::MessageButton present(const platform::MessageBoxRequest& request) override {
        return t_worker ? t_worker->present(request) : m_main->present(request);
    }

private:
    platform::MessagePresenter* m_main;
};

std::string megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

// The batch's one progress line: books done of all, bytes, rate, time left.
void showProgress(BatchState& state, uint64_t totalBytes, std::chrono::steady_clock::time_point start) {
    uint64_t bytes = state.bytesDone;
    for (const auto& position : *state.positions) bytes += position;
    bytes = std::min(bytes, totalBytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    std::string line = "[" + std::to_string(state.done) + "/" + std::to_string(state.jobs->size()) + " books] " +
                       megabytes(bytes) + " of " + megabytes(totalBytes) + " MB, " + megabytes(uint64_t(rate)) +
                       " MB/s";
    if (rate > 0 && bytes > 0) {
        const long left = static_cast<long>(static_cast<double>(totalBytes - bytes) / rate + 0.5);
        line += ", " + std::to_string(left) + " s left";
    }
    const std::lock_guard<std::mutex> lock(terminalLock());
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    state.progressVisible = true;
}

int runParallel(const BatchRequest& request, std::vector<Job>& jobs, unsigned jobCount, CliHost& mainHost) {
    BatchState state;
    state.jobs = &jobs;
    state.phase.assign(jobs.size(), 0);
    state.answer = request.answer;
    // Pictures keep the book's names unless --prefix (or --no, which declines every picture not asked
    // for): then two books meet in their output folder; otherwise only in their output name.
    const bool picturesMeet =
        !request.options.lPrefixFileName && !(request.options.lConvertBinaries == false && request.answer == false);
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        job.key = job.failure.empty()
                      ? (picturesMeet ? platform::folderOf(job.resultPath)
                                      : platform::folderOf(job.resultPath) + platform::baseNameOf(job.resultPath))
                      : "\n" + std::to_string(i); // a message meets nothing
        state.keys[job.key].push_back(i);
    }
    std::vector<std::atomic<uint64_t>> positions(jobCount);
    state.positions = &positions;

    // The one question every run would ask at its start is asked once, before the batch.
    if (request.options.lOverwrite) {
        state.overwriteQuestion = GetLangToken("400007") + "\r\n" + GetLangToken("400008");
        if (!ASkYN(state.overwriteQuestion)) return 1;
    }

    DispatchingPresenter dispatcher(&mainHost);
    platform::MessagePresenter* const previous = platform::setMessagePresenter(&dispatcher);
    const auto work = [&](size_t slot) {
        WorkerHost host(request, state, slot);
        t_worker = &host;
        std::map<std::string, std::unique_ptr<zipped::Archive>> archives; // libzip's handles are per thread
        const auto archiveFor = [&](const std::string& path) {
            std::unique_ptr<zipped::Archive>& archive = archives[path];
            if (!archive) {
                // libzip reads the time zone (tzset) while it opens an archive: one opening at a time.
                static std::mutex opening;
                const std::lock_guard<std::mutex> lock(opening);
                archive = zipped::openArchive(path);
            }
            return archive.get();
        };
        std::unique_lock<std::mutex> lock(state.mutex);
        for (;;) {
            size_t index = std::string::npos;
            state.changed.wait(lock, [&] {
                index = state.stopped ? std::string::npos : state.next();
                return index != std::string::npos || state.stopped || state.done == jobs.size() ||
                       std::none_of(state.phase.begin(), state.phase.end(), [](int phase) { return phase == 0; });
            });
            if (index == std::string::npos) break;
            state.phase[index] = 1;
            lock.unlock();
            const bool converted = convertJob(jobs[index], host, archiveFor);
            lock.lock();
            state.phase[index] = 2;
            state.keys[jobs[index].key].pop_front();
            ++state.done;
            state.bytesDone += jobs[index].size;
            positions[slot] = 0;
            if (!converted) state.failed = true;
            state.changed.notify_all();
        }
        t_worker = nullptr;
    };
    std::vector<std::thread> workers;
    for (unsigned slot = 0; slot < jobCount; ++slot) workers.emplace_back(work, slot);

    const bool showLine = !request.quiet && ::isatty(STDERR_FILENO);
    uint64_t totalBytes = 0;
    for (const Job& job : jobs) totalBytes += job.size;
    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        while (state.done < jobs.size() && !(state.stopped && std::none_of(state.phase.begin(), state.phase.end(),
                                                                           [](int phase) { return phase == 1; }))) {
            state.changed.wait_for(lock, std::chrono::milliseconds(100));
            if (CliHost::interruptRequested() && !state.stopped) {
                lock.unlock();
                // Asked once, while the runs go on; Yes ends every run at its next block.
                const bool stop = ASkYN(GetLangToken("400016"));
                lock.lock();
                if (stop) {
                    state.stopped = true;
                    state.failed = true;
                    state.changed.notify_all();
                } else {
                    CliHost::clearInterrupt();
                }
            }
            if (showLine) {
                lock.unlock();
                showProgress(state, totalBytes, start);
                lock.lock();
            }
        }
        state.changed.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    platform::setMessagePresenter(previous);
    {
        const std::lock_guard<std::mutex> lock(terminalLock());
        clearProgress(state);
    }
    return state.failed ? 1 : 0;
}

} // namespace

std::vector<std::string> booksBelow(const std::string& folder) {
    std::vector<std::string> books;
    std::error_code error;
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        if (it->is_regular_file(error) && (endsWithNoCase(path, ".fb2") || endsWithNoCase(path, ".fb2.zip")))
            books.push_back(path);
    }
    std::sort(books.begin(), books.end());
    return books;
}

namespace {

int runBatchToFiles(const BatchRequest& request);

// -o -: the single file is made in a temporary folder of its own, then written to standard output.
int runToStandardOutput(const BatchRequest& given) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/papyrant-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        printFailure("-o -", "", std::string("cannot make a temporary folder: ") + std::strerror(errno));
        return 1;
    }
    BatchRequest request = given;
    request.output = folder + "/book.htm";
    int status = runBatchToFiles(request);
    if (status == 0) {
        const auto file = platform::File::open(request.output, platform::FO_READONLY, platform::FileKinds::Regular);
        std::vector<char> buffer(64 * 1024);
        for (size_t got; file && (got = file->read(buffer.data(), buffer.size())) > 0;) {
            if (!writeAllTo(STDOUT_FILENO, buffer.data(), got)) {
                printFailure("-o -", "", std::string("cannot write to standard output: ") + std::strerror(errno));
                status = 1;
                break;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

} // namespace

int runBatch(const BatchRequest& request) {
    return request.output == "-" ? runToStandardOutput(request) : runBatchToFiles(request);
}

namespace {

int runBatchToFiles(const BatchRequest& request) {
    // With the book on standard input, questions take the answer given or their default.
    const bool bookOnStandardInput = std::count(request.books.begin(), request.books.end(), "-") > 0;
    CliHost host(request.options, !request.quiet, request.answer, !bookOnStandardInput);
    CliHost::installInterruptHandler();

    BatchList list(request);
    for (const std::string& book : request.books) list.add(book);
    std::vector<Job>& jobs = list.jobs();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobCount = std::min<size_t>(request.jobs != 0 ? request.jobs : (jobs.size() > 1 ? cores : 1),
                                               std::max<size_t>(1, jobs.size()));
    if (jobCount > 1) return runParallel(request, jobs, jobCount, host);

    int status = 0;
    for (const Job& job : jobs) {
        if (!convertJob(job, host, [&](const std::string& path) { return list.archive(path); }) || host.stopConfirmed())
            status = 1;
        if (host.stopConfirmed()) break;
    }
    return status;
}

} // namespace
