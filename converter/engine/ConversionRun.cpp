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

} // namespace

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
    RunState state;
    ConversionOptions options = host.options();
    const std::string outputFolder = host.COUTDIR();
    const std::string nameFile = host.CNAMEFILE();
    const std::string logPath = outputFolder + nameFile + ".log";
    const std::string contentsPath = outputFolder + nameFile + "_C.HTM";
    const std::string framesetPath = outputFolder + nameFile + "_I.HTM";
    const bool layout1 = options.nContentsLayout == 1;
    // With only pictures there is no main file to take the contents.
    const bool insertsContents = options.lContents && layout1 && !options.lOnlyBinaries;

    if (options.lOverwrite && !ASkYN(GetLangToken("400007") + "\r\n" + GetLangToken("400008"))) return false;
    if (sourcePath.empty()) {
        ErrMsg(GetLangToken("400009"));
        return false;
    }

    WriteGuard guard;
    RunFiles files(guard); // from here on, every return closes the files
    // The book is only read, and only a regular file is a book: opening a FIFO would wait for a writer
    // (for ever, from a window), and a device or folder is none.
    files.source.lRegularOnly(true);
    files.source.Open(sourcePath, platform::FO_READONLY);
    if (files.source.lError()) return false;

    std::vector<std::string> runFiles;
    if (!options.lOnlyBinaries) runFiles.push_back(resultPath);
    if (options.lLog) runFiles.push_back(logPath);
    if (options.lContents) runFiles.push_back(contentsPath);
    if (options.lContents && options.nContentsLayout == 3) runFiles.push_back(framesetPath);
    std::vector<std::string> books{sourcePath};
    if (givenPath != sourcePath) books.push_back(givenPath);
    if (!noneIsTheBook(runFiles, books) || !noTwoAreOne(runFiles)) return false;

    if (!options.lOnlyBinaries) {
        if (resultPath.empty()) {
            ErrMsg(GetLangToken("400010"));
            return false;
        }
        if (!RunFiles::create(files.main, resultPath, options.lOverwrite)) return false;
        if (options.lSingleFile || insertsContents) {
            // Not renamed over the main file at the end: replacing a file by a rename makes the file system
            // write the new one out at once (ext4), which costs more than the conversion. The contents go in
            // while the scanned file is copied into place in the kernel, instead of moving the main file's
            // tail by their length afterwards; where no file without a name can be made, the tail moves.
            files.scannedHandle = platform::File::createNameless(outputFolder);
            if (!files.scannedHandle && options.lSingleFile) {
                ErrMsg(GetLangToken("000023", resultPath));
                return false;
            }
            if (files.scannedHandle && files.scanned.Open(files.scannedHandle->path(), platform::FO_READWRITE))
                return false;
            files.scanned.showAs(resultPath); // its messages name the main file, which it becomes
        }
    }

    if (options.lLog) {
        if (!RunFiles::create(files.log, logPath, options.lOverwrite)) return false;
        const std::string heading = GetLangToken("400011");
        // Appended, not "+": GCC 12 at -O3 takes " " + std::string(n, '=') for an overlapping copy
        // (a false -Wrestrict, an error under PAPYRANT_WERROR in a Release build).
        guard.write(files.log, std::string(" ").append(heading).append("\r\n"));
        guard.write(files.log, std::string(" ").append(characterCount(heading), '=').append("\r\n"));
    }

    if (options.lContents) {
        if (!RunFiles::create(files.contents, contentsPath, options.lOverwrite)) return false;
        if (layout1) files.removeWhenClosed(contentsPath);
        if (options.nContentsLayout == 3) {
            if (!RunFiles::create(files.frameset, framesetPath, options.lOverwrite)) return false;
            writeFrameset(files.frameset, guard, nameFile, nameFile + platform::extensionOf(resultPath));
        }
    }

    // No picture, the background's copy included, may replace these.
    std::vector<std::string> reserved = runFiles;
    reserved.insert(reserved.end(), books.begin(), books.end());
    const bool background = !options.lOnlyBinaries && options.lBackground;
    const std::string paperPath = background ? platform::programFolder() + "Paper.jpg" : std::string();
    if (background) {
        const std::string copy = outputFolder + "Paper.jpg";
        bool paperReady;
        if (options.lSingleFile) {
            // A single file takes the picture in itself: it need only be readable.
            paperReady =
                platform::File::open(paperPath, platform::FO_READONLY, platform::FileKinds::Regular) != nullptr;
        } else {
            // The book (or its archive) under that name is never replaced, nor a file of the run (the main
            // file named Paper.jpg: replaced, it would be lost).
            const bool taken = std::any_of(reserved.begin(), reserved.end(), [&](const std::string& file) {
                return platform::sameFile(copy, file) != platform::Sameness::Different;
            });
            paperReady = !taken && placeBackground(paperPath, copy, options.lOverwrite);
        }
        if (!paperReady) {
            ErrMsg(platform::joinForDisplay({GetLangToken("400012"), " ", paperPath, " ", GetLangToken("400031"), " ",
                                             outputFolder, ".\r\n", GetLangToken("400013")}));
            options.lBackground = false;
            host.setBackgroundChecked(false);
        }
    }

    const ProgressScale progress(files.source.nLenF());
    host.setProgressRange(RunHost::Progress::All, progress(files.source.nLenF()));
    host.setProgressRange(RunHost::Progress::Stage, progress(files.source.nLenF()));
    host.setProgressPosition(RunHost::Progress::All, 0);
    host.setProgressPosition(RunHost::Progress::Stage, 0);

    SingleFileParts singleFile;
    Translator translator(state, options, guard,
                          TranslatorSetup{files.log, files.scannedHandle ? files.scanned : files.main, files.contents,
                                          host, outputFolder, nameFile, platform::extensionOf(resultPath),
                                          std::move(reserved), options.lSingleFile ? &singleFile : nullptr,
                                          files.scannedHandle ? &files.main : nullptr});
    bool stoppedByClosing = false;
    auto stopCheck = [&]() {
        if (guard.failed) return true;
        if (host.closing()) {
            stoppedByClosing = true;
            return true;
        }
        if (host.LSTOP() && ASkYN(GetLangToken("400016"))) {
            host.setLGO(false);
            host.setStartButtonCaption(GetLangToken("200021"));
            host.ENABLECONTROL();
            return true;
        }
        host.setLSTOP(false);
        return false;
    };
    Scanner scanner(
        host, [&](const ScannedTag& tag) { translator.ANALIZ(tag); }, stopCheck, blockSize);
    scanner.handTextInPieces([&](const TextPiece& piece) { translator.textPiece(piece); },
                             [&]() { translator.textDropped(); }, pieceSize == 0 ? kTextPieceSize : pieceSize);
    const ScanResult result = scanner.scan(files.source, state.CSTACK);
    translator.finish();
    const bool single = options.lSingleFile && !options.lOnlyBinaries;
    const bool scannedAside = files.scannedHandle != nullptr;
    const auto writeScanned = [&](bool withContents) {
        return writeSingleFile(files.scanned, withContents ? &files.contents : nullptr, state.NINSCONT,
                               kContentsHeading, singleFile, sourcePath, paperPath, files.main);
    };
    // A book that could not be read to its end is not converted, whatever was written; neither is one
    // whose output could not be written, nor one whose window closed. The main file keeps what was
    // written (without the contents, unless it is the single file).
    if (result == ScanResult::Mismatch || result == ScanResult::ReadFailed || guard.failed || stoppedByClosing) {
        if (scannedAside && !guard.failed) writeScanned(single && insertsContents);
        return false;
    }

    if (scannedAside) {
        if (!writeScanned(insertsContents)) guard.failed = true;
    } else if (insertsContents && !insertContents(files.main, files.contents, state.NINSCONT)) {
        guard.failed = true;
    }

    host.setProgressPosition(RunHost::Progress::All, 0);
    host.setProgressPosition(RunHost::Progress::Stage, 0);
    host.setStageCaption(GetLangToken("200011"));
    if (!files.close()) return false;

    IMsg(GetLangToken("400018"));
    return true;
}
