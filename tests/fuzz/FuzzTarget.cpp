/*
 * Turns one fuzz input into a whole conversion run inside a scratch folder made once per process,
 * then checks what the run left behind and which message boxes it showed. The first four bytes set
 * the run's options, block size and the presenter's answers, and the rest is written as the book
 * file that GOPROCESS converts into the output folder. The scratch singleton sets the program
 * folder and the answering presenter on first use. runConversion installs the presenter again on
 * every call, because the EPUB target in the same process sets its own. After the checks the
 * output folder is emptied, so the next input starts from an empty folder.
 */
#include "FuzzTarget.h"

#include "common/ConverterTexts.h"
#include "engine/ConversionRun.h"
#include "lang/Lang.h"
#include "platform/MessageBox.h"
#include "platform/testing/ProgramFolderOverride.h"
#include "support/RecordingHost.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <vector>

namespace fs = std::filesystem;

namespace fuzzing {
namespace {

// Written as Paper.jpg without its terminating zero (sizeof - 1), and compared back after each run
// to see that the run left that file unchanged.
const char kPaper[] = "paper";

// Answers every box at once from the input's answer bits and keeps the texts.
class AnsweringPresenter final : public platform::MessagePresenter {
public:
    // Every request's text is kept so the checks can count end messages. A box with fewer than two
    // buttons gets its own default. Each box with two or more takes the next bit of answers, from
    // bit 0 up and wrapping after 8: with answers 0x01 the first question gets Yes, the next seven
    // No, and the ninth Yes again.
    platform::MessageButton present(const platform::MessageBoxRequest& request) override {
        texts.push_back(request.text);
        if (request.buttons.size() < 2) return request.defaultButton;
        const bool yes = (answers >> (questions++ % 8)) & 1;
        return yes ? platform::MessageButton::Yes : platform::MessageButton::No;
    }

    // Both are set afresh for each input by runConversion: answers from byte 3, questions back to
    // 0.
    uint8_t answers = 0;
    unsigned questions = 0;
    std::vector<std::string> texts;
};

// A file that cannot be opened reads as an empty text.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the file is complete before any
// later read.
void writeAll(const fs::path& path, const char* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

// The scratch folder of this process: "in" holds the book, "prog" the program folder with Paper.jpg,
// "out" the output folder. Nothing else may ever appear in it.
struct Scratch {
    fs::path root, in, prog, out, book;
    AnsweringPresenter presenter;

    Scratch() {
        std::error_code error;
        // The error code keeps a missing /dev/shm from throwing; the system temporary folder is
        // used instead.
        fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "papyrant-fuzz-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern then names the new
        // folder. Without that folder no rule can be checked, so the process aborts.
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        in = root / "in";
        prog = root / "prog";
        out = root / "out";
        book = in / "book.fb2";
        fs::create_directories(in);
        fs::create_directories(prog);
        fs::create_directories(out);
        writeAll(prog / "Paper.jpg", kPaper, sizeof kPaper - 1);
        // Given with a trailing "/", like the output folder below.
        platform::testing::setProgramFolder(prog.string() + "/");
        platform::setMessagePresenter(&presenter);
        Orvane();
        DEFAULTLANG();
    }
    // Runs at process exit, because the instance is a function-local static. The presenter is
    // taken away before the folder is removed.
    ~Scratch() {
        platform::setMessagePresenter(nullptr);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Removes each entry inside out but keeps out itself. Errors are ignored, so a failed removal
    // only shows up as a broken rule on a later input.
    void emptyOutput() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(out, ignored)) fs::remove_all(entry.path(), ignored);
    }
};

// Built on the first call only, so every input in the process shares one folder and one presenter.
Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// Returns the first rule broken, in this order: a stray entry in root, in or prog; a changed book;
// a changed Paper.jpg; a non-file in out. Because of the error code, a folder that cannot be
// listed yields no entries instead of throwing.
std::string checkFolders(const Scratch& s, const std::string& bookBytes) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(s.root, error)) {
        const fs::path name = entry.path().filename();
        if (name != "in" && name != "prog" && name != "out")
            return "a file was created beside the output folder: " + name.string();
    }
    for (const auto& entry : fs::directory_iterator(s.in, error))
        if (entry.path() != s.book) return "a file was created beside the book: " + entry.path().string();
    for (const auto& entry : fs::directory_iterator(s.prog, error))
        if (entry.path().filename() != "Paper.jpg")
            return "a file was created in the program folder: " + entry.path().string();
    if (readAll(s.book) != bookBytes) return "the book was changed";
    if (readAll(s.prog / "Paper.jpg") != kPaper) return "the program folder's Paper.jpg was changed";
    for (const auto& entry : fs::directory_iterator(s.out, error)) {
        // is_symlink is tested first, because is_regular_file follows the link and would accept a
        // link to a file.
        if (entry.is_symlink() || !entry.is_regular_file())
            return "the output folder holds something other than a file: " + entry.path().string();
    }
    return {};
}

} // namespace

