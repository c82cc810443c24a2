#pragma once
// GOPROCESS: one conversion of one FB2 book into HTML. Creates the run's files (main file, log,
// contents, frameset, as the options say), copies the background picture, scans the book, inserts the
// contents into the main file in layout 1, closes everything and reports the end. Every failure is
// shown to the user where it happens; nothing is thrown.

#include <cstddef>
#include <cstdint>
#include <string>

class RunHost;
class TextFile;

// True when the run reached its end (also after a stop the user confirmed); false when it ended early
// (a refused start, a file that could not be opened or created, mismatched tags, a failed read or
// write, the closing of its window). Whichever way it ends, its files are closed, and the contents
// file of layout 1 (NAME_C.HTM) is removed once the run has created it.
// blockSize is the scanner's block and pieceSize the size of a long text's pieces (tests use tiny
// blocks and pieces to prove their boundaries change nothing; 0: the scanner's own).
bool GOPROCESS(RunHost& host, const std::string& sourcePath, const std::string& resultPath, uint32_t blockSize = 3000,
               size_t pieceSize = 0);
// The same for a book read from a copy (an archive's entry unpacked into a temporary file): sourcePath is
// read, and givenPath, the file the user named (the archive), counts as the book for every rule that
// protects it: no file of the run and no picture may be it, under any name, link or hard link.
bool GOPROCESS(RunHost& host, const std::string& sourcePath, const std::string& givenPath,
               const std::string& resultPath, uint32_t blockSize = 3000, size_t pieceSize = 0);

// The stop button (Ctrl-C on a terminal) was pressed: true when the user confirms the stop, which puts
// the start button back; otherwise the request is cleared and the run goes on. The rule of every run
// that reads a book through a host, the HTML's and the EPUB's.
bool confirmStopRequest(RunHost& host);

// Layout 1: puts the contents heading, the whole contents file and "<HR>" into the main file at offset,
// moving the main file's tail up in chunks, so neither file is ever held in memory whole. False after
// a failed read or write (the file object has shown it).
bool insertContents(TextFile& main, TextFile& contents, uint64_t offset);
