#include "cli/CliParallel.h"

#include "cli/CliHost.h"
#include "lang/Lang.h"
#include "ui/Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

namespace batch {
namespace {

// The position of one job slot's current book. Each on a cache line of its own: the runs of two slots
// report their positions all the time, and a line shared by both would bounce between the cores.
struct alignas(64) SlotPosition {
    std::atomic<uint64_t> bytes{0};
};

// What the jobs share: the schedule, the stop, the progress.
struct BatchState {
    std::mutex mutex;
    std::condition_variable changed; // for the workers: a book may begin, or the batch ends
    std::condition_variable ended;   // for the main thread: the last book ended, or the last run of a stop
    std::vector<Job>* jobs = nullptr;
    std::map<std::string, std::deque<size_t>> keys; // per key, its books not yet done, in list order
    // The books that may begin, by list position: of each key the first book not done, when not begun.
    std::set<size_t> ready;
    size_t notBegun = 0, running = 0, done = 0;
    bool failed = false;
    std::atomic<bool> stopped{false};               // the user confirmed a stop: every run ends
    std::atomic<uint64_t> bytesDone{0};             // of the books done
    std::vector<SlotPosition>* positions = nullptr; // per job slot, the current book's position
    bool progressVisible = false;                   // under terminalLock()
    std::string overwriteQuestion;                  // asked once before the batch (runBatch)
    std::optional<bool> answer;
    bool askOnTerminal = false;        // as the main host asks: on the terminal it found
    const BatchBooks* books = nullptr; // the batch's books, which no picture may replace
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
        : m_request(request), m_state(state), m_slot(slot) {}

    void beginBook(const std::string& outputFolder, const std::string& nameFile, const std::string& label,
                   bool prefixPictures) {
        m_options = m_request.options;
        m_options.lPrefixFileName = m_options.lPrefixFileName || prefixPictures;
        m_outputFolder = outputFolder;
        m_nameFile = nameFile;
        m_label = forTerminal(label);
        (*m_state.positions)[m_slot].bytes.store(0, std::memory_order_relaxed);
    }
    void endBook() {
        const std::lock_guard<std::mutex> lock(terminalLock());
        writeBlock();
    }

    bool isProtected(const std::string& path) override { return m_state.books && m_state.books->contains(path); }
    ConversionOptions options() override { return m_options; }
    std::string COUTDIR() override { return m_outputFolder; }
    std::string CNAMEFILE() override { return m_nameFile; }
    // Ctrl-C is asked about once for the whole batch, not by the runs (no LSTOP); a confirmed stop ends
    // every run as a closing window does, at its next block and without a question.
    bool closing() override { return m_state.stopped; }
    void setProgressPosition(Progress bar, uint32_t position) override {
        if (bar == Progress::All) setProgressPositions(position);
    }
    void setProgressPositions(uint32_t position) override {
        (*m_state.positions)[m_slot].bytes.store(position, std::memory_order_relaxed);
    }
    void setBackgroundChecked(bool checked) override { m_options.lBackground = checked; }

