#include "engine/ConversionRun.h"

#include "engine/AttributeValue.h"

#include "engine/RunHost.h"
#include "engine/Scanner.h"
#include "engine/SingleFile.h"
#include "engine/Translator.h"
#include "lang/Lang.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "textfile/TextFile.h"
#include "ui/Messages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

const char* const kContentsHeading = "<FONT color=navy align=center><H2>Contents</H2></FONT>";
constexpr uint32_t kCopyChunk = 256 * 1024;

size_t characterCount(const std::string& utf8) {
    size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// The files of one run and the one place where they are closed: close(), which the destructor calls
// too, so every way out of the run closes what it opened. A file whose last buffered bytes cannot be
// written counts as a failed write. The contents scratch file of layout 1 is removed once the run has
// created it, whether the run succeeds or fails.
class RunFiles {
public:
    explicit RunFiles(WriteGuard& guard) : m_guard(guard) {}
    ~RunFiles() { close(); }
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // False when the file was not created (the file object has shown why, or the user kept the old one).
    // A link at the name is refused, not followed: replacing an output must not truncate the file a
    // link planted there leads to (as root in a shared folder: any file of the system).
    static bool create(TextFile& file, const std::string& path, bool overwrite) {
        file.lRewrite(overwrite);
        file.lNoFollow(true);
        file.Create(path);
        return !file.lError();
    }
    void removeWhenClosed(const std::string& path) { m_scratch = path; }

    // False when a write of the run failed, now or before.
    bool close() {
        for (TextFile* file : {&frameset, &contents, &log, &source, &scanned, &main}) {
            // After the first write error has been shown, a file that cannot take its last buffered
            // bytes either (the same full disk) closes without a second message.
            if (!file->Flush(!m_guard.failed)) m_guard.failed = true;
            file->Close();
        }
        if (!m_scratch.empty()) platform::deleteFile(m_scratch);
        m_scratch.clear();
        return !m_guard.failed;
    }

    TextFile source, main, log, contents, frameset;
    // One self-contained file, or the contents at the start: the scan writes the main file here, a file
    // without a name, and the end writes it into main with what goes in between.
    TextFile scanned;
    std::unique_ptr<platform::File> scannedHandle;

private:
    WriteGuard& m_guard;
    std::string m_scratch;
};

// No file of the run may be the book itself (or the archive it came from): creating it would truncate
// it. A name that cannot be looked at is refused too, with the message its creation would have given.
bool noneIsTheBook(const std::vector<std::string>& runFiles, const std::vector<std::string>& books) {
    for (const std::string& path : runFiles) {
        if (path.empty()) continue;
        for (const std::string& book : books) {
            switch (platform::sameFile(path, book)) {
            case platform::Sameness::Different:
                continue;
            case platform::Sameness::Same:
                ErrMsg(GetLangToken("400030", path));
                return false;
            case platform::Sameness::Unknown:
                ErrMsg(GetLangToken("000023", path));
                return false;
            }
        }
    }
    return true;
}

// No two files of the run may be one file (the main file named NAME.log beside the log, or hard links of
// one file): written over each other in place, neither would hold what the run wrote. The later one is
// refused with the message its creation would have given, before anything is created.
bool noTwoAreOne(const std::vector<std::string>& runFiles) {
    for (size_t later = 1; later < runFiles.size(); ++later) {
        for (size_t earlier = 0; earlier < later; ++earlier) {
            const std::string& a = runFiles[earlier];
            const std::string& b = runFiles[later];
            if (a.empty() || b.empty()) continue;
            // A link at a name is refused when that file is created, with its own message.
            const bool links = platform::isLink(a) || platform::isLink(b);
            if (a == b || (!links && platform::sameFile(a, b) != platform::Sameness::Different)) {
                ErrMsg(GetLangToken("000023", b));
                return false;
            }
        }
    }
    return true;
}

// Whether two files hold the same bytes; false when either cannot be read as a regular file (a FIFO
// there must not hold the run).
bool sameBytes(const std::string& a, const std::string& b) {
    const auto first = platform::File::open(a, platform::FO_READONLY, platform::FileKinds::Regular);
    const auto second = platform::File::open(b, platform::FO_READONLY, platform::FileKinds::Regular);
    if (!first || !second || first->size() != second->size()) return false;
    std::vector<char> x(64 * 1024), y(64 * 1024);
    for (;;) {
        const size_t got = first->read(x.data(), x.size());
        const int firstError = platform::lastError();
        const size_t other = second->read(y.data(), y.size());
        if (firstError != 0 || platform::lastError() != 0 || other != got || std::memcmp(x.data(), y.data(), got) != 0)
            return false;
        if (got == 0) return true;
    }
}

// Puts the background picture at copy, the output folder's Paper.jpg. One already there with its bytes
// needs no copy; another file there is the user's, replaced when overwriting is on or the user says so,
// else kept for the page to use. False when the picture cannot be read or copied.
bool placeBackground(const std::string& paper, const std::string& copy, bool overwrite) {
    if (!platform::File::open(paper, platform::FO_READONLY, platform::FileKinds::Regular)) return false;
    if (platform::sameFile(paper, copy) == platform::Sameness::Same) return true;
    if (platform::fileExists(copy) || platform::isLink(copy)) {
        if (sameBytes(paper, copy)) return true;
        if (!overwrite && !ASkYN(GetLangToken("000022", copy))) return true;
    }
    return platform::copyFile(paper, copy);
}

void writeFrameset(TextFile& frameset, WriteGuard& guard, const std::string& nameFile, const std::string& mainName) {
    for (const std::string& line :
         {std::string("<HTML>"),
          std::string("<meta http-equiv=Content-Type Content=\"text/HTML; charset=windows-1251\">"),
          std::string("<frameset cols=\"20%,*\" >"),
          "<frame src=\"" + quotedAttributeText(localReference(nameFile + "_C.HTM")) + "\" >",
          "<frame src=\"" + quotedAttributeText(localReference(mainName)) + "\" name=\"window-1\">",
          std::string("</frameset>"), std::string("</HTML>")})
        guard.write(frameset, line + "\r\n");
}

// One run: its options and names, taken from the host once at the start, its files, and the steps
// GOPROCESS takes in order. A step that returns false has shown why; the files close when the run goes.
class Run {
public:
    Run(RunHost& host, const std::string& sourcePath, const std::string& givenPath, const std::string& resultPath)
        : m_host(host), m_options(host.options()), m_outputFolder(host.COUTDIR()), m_nameFile(host.CNAMEFILE()),
          m_sourcePath(sourcePath), m_givenPath(givenPath), m_resultPath(resultPath),
          m_logPath(m_outputFolder + m_nameFile + ".log"), m_contentsPath(m_outputFolder + m_nameFile + "_C.HTM"),
          m_framesetPath(m_outputFolder + m_nameFile + "_I.HTM"),
          // With only pictures there is no main file to take the contents.
          m_insertsContents(m_options.lContents && m_options.nContentsLayout == 1 && !m_options.lOnlyBinaries) {}

    bool startAllowed();
    bool openBook();
    bool checkRunFiles();
    bool createFiles();
    void prepareBackground();
    ScanResult scan(uint32_t blockSize, size_t pieceSize);
    bool finish(ScanResult result);

private:
    bool createMainFile();
    bool createLogFile();
    bool createContentsFiles();
    bool stopCheck();
    bool writeScanned(bool withContents);

    RunHost& m_host;
    ConversionOptions m_options;
    const std::string m_outputFolder;
    const std::string m_nameFile;
    const std::string& m_sourcePath;
    const std::string& m_givenPath;
    const std::string& m_resultPath;
    const std::string m_logPath;
    const std::string m_contentsPath;
    const std::string m_framesetPath;
    const bool m_insertsContents;
    RunState m_state;
    WriteGuard m_guard;
    RunFiles m_files{m_guard};
    std::vector<std::string> m_runFiles;
    std::vector<std::string> m_books;
    std::string m_paperPath;
    SingleFileParts m_singleFile;
    bool m_stoppedByClosing = false;
    std::optional<Translator> m_translator; // lives until the files close, as the pictures it may hold open
};

// The overwrite question, and a book named at all.
bool Run::startAllowed() {
    if (m_options.lOverwrite && !ASkYN(GetLangToken("400007") + "\r\n" + GetLangToken("400008"))) return false;
    if (m_sourcePath.empty()) {
        ErrMsg(GetLangToken("400009"));
        return false;
    }
    return true;
}

// The book is only read, and only a regular file is a book: opening a FIFO would wait for a writer
// (for ever, from a window), and a device or folder is none.
bool Run::openBook() {
    m_files.source.lRegularOnly(true);
    m_files.source.Open(m_sourcePath, platform::FO_READONLY);
    return !m_files.source.lError();
}

// The files the options call for: none may be the book, and no two may be one.
bool Run::checkRunFiles() {
    if (!m_options.lOnlyBinaries) m_runFiles.push_back(m_resultPath);
    if (m_options.lLog) m_runFiles.push_back(m_logPath);
    if (m_options.lContents) m_runFiles.push_back(m_contentsPath);
    if (m_options.lContents && m_options.nContentsLayout == 3) m_runFiles.push_back(m_framesetPath);
    m_books.push_back(m_sourcePath);
    if (m_givenPath != m_sourcePath) m_books.push_back(m_givenPath);
    return noneIsTheBook(m_runFiles, m_books) && noTwoAreOne(m_runFiles);
}

bool Run::createFiles() { return createMainFile() && createLogFile() && createContentsFiles(); }

bool Run::createMainFile() {
    if (m_options.lOnlyBinaries) return true;
    if (m_resultPath.empty()) {
        ErrMsg(GetLangToken("400010"));
        return false;
    }
    if (!RunFiles::create(m_files.main, m_resultPath, m_options.lOverwrite)) return false;
    if (m_options.lSingleFile || m_insertsContents) {
        // Not renamed over the main file at the end: replacing a file by a rename makes the file system
        // write the new one out at once (ext4), which costs more than the conversion. The contents go in
        // while the scanned file is copied into place in the kernel, instead of moving the main file's
        // tail by their length afterwards; where no file without a name can be made, the tail moves.
        m_files.scannedHandle = platform::File::createNameless(m_outputFolder);
        if (!m_files.scannedHandle && m_options.lSingleFile) {
            ErrMsg(GetLangToken("000023", m_resultPath));
            return false;
        }
        if (m_files.scannedHandle && m_files.scanned.Open(m_files.scannedHandle->path(), platform::FO_READWRITE))
            return false;
        m_files.scanned.showAs(m_resultPath); // its messages name the main file, which it becomes
    }
    return true;
}

bool Run::createLogFile() {
    if (!m_options.lLog) return true;
    if (!RunFiles::create(m_files.log, m_logPath, m_options.lOverwrite)) return false;
    const std::string heading = GetLangToken("400011");
    // Appended, not "+": GCC 12 at -O3 takes " " + std::string(n, '=') for an overlapping copy
    // (a false -Wrestrict, an error under PAPYRANT_WERROR in a Release build).
    m_guard.write(m_files.log, std::string(" ").append(heading).append("\r\n"));
    m_guard.write(m_files.log, std::string(" ").append(characterCount(heading), '=').append("\r\n"));
    return true;
}

bool Run::createContentsFiles() {
    if (!m_options.lContents) return true;
    if (!RunFiles::create(m_files.contents, m_contentsPath, m_options.lOverwrite)) return false;
    if (m_options.nContentsLayout == 1) m_files.removeWhenClosed(m_contentsPath);
    if (m_options.nContentsLayout == 3) {
        if (!RunFiles::create(m_files.frameset, m_framesetPath, m_options.lOverwrite)) return false;
        writeFrameset(m_files.frameset, m_guard, m_nameFile, m_nameFile + platform::extensionOf(m_resultPath));
    }
    return true;
}

// The background picture: copied beside the main file, or only found readable for a single file. When
// it cannot be, the user is told and the run goes on without it (the check box is unchecked too).
void Run::prepareBackground() {
    if (m_options.lOnlyBinaries || !m_options.lBackground) return;
    m_paperPath = platform::programFolder() + "Paper.jpg";
    const std::string copy = m_outputFolder + "Paper.jpg";
    bool paperReady;
    if (m_options.lSingleFile) {
        // A single file takes the picture in itself: it need only be readable.
        paperReady = platform::File::open(m_paperPath, platform::FO_READONLY, platform::FileKinds::Regular) != nullptr;
    } else {
        // The book (or its archive) under that name is never replaced, nor a file of the run (the main
        // file named Paper.jpg: replaced, it would be lost).
        const auto taken = [&](const std::string& file) {
            return platform::sameFile(copy, file) != platform::Sameness::Different;
        };
        paperReady = std::none_of(m_runFiles.begin(), m_runFiles.end(), taken) &&
                     std::none_of(m_books.begin(), m_books.end(), taken) &&
                     placeBackground(m_paperPath, copy, m_options.lOverwrite);
    }
    if (!paperReady) {
        ErrMsg(platform::joinForDisplay({GetLangToken("400012"), " ", m_paperPath, " ", GetLangToken("400031"), " ",
                                         m_outputFolder, ".\r\n", GetLangToken("400013")}));
        m_options.lBackground = false;
        m_host.setBackgroundChecked(false);
    }
}

// After each block: a failed write or a closing window ends the run; a stop request asks first.
bool Run::stopCheck() {
    if (m_guard.failed) return true;
    if (m_host.closing()) {
        m_stoppedByClosing = true;
        return true;
    }
    return confirmStopRequest(m_host);
}

// Reads the book tag by tag into the translator, which writes the main file, the contents, the log and
// the pictures.
ScanResult Run::scan(uint32_t blockSize, size_t pieceSize) {
    const ProgressScale progress(m_files.source.nLenF());
    m_host.setProgressRange(RunHost::Progress::All, progress(m_files.source.nLenF()));
    m_host.setProgressRange(RunHost::Progress::Stage, progress(m_files.source.nLenF()));
    m_host.setProgressPosition(RunHost::Progress::All, 0);
    m_host.setProgressPosition(RunHost::Progress::Stage, 0);

    // No picture, the background's copy included, may replace these.
    std::vector<std::string> reserved = m_runFiles;
    reserved.insert(reserved.end(), m_books.begin(), m_books.end());
    Translator& translator = m_translator.emplace(
        m_state, m_options, m_guard,
        TranslatorSetup{m_files.log, m_files.scannedHandle ? m_files.scanned : m_files.main, m_files.contents, m_host,
                        m_outputFolder, m_nameFile, platform::extensionOf(m_resultPath), std::move(reserved),
                        m_options.lSingleFile ? &m_singleFile : nullptr,
                        m_files.scannedHandle ? &m_files.main : nullptr});
    Scanner scanner(
        m_host, [&](const ScannedTag& tag) { translator.ANALIZ(tag); }, [this]() { return stopCheck(); }, blockSize);
    scanner.handTextInPieces([&](const TextPiece& piece) { translator.textPiece(piece); },
                             [&]() { translator.textDropped(); }, pieceSize == 0 ? kTextPieceSize : pieceSize);
    const ScanResult result = scanner.scan(m_files.source, m_state.CSTACK);
    translator.finish();
    return result;
}

bool Run::writeScanned(bool withContents) {
    return writeSingleFile(m_files.scanned, withContents ? &m_files.contents : nullptr, m_state.NINSCONT,
                           kContentsHeading, m_singleFile, m_sourcePath, m_paperPath, m_files.main);
}

// The contents into the main file (layout 1), the scanned file into place, the files closed and the end
// reported.
bool Run::finish(ScanResult result) {
    const bool single = m_options.lSingleFile && !m_options.lOnlyBinaries;
    const bool scannedAside = m_files.scannedHandle != nullptr;
    // A book that could not be read to its end is not converted, whatever was written; neither is one
    // whose output could not be written, nor one whose window closed. The main file keeps what was
    // written (without the contents, unless it is the single file).
    if (result == ScanResult::Mismatch || result == ScanResult::ReadFailed || m_guard.failed || m_stoppedByClosing) {
        if (scannedAside && !m_guard.failed) writeScanned(single && m_insertsContents);
        return false;
    }

    if (scannedAside) {
        if (!writeScanned(m_insertsContents)) m_guard.failed = true;
    } else if (m_insertsContents && !insertContents(m_files.main, m_files.contents, m_state.NINSCONT)) {
        m_guard.failed = true;
    }

    m_host.setProgressPosition(RunHost::Progress::All, 0);
    m_host.setProgressPosition(RunHost::Progress::Stage, 0);
    m_host.setStageCaption(GetLangToken("200011"));
    if (!m_files.close()) return false;

    IMsg(GetLangToken("400018"));
    return true;
}

} // namespace

