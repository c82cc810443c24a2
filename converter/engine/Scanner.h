#pragma once
// The FB2 markup scanner: reads the book in blocks, cuts it into tags and the text between them without
// an XML parser, keeps the element stack, and calls the translator once per tag.
//
// Inside a tag, blank, tab, CR and LF separate the element name and the attributes. Comments
// ("<!-- ... -->") and declarations ("<!DOCTYPE ...>" with an optional "[...]" subset) are dropped
// whole, the text around them joining into one pending text; "<![CDATA[...]]>" is text, with "&", "<"
// and ">" written as entities. None of these reaches the translator or the element stack.
//
// Memory stays bounded whatever the length of a text: with a piece handler set, a text that outgrows
// the piece size goes on to it in pieces as it is read, and the tag that ends the text carries only the
// rest. A long character data section goes the same way, and a long declaration keeps only its start.

#include "engine/RunHost.h"
#include "engine/ScannedTag.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextFile;

// The size of a long text's pieces: a text up to this length reaches the translator whole, with its tag.
constexpr size_t kTextPieceSize = size_t(1) << 20;

// ReadFailed: the book could not be read to its end (the file object has shown why).
enum class ScanResult { Finished, Stopped, Mismatch, ReadFailed };

// What the scanner's recovery mode mended where the book's tags do not match.
struct ScanRepair {
    enum class Kind {
        ClosedInside, // an element left open inside one whose closing tag came: closed there
        DroppedStray, // a closing tag of no open element: dropped
        ClosedAtEnd,  // an element still open at the end of the book: closed there
        KeptAsText,   // a "<" that begins no tag ("a < b"): kept as text with what follows to its ">"
    };
    Kind kind;
    std::string_view element;  // the element closed, or the stray closing tag's name
    std::string_view closedBy; // ClosedInside: the closing tag's name
    uint64_t offset;           // where the closing tag (or the end) stands in the book
};

class Scanner {
public:
    using TagHandler = std::function<void(const ScannedTag&)>;
    // Called after every block; true ends the scan (the user confirmed a stop).
    using StopCheck = std::function<bool()>;

    // A piece of a long text, before the tag that ends it is known; the stack is the one that tag will see.
    using PieceHandler = std::function<void(const TextPiece&)>;
    // The book ended, or the scan stopped, after pieces of a text that no tag ended: like the text, what
    // its pieces did must come to nothing.
    using DropHandler = std::function<void()>;

    Scanner(RunHost& host, TagHandler onTag, StopCheck stopCheck, uint32_t blockSize = 3000);

    // Without this call every text reaches the translator whole.
    void handTextInPieces(PieceHandler onPiece, DropHandler onDropped, size_t pieceSize = kTextPieceSize);

    // Recovery mode, as an XML parser's: a "<" that begins no name is text; a closing tag that does not match the open
    // element closes it (and every element up to the one it names, each handed on as a closing tag of its own) when an
    // element further up matches it; else it is dropped, its text joining the next. At the end of the
    // book every element still open is closed, the first closing tag carrying the text left. No text is
    // lost, nothing is shown to the user, and the scan never ends in Mismatch. Each mend goes to
    // onRepair, before the closing tags it makes.
    using RepairHandler = std::function<void(const ScanRepair&)>;
    void recoverMismatches(RepairHandler onRepair);

    // Scans the source until its end, a confirmed stop, or a closing tag that does not match the open
    // element (shown to the user, then ScanResult::Mismatch; see recoverMismatches). CSTACK is the run's
    // anchor register: it is saved with each opening element and then emptied.
    ScanResult scan(TextFile& source, std::string& CSTACK);

private:
    bool tagIsComplete() const;
    // The tag and the pending text are views into the chunk while each lies there in one piece (nearly
    // always); otherwise they are gathered into their strings. Before the chunk is read over, they are.
    std::string_view tagView() const {
        return m_tagGathered ? std::string_view(m_tag) : std::string_view(m_tagData, m_tagSize);
    }
    std::string_view pendingView() const {
        return m_pendingGathered ? std::string_view(m_pending) : std::string_view(m_pendingData, m_pendingSize);
    }
    void gatherTag();
    void gatherPending();
    void clearTag() {
        if (m_tagGathered) m_tag.clear();
        m_tagGathered = false;
        m_tagSize = 0;
    }
    void clearPending() {
        if (m_pendingGathered) m_pending.clear();
        m_pendingGathered = false;
        m_pendingSize = 0;
    }
    void appendToTag(const char* data, size_t length);
    // The rules of comments, declarations and character data sections, for the part just appended.
    void followConstruct(const char* data, size_t length);
    void appendPending(const char* data, size_t length) {
        if (!m_pendingGathered) {
            if (m_pendingSize == 0) m_pendingData = data;
            if (data == m_pendingData + m_pendingSize && m_pendingSize + length <= m_pieceSize) {
                m_pendingSize += length;
                return;
            }
            gatherPending();
        }
        if (m_pending.size() + length > m_pieceSize)
            handOnPieces(data, length);
        else
            m_pending.append(data, length);
    }
    void handOnPieces(const char* data, size_t length);
    void appendCdata(std::string_view text);
    ScanResult ended(ScanResult result);
    // Recovery mode: the closing tag in view matches no open element at the top. False: it was dropped.
    bool recoverClosing(uint64_t tagStart, uint64_t tagEnd, uint64_t openOffset, uint64_t endOffset);
    // Recovery mode: closes top elements down to depth, handing on a closing tag for each.
    void closeDownTo(size_t depth, ScanRepair::Kind kind, uint64_t tagStart, uint64_t tagEnd, uint64_t openOffset,
                     uint64_t endOffset);
    ScanResult scanBlock(const char* data, size_t size, uint64_t bytesRead, uint64_t blockOffset, bool& inTag,
                         uint32_t& openPosition, uint64_t& openOffset, std::string& CSTACK);
    // Handles the tag in view; false on a mismatch.
    bool handleTag(uint64_t tagStart, uint64_t tagEnd, uint64_t openOffset, uint64_t endOffset, std::string& CSTACK);
    void splitTag(std::string_view text);

    RunHost& m_host;
    TagHandler m_onTag;
    StopCheck m_stopCheck;
    uint32_t m_blockSize;
    ProgressScale m_progress{0};

    const char* m_tagData = nullptr; // the tag so far, without "<", while it is a view
    size_t m_tagSize = 0;
    bool m_tagGathered = false;
    std::string m_tag;                   // the tag so far once gathered
    const char* m_pendingData = nullptr; // the text since the end of the previous tag (or its last piece)
    size_t m_pendingSize = 0;
    bool m_pendingGathered = false;
    std::string m_pending;

    int64_t m_brackets = 0; // "[" minus "]" in a tag that starts with "!" (a declaration's subset)
    std::string_view m_name;
    AttributeList m_attributes;
    ElementStack m_stack;

    RepairHandler m_onRepair;
    uint64_t m_bookLength = 0;
    PieceHandler m_onPiece;
    DropHandler m_onDropped;
    size_t m_pieceSize = SIZE_MAX;   // no pieces without a handler
    bool m_inPieces = false;         // pieces of the pending text have gone on
    uint64_t m_bookLeft = 0;         // bytes of the book from the current block on
    std::unique_ptr<char[]> m_chunk; // the blocks read at once
    size_t m_chunkSize = 0;
};