    platform::MessageButton present(const platform::MessageBoxRequest& request) {
        // The start question of --overwrite was answered once, before the batch.
        if (!m_state.overwriteQuestion.empty() && request.text == m_state.overwriteQuestion)
            return platform::MessageButton::Yes;
        m_block += "[" + m_label + "] " + forTerminal(request.caption) + ": " + forTerminal(request.text) + "\n";
        if (request.buttons.size() < 2) return request.defaultButton;
        const std::optional<bool> answer = m_state.answer;
        platform::MessageButton button = request.defaultButton;
        if (answer) {
            button = *answer ? platform::MessageButton::Yes : platform::MessageButton::No;
        } else if (m_state.askOnTerminal) {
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
    ConversionOptions m_options;
    std::string m_outputFolder, m_nameFile, m_label, m_block;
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
    for (const SlotPosition& position : *state.positions) bytes += position.bytes.load(std::memory_order_relaxed);
    bytes = std::min(bytes, totalBytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    char line[160];
    int length =
        std::snprintf(line, sizeof line, "[%zu/%zu books] %s of %s MB, %s MB/s", state.done, state.jobs->size(),
                      megabytes(bytes).c_str(), megabytes(totalBytes).c_str(), megabytes(uint64_t(rate)).c_str());
    if (rate > 0 && bytes > 0 && length > 0 && size_t(length) < sizeof line) {
        const long left = static_cast<long>(static_cast<double>(totalBytes - bytes) / rate + 0.5);
        std::snprintf(line + length, sizeof line - size_t(length), ", %ld s left", left);
    }
    const std::lock_guard<std::mutex> lock(terminalLock());
    std::fprintf(stderr, "\r\033[K%s", line);
    std::fflush(stderr);
    state.progressVisible = true;
}

// The schedule at the start: every book not begun, and of each key the first book ready (the keys are
// set by planBatch).
void schedule(BatchState& state, const BatchRequest& request, std::vector<Job>& jobs, const CliHost& mainHost) {
    state.jobs = &jobs;
    state.notBegun = jobs.size();
    state.answer = request.answer;
    state.askOnTerminal = mainHost.asksOnTerminal();
    state.books = mainHost.protectedBooks();
    for (size_t i = 0; i < jobs.size(); ++i) {
        std::deque<size_t>& queue = state.keys[jobs[i].key];
        if (queue.empty()) state.ready.insert(i);
        queue.push_back(i);
    }
    if (request.options.lOverwrite) state.overwriteQuestion = overwriteStartQuestion();
}

// One job slot's thread: takes the ready books one by one until none is left or the batch stops.
void work(BatchState& state, const BatchRequest& request, size_t slot) {
    std::vector<Job>& jobs = *state.jobs;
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
        // Books not begun but none ready: they wait for books of their key that other jobs convert.
        state.changed.wait(lock, [&] { return state.stopped || !state.ready.empty() || state.notBegun == 0; });
        if (state.stopped || state.ready.empty()) break;
        const size_t index = *state.ready.begin();
        state.ready.erase(state.ready.begin());
        ++state.running;
        if (--state.notBegun == 0) state.changed.notify_all(); // the idle jobs end
        lock.unlock();
        const bool converted = convertJob(jobs[index], host, archiveFor);
        lock.lock();
        --state.running;
        ++state.done;
        std::deque<size_t>& queue = state.keys[jobs[index].key];
        queue.pop_front();
        if (!queue.empty()) {
            state.ready.insert(queue.front());
            state.changed.notify_one();
        }
        state.bytesDone += jobs[index].size;
        (*state.positions)[slot].bytes.store(0, std::memory_order_relaxed);
        if (!converted) state.failed = true;
        if (state.done == jobs.size() || (state.stopped && state.running == 0)) state.ended.notify_all();
    }
    t_worker = nullptr;
}

// A Ctrl-C: asked once, while the runs go on (lock released meanwhile); Yes ends every run at its next
// block.
void askStop(BatchState& state, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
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

// The main thread while the jobs work: the stop question and the progress line, until the last book
// ends or, after a stop, the last run.
void watch(BatchState& state, bool showLine) {
    uint64_t totalBytes = 0;
    for (const Job& job : *state.jobs) totalBytes += job.size;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(state.mutex);
    while (state.done < state.jobs->size() && !(state.stopped && state.running == 0)) {
        state.ended.wait_for(lock, std::chrono::milliseconds(100));
        if (CliHost::interruptRequested() && !state.stopped) askStop(state, lock);
        if (showLine) {
            lock.unlock();
            showProgress(state, totalBytes, start);
            lock.lock();
        }
    }
    state.changed.notify_all();
}

} // namespace

int runParallel(const BatchRequest& request, std::vector<Job>& jobs, unsigned jobCount, CliHost& mainHost) {
    BatchState state;
    schedule(state, request, jobs, mainHost);
    std::vector<SlotPosition> positions(jobCount);
    state.positions = &positions;

    DispatchingPresenter dispatcher(&mainHost);
    platform::MessagePresenter* const previous = platform::setMessagePresenter(&dispatcher);
    std::vector<std::thread> workers;
    for (unsigned slot = 0; slot < jobCount; ++slot)
        workers.emplace_back([&state, &request, slot] { work(state, request, slot); });
    watch(state, !request.quiet && ::isatty(STDERR_FILENO));
    for (std::thread& worker : workers) worker.join();
    platform::setMessagePresenter(previous);
    {
        const std::lock_guard<std::mutex> lock(terminalLock());
        clearProgress(state);
    }
    return state.failed ? 1 : 0;
}

} // namespace batch