bool confirmStopRequest(RunHost& host) {
    if (host.LSTOP() && ASkYN(GetLangToken("400016"))) {
        host.setLGO(false);
        host.setStartButtonCaption(GetLangToken("200021"));
        host.ENABLECONTROL();
        return true;
    }
    host.setLSTOP(false);
    return false;
}

bool insertContents(TextFile& main, TextFile& contents, uint64_t offset) {
    main.GetCur();
    contents.GetCur();
    const uint64_t mainLength = main.nLenF();
    const uint64_t contentsLength = contents.nLenF();
    offset = std::min(offset, mainLength);
    const std::string heading = kContentsHeading;
    const uint64_t shift = heading.size() + contentsLength + 4; // + "<HR>"
    // One buffer for every chunk, a read and a write each. Not copy_file_range: within one file its
    // ranges may not overlap, so its chunks could be no larger than the shift (the contents' size),
    // and on ext4 each call cost more than a read and a write of 256 KiB.
    std::vector<char> chunk(
        static_cast<size_t>(std::min<uint64_t>(kCopyChunk, std::max(mainLength - offset, contentsLength))));
    const auto copy = [&](TextFile& from, uint64_t start, uint64_t length, uint64_t to) {
        const size_t size = static_cast<size_t>(length);
        from.Seek(start);
        if (from.Read(chunk.data(), size) != size) return false;
        main.Seek(to);
        return main.Write(chunk.data(), size, true);
    };
    // The tail first, from its end backwards: each chunk lands past what is still to be moved.
    for (uint64_t end = mainLength; end > offset;) {
        const uint64_t length = std::min<uint64_t>(kCopyChunk, end - offset);
        end -= length;
        if (!copy(main, end, length, end + shift)) return false;
    }
    main.Seek(offset);
    if (!main.Write(heading, true)) return false;
    for (uint64_t at = 0; at < contentsLength; at += kCopyChunk)
        if (!copy(contents, at, std::min<uint64_t>(kCopyChunk, contentsLength - at), offset + heading.size() + at))
            return false;
    return main.Write("<HR>", true);
}

bool GOPROCESS(RunHost& host, const std::string& sourcePath, const std::string& resultPath, uint32_t blockSize,
               size_t pieceSize) {
    return GOPROCESS(host, sourcePath, sourcePath, resultPath, blockSize, pieceSize);
}

bool GOPROCESS(RunHost& host, const std::string& sourcePath, const std::string& givenPath,
               const std::string& resultPath, uint32_t blockSize, size_t pieceSize) {
    Run run(host, sourcePath, givenPath, resultPath);
    if (!run.startAllowed() || !run.openBook() || !run.checkRunFiles() || !run.createFiles()) return false;
    run.prepareBackground();
    return run.finish(run.scan(blockSize, pieceSize));
}
