/*
 * Runs one fuzz input through the EPUB writer and returns the first broken rule about what the run
 * left behind, or an empty string. runEpubConversion ignores inputs shorter than kHeaderSize and
 * writes the bytes after the header to in/book.fb2 of a scratch folder. It takes the log option
 * from the first byte, converts to out/book.epub and hands the result to checkRun. The scratch
 * folder is made on first use and reused for every input, so out/ is emptied and the recorded
 * texts cleared around each run.
 */
#include "EpubFuzzTarget.h"

#include "EpubCheck.h"
#include "FuzzTarget.h"
#include "common/ConverterTexts.h"
#include "epub/EpubWriter.h"
#include "lang/Lang.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <vector>

namespace fs = std::filesystem;

namespace fuzzing {
namespace {

class Presenter final : public platform::MessagePresenter {
public:
    platform::MessageButton present(const platform::MessageBoxRequest& request) override {
        texts.push_back(request.text);
        // Records each message for checkRun, then answers No to any dialog with two or more
        // buttons and gives the default answer to the rest.
        return request.buttons.size() < 2 ? request.defaultButton : platform::MessageButton::No;
    }
    std::vector<std::string> texts;
};

class Host final : public EpubHost {
public:
    void progress(uint64_t, uint64_t) override {}
    // The run is never asked to stop, so each conversion goes to its end.
    bool stopRequested() override { return false; }
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "in" holds the book, "out" the EPUB and its log; nothing else may appear.
struct EpubScratch {
    fs::path root, in, out, book;
    Presenter presenter;

    EpubScratch() {
        std::error_code error;
        // /dev/shm is used where it exists, otherwise the system temp folder.
        fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "papyrant-fuzz-epub-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        in = root / "in";
        out = root / "out";
        book = in / "book.fb2";
        fs::create_directories(in);
        fs::create_directories(out);
        Orvane();
        DEFAULTLANG();
    }
    // Runs when the static instance is destroyed at process exit and removes the whole scratch
    // tree.
    ~EpubScratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

EpubScratch& scratch() {
    static EpubScratch instance;
    return instance;
}

// Nothing may appear beside in/ and out/ or beside the book, and the book's bytes must be
// unchanged. A failed run leaves out/ empty with exactly one message, not the finished text. A
// successful run leaves book.epub, plus book.log when log is set, shows only the finished text,
// and its EPUB must pass epubcheck::faults.
std::string checkRun(EpubScratch& s, const std::string& bookBytes, bool converted, bool log) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(s.root, error))
        if (entry.path() != s.in && entry.path() != s.out)
            return "a file was created beside the output folder: " + entry.path().string();
    for (const auto& entry : fs::directory_iterator(s.in, error))
        if (entry.path() != s.book) return "a file was created beside the book: " + entry.path().string();
    if (readAll(s.book) != bookBytes) return "the book was changed";
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(s.out, error)) made.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with the sorted expected
    // list.
    std::sort(made.begin(), made.end());
    const std::string finished = GetLangToken("400018");
    if (!converted) {
        if (!made.empty()) return "a failed run left " + made.front();
        if (s.presenter.texts.size() != 1) return std::to_string(s.presenter.texts.size()) + " messages, not one";
        if (s.presenter.texts[0] == finished) return "a failed run showed the end message";
        return {};
    }
    const std::vector<std::string> expected =
        log ? std::vector<std::string>{"book.epub", "book.log"} : std::vector<std::string>{"book.epub"};
    if (made != expected) return "the output folder holds " + std::to_string(made.size()) + " files, not the EPUB";
    if (s.presenter.texts != std::vector<std::string>{finished}) return "a made EPUB without the end message alone";
    return epubcheck::faults(readAll(s.out / "book.epub"));
}

} // namespace

std::string runEpubConversion(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return {};
    EpubScratch& s = scratch();
    platform::setMessagePresenter(&s.presenter);
    s.presenter.texts.clear();
    const std::string bookBytes(reinterpret_cast<const char*>(data) + kHeaderSize, size - kHeaderSize);
    std::ofstream(s.book, std::ios::binary | std::ios::trunc)
        .write(bookBytes.data(), static_cast<std::streamsize>(bookBytes.size()));
    EpubOptions options;
    // Bit 0x20 of the first header byte turns on the log: a first byte of 0x21 asks for book.log,
    // 0x01 does not.
    options.log = data[0] & 0x20;
    Host host;
    const bool converted = writeEpub(host, options, s.book.string(), s.book.string(), (s.out / "book.epub").string());
    const std::string broken = checkRun(s, bookBytes, converted, options.log);
    std::error_code ignored;
    // Emptying out/ keeps this run's files from counting against the next input, and the
    // error_code overloads keep a failed removal from throwing.
    for (const auto& entry : fs::directory_iterator(s.out, ignored)) fs::remove_all(entry.path(), ignored);
    platform::setMessagePresenter(nullptr);
    return broken;
}

} // namespace fuzzing