std::string runConversion(const uint8_t* data, size_t size) {
    // Input shorter than the header is accepted without a run.
    if (size < kHeaderSize) return {};
    Scratch& s = scratch();
    const uint8_t flags = data[0];
    const uint8_t layout = data[1];
    // data[2] == 0 gives 3000; any other value gives a block size from 1 to 255.
    const uint32_t blockSize = data[2] == 0 ? 3000 : data[2];
    // An odd block size also hands long texts on in pieces of that size.
    const size_t pieceSize = data[2] % 2 == 1 ? data[2] : 0;
    const std::string bookBytes(reinterpret_cast<const char*>(data) + kHeaderSize, size - kHeaderSize);
    writeAll(s.book, bookBytes.data(), bookBytes.size());

    testsupport::RecordingHost host;
    host.outputFolder = s.out.string() + "/";
    host.nameFile = "book";
    ConversionOptions& options = host.runOptions;
    options.lOverwrite = flags & 0x01;
    options.lConvertBinaries = flags & 0x02;
    options.lOnlyBinaries = flags & 0x04;
    options.lPrefixFileName = flags & 0x08;
    options.lWideSpacing = flags & 0x10;
    options.lLog = flags & 0x20;
    options.lBackground = flags & 0x40;
    options.lContents = flags & 0x80;
    // Bits 0-1 with 0 mapped to 1: values 0 and 1 both give layout 1, while 2 and 3 stay as they
    // are.
    options.nContentsLayout = (layout & 3) == 0 ? 1 : layout & 3;
    // Bits 2-6, so 0 to 31 indents.
    options.nEpigraphIndents = (layout >> 2) & 0x1F;
    options.lSingleFile = layout & 0x80;

    platform::setMessagePresenter(&s.presenter); // the EPUB target of the same program sets its own
    s.presenter.answers = data[3];
    s.presenter.questions = 0;
    s.presenter.texts.clear();
    // The result is the run's own claim of success, which the message checks below hold against
    // the boxes shown.
    const bool converted = GOPROCESS(host, s.book.string(), host.outputFolder + "book.htm", blockSize, pieceSize);

    std::string broken = checkFolders(s, bookBytes);
    // Only checked once the folder rules hold, and not for only-binaries runs.
    if (broken.empty() && options.lSingleFile && !options.lOnlyBinaries) {
        // One self-contained file: no picture file and no background copy beside the run's own files.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(s.out, error)) {
            const std::string name = entry.path().filename().string();
            if (name != "book.htm" && name != "book.log" && name != "book_C.HTM" && name != "book_I.HTM")
                broken = "a single-file run wrote " + name;
        }
    }
    if (broken.empty()) {
        const std::string finished = GetLangToken("400018");
        size_t finishedBoxes = 0;
        for (const std::string& text : s.presenter.texts)
            if (text == finished) ++finishedBoxes;
        // When the text list is empty, finishedBoxes is 0, so the first test is already true and
        // back() is never reached.
        if (converted && (finishedBoxes != 1 || s.presenter.texts.back() != finished))
            broken = "a successful run did not end with the end message";
        // Checks after this one override its text; a failed run with no message at all has no end
        // message either, so only the last check's text is reported.
        if (!converted && finishedBoxes != 0) broken = "a failed run showed the end message";
        if (!converted && s.presenter.texts.empty()) broken = "a run failed without a message";
    }
    // Emptied even after a broken rule, so the next input does not fail on this run's files.
    s.emptyOutput();
    return broken;
}

} // namespace fuzzing
