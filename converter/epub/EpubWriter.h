#pragma once
// The EPUB output: one FB2 book as an EPUB 3.3 package, a second output of the engine's scanner beside
// the classic HTML. The book is scanned twice: the first pass learns the description, the chapters,
// the ids, the contents and the pictures; the second writes the chapters and the pictures straight into
// the zip. Memory stays bounded whatever the length of a text.
//
// It knows no window: its caller is reached through EpubHost, and messages go through the message
// boxes as the engine's do. Tags that do not match are mended (the scanner's recovery mode) and logged;
// only an empty or non-text book is refused.

#include <cstdint>
#include <string>

struct EpubOptions {
    bool overwrite = false; // replace an existing EPUB (and log) without asking
    bool log = false;       // NAME.log: the elements left out and the pictures dropped
};

class EpubHost {
public:
    virtual ~EpubHost() = default;
    // done of total bytes of the run's work (both passes).
    virtual void progress(uint64_t done, uint64_t total) = 0;
    // Asked after every block; true ends the run (the user confirmed a stop, or the window closes).
    virtual bool stopRequested() = 0;
    // Called after every tag: a window lets its events run here (a press of its stop button).
    virtual void processPendingEvents() {}
};

// Writes the EPUB of sourcePath to resultPath: into a temporary file in its folder, renamed over it
// at the end, so a failed or stopped run leaves no EPUB and an existing one as it was; a link at
// resultPath is replaced, never followed. givenPath (the archive of an unpacked book, else the book)
// is protected as the book: the EPUB may be neither. Entries are dated SOURCE_DATE_EPOCH when it is
// set, else the book's modification time. True when the EPUB was written.
bool writeEpub(EpubHost& host, const EpubOptions& options, const std::string& sourcePath, const std::string& givenPath,
               const std::string& resultPath);

// Removes the temporary files of the EPUBs being written now: for a signal handler that ends the program
// (it uses only what a handler may).
void removeUnfinishedEpubs();

// The language of a book that names none: "und" (BCP 47 for an undetermined language).
extern const char* const kEpubDefaultLanguage;
