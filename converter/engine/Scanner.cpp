#include "engine/Scanner.h"
#include "engine/TextHelpers.h"

#include "engine/RunHost.h"
#include "lang/Lang.h"
#include "textfile/TextFile.h"
#include "ui/Messages.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr std::string_view kCommentStart = "!--";
constexpr std::string_view kCdataStart = "![CDATA[";

// A long declaration is dropped whole like a comment: past this length only its start is kept.
constexpr size_t kDeclarationKept = 4096;

// The least the scanner reads at once (the file layer reads this much and more without a copy).
constexpr size_t kChunkAtLeast = 64 * 1024;

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

// A closing tag's name must start with the open element's name.
bool closes(std::string_view closing, const std::string& open) {
    return closing.size() >= open.size() && sameText(closing.substr(0, open.size()), open);
}

// Whether a tag's text can begin an element's name; "a < b" in a text cannot.
bool startsName(std::string_view name) {
    if (name.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// Most tags are a few bytes long: a plain loop finds their end sooner than a call does.
const void* findTagEnd(const char* data, size_t size) {
    const size_t near = std::min<size_t>(size, 16);
    for (size_t i = 0; i < near; ++i)
        if (data[i] == '>') return data + i;
    return size > near ? std::memchr(data + near, '>', size - near) : nullptr;
}

} // namespace

Scanner::Scanner(RunHost& host, TagHandler onTag, StopCheck stopCheck, uint32_t blockSize)
    : m_host(host), m_onTag(std::move(onTag)), m_stopCheck(std::move(stopCheck)),
      m_blockSize(blockSize == 0 ? 1 : blockSize) {}

// A ">" ends an ordinary tag; inside a comment, a character data section or a declaration's "[...]"
// subset it is part of the construct.
bool Scanner::tagIsComplete() const {
    const std::string_view tag = tagView();
    if (tag.empty() || tag[0] != '!') return true;
    if (startsWith(m_tag, kCommentStart)) return m_tag.size() >= 5 && endsWith(m_tag, "--");
    if (startsWith(m_tag, kCdataStart)) return m_tag.size() >= 10 && endsWith(m_tag, "]]");
    return m_brackets <= 0;
}

void Scanner::recoverMismatches(RepairHandler onRepair) { m_onRepair = std::move(onRepair); }

void Scanner::closeDownTo(size_t depth, ScanRepair::Kind kind, uint64_t tagStart, uint64_t tagEnd, uint64_t openOffset,
                          uint64_t endOffset) {
    static const AttributeList kNoAttributes;
    while (m_stack.size() > depth) {
        const std::string_view element = m_stack.top().name;
        m_onRepair(ScanRepair{kind, element, kind == ScanRepair::Kind::ClosedInside ? m_name : std::string_view(),
                              openOffset});
        m_onTag(ScannedTag{element, TagKind::Closing, element, kNoAttributes, tagStart, tagEnd, openOffset, endOffset,
                           pendingView(), m_stack});
        m_inPieces = false;
        clearPending();
        m_stack.pop();
    }
}

bool Scanner::recoverClosing(uint64_t tagStart, uint64_t tagEnd, uint64_t openOffset, uint64_t endOffset) {
    size_t depth = m_stack.size();
    while (depth > 0 && !closes(m_name, m_stack.begin()[depth - 1].name)) --depth;
    if (depth == 0) {
        m_onRepair(ScanRepair{ScanRepair::Kind::DroppedStray, m_name, {}, openOffset});
        return false;
    }
    closeDownTo(depth, ScanRepair::Kind::ClosedInside, tagStart, tagEnd, openOffset, endOffset);
    return true;
}

void Scanner::handTextInPieces(PieceHandler onPiece, DropHandler onDropped, size_t pieceSize) {
    m_onPiece = std::move(onPiece);
    m_onDropped = std::move(onDropped);
    m_pieceSize = m_onPiece ? std::max<size_t>(pieceSize, 1) : SIZE_MAX;
}

// Fills the pending text up to the piece size and hands it on, as often as the data fills it; the rest
// stays pending.
void Scanner::handOnPieces(const char* data, size_t length) {
    while (m_pending.size() + length > m_pieceSize) {
        const size_t take = m_pieceSize - m_pending.size();
        m_pending.append(data, take);
        data += take;
        length -= take;
        m_onPiece(TextPiece{m_pending, m_stack, m_bookLeft});
        m_inPieces = true;
        m_pending.clear();
    }
    m_pending.append(data, length);
}

// Escaped in slices, so a long section costs no second copy of itself.
void Scanner::appendCdata(std::string_view text) {
    constexpr size_t kSlice = 4096;
    gatherPending(); // the escaped text is no part of the chunk
    std::string escaped;
    for (size_t at = 0; at < text.size(); at += kSlice) {
        escaped.clear();
        appendEscaped(escaped, text.substr(at, kSlice));
        appendPending(escaped.data(), escaped.size());
    }
}

void Scanner::gatherTag() {
    if (m_tagGathered) return;
    m_tag.assign(m_tagData, m_tagSize);
    m_tagGathered = true;
}

void Scanner::gatherPending() {
    if (m_pendingGathered) return;
    m_pending.assign(m_pendingData, m_pendingSize);
    m_pendingGathered = true;
}

// An ordinary tag stays a view while its parts follow each other in the chunk; a tag that starts with
// "!" is gathered, as its rules keep only parts of it.
void Scanner::appendToTag(const char* data, size_t length) {
    if (!m_tagGathered) {
        if (m_tagSize == 0) m_tagData = data;
        if (data == m_tagData + m_tagSize) {
            m_tagSize += length;
            if (m_tagSize == 0 || m_tagData[0] != '!') return;
            gatherTag();
            followConstruct(data, length);
            return;
        }
        gatherTag();
    }
    m_tag.append(data, length);
    if (m_tag.empty() || m_tag[0] != '!') return;
    followConstruct(data, length);
}

void Scanner::followConstruct(const char* data, size_t length) {
    if (startsWith(m_tag, kCommentStart)) {
        // A comment is dropped whole: keep only its start and its last two characters, so a huge
        // comment costs no memory.
        if (m_tag.size() > 5) m_tag.erase(3, m_tag.size() - 5);
        return;
    }
    if (startsWith(m_tag, kCdataStart)) {
        // A long character data section goes on into the pending text as it comes; its last two
        // characters stay, as they may be the start of its "]]".
        const size_t kept = kCdataStart.size() + 2;
        if (m_tag.size() > kept && m_tag.size() - kept > m_pieceSize) {
            const size_t end = m_tag.size() - 2;
            appendCdata(std::string_view(m_tag).substr(kCdataStart.size(), end - kCdataStart.size()));
            m_tag.erase(kCdataStart.size(), end - kCdataStart.size());
        }
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '[') ++m_brackets;
        if (data[i] == ']') --m_brackets;
    }
    // Past its start only the brackets of a declaration count.
    if (m_onPiece && m_tag.size() > kDeclarationKept) m_tag.resize(kCdataStart.size());
}

[[gnu::always_inline]] inline void Scanner::splitTag(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && !isSeparator(text[at])) ++at;
    m_name = text.substr(0, at);
    m_attributes.clear();
    if (at == text.size()) return;
    // Every further separator cuts a piece; empty pieces give pairs of two empty texts.
    size_t start = at + 1;
    for (;;) {
        size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        const std::string_view piece = text.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            m_attributes.emplace_back(piece, std::string_view());
        else
            m_attributes.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
        if (end >= text.size()) break;
        start = end + 1;
    }
}

[[gnu::always_inline]] inline bool Scanner::handleTag(uint64_t tagStart, uint64_t tagEnd, uint64_t openOffset,
                                                      uint64_t endOffset, std::string& CSTACK) {
    std::string_view text = tagView();
    TagKind kind = TagKind::Opening;
    if (!text.empty() && text.front() == '?' && text.back() == '?') {
        kind = TagKind::ProcessingInstruction;
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    } else if (!text.empty() && text.front() == '/') {
        kind = TagKind::Closing;
        text.remove_prefix(1);
    } else if (!text.empty() && text.back() == '/') {
        kind = TagKind::Empty;
        text.remove_suffix(1);
    }
    splitTag(text);
    if (m_onRepair) {
        if (kind != TagKind::ProcessingInstruction && !startsName(m_name)) {
            // No tag: a "<" of the text, kept as text.
            m_onRepair(ScanRepair{ScanRepair::Kind::KeptAsText, {}, {}, openOffset});
            std::string escaped;
            appendEscaped(escaped, "<" + std::string(tagView()) + ">");
            clearTag();
            gatherPending();
            appendPending(escaped.data(), escaped.size());
            return true;
        }
        if (kind == TagKind::Closing && (m_stack.empty() || !closes(m_name, m_stack.top().name)) &&
            !recoverClosing(tagStart, tagEnd, openOffset, endOffset)) {
            clearTag(); // the pending text goes on to the next tag
            return true;
        }
    }
    m_onTag(
        ScannedTag{text, kind, m_name, m_attributes, tagStart, tagEnd, openOffset, endOffset, pendingView(), m_stack});
    m_inPieces = false;
    const uint32_t position = m_progress(tagStart);
    m_host.setProgressPositions(position);

    if (kind == TagKind::Opening) {
        m_stack.push(m_name, CSTACK);
        CSTACK.clear();
    } else if (kind == TagKind::Closing) {
        static const std::string noElement;
        const std::string& top = m_stack.empty() ? noElement : m_stack.top().name;
        // The closing name must start with the open element's name.
        if (m_stack.empty() || m_name.size() < top.size() || !sameText(m_name.substr(0, top.size()), top)) {
            ErrMsg(GetLangToken("400014", TextList{quoted(m_name), quoted(top)}));
            return false;
        }
        m_stack.pop();
    }
    clearTag();
    clearPending();
    return true;
}

// The scan ends here with whatever text is pending dropped; pieces of it that went on are dropped too.
ScanResult Scanner::ended(ScanResult result) {
    if (result == ScanResult::Finished && m_onRepair)
        closeDownTo(0, ScanRepair::Kind::ClosedAtEnd, m_bookLength, m_bookLength, m_bookLength, m_bookLength);
    if (m_inPieces && m_onDropped) m_onDropped();
    m_inPieces = false;
    return result;
}

ScanResult Scanner::scan(TextFile& source, std::string& CSTACK) {
    uint64_t bytesRead = 0;
    bool inTag = false;
    uint32_t openPosition = 0; // 1-based position of the current tag's "<" in its block
    uint64_t openOffset = 0;   // the offset of that "<" in the book
    m_progress = ProgressScale(source.nLenF());
    m_bookLength = source.nLenF();
    // The book is read in chunks of whole blocks, at least 64 KiB, into one buffer kept for the run: the
    // file layer reads such a chunk straight into it, without a copy. The blocks stay the unit of
    // positions, pieces and stop checks.
    const size_t chunkSize = size_t(m_blockSize) * std::max<size_t>(1, (kChunkAtLeast + m_blockSize - 1) / m_blockSize);
    if (m_chunkSize != chunkSize) {
        m_chunk.reset(new char[chunkSize]); // read into before it is looked at: no zeroing
        m_chunkSize = chunkSize;
    }
    while (!source.Eof()) {
        // The views into the chunk go before it is read over.
        if (m_tagSize > 0) gatherTag();
        if (m_pendingSize > 0) gatherPending();
        const uint64_t chunkStart = source.nCur();
        const size_t got = source.Read(m_chunk.get(), chunkSize);
        // Short before the end of the book: a read error, which the file object has shown. The whole
        // blocks before it are scanned as they would have been one by one.
        const bool readFailed = got < chunkSize && !source.Eof();
        for (size_t offset = 0; offset < got || (readFailed && offset == got); offset += m_blockSize) {
            const size_t size = std::min<size_t>(m_blockSize, got - offset);
            if (size < m_blockSize && readFailed) return ended(ScanResult::ReadFailed);
            const char* data = m_chunk.get() + offset;
            const uint64_t readTo = chunkStart + offset + size;
            m_bookLeft = source.nLenF() - std::min(source.nLenF(), readTo) + size;
            bytesRead += m_blockSize;
            if (scanBlock(data, size, bytesRead, chunkStart + offset, inTag, openPosition, openOffset, CSTACK) ==
                ScanResult::Mismatch)
                return ScanResult::Mismatch;
            if (m_stopCheck()) return ended(ScanResult::Stopped);
        }
    }
    return ended(ScanResult::Finished);
}

// One block: bytesRead counts the blocks up to this one, itself included. Finished, or Mismatch on a closing tag that
// does not match.
ScanResult Scanner::scanBlock(const char* data, size_t size, uint64_t bytesRead, uint64_t blockOffset, bool& inTag,
                              uint32_t& openPosition, uint64_t& openOffset, std::string& CSTACK) {
    size_t at = 0;
    for (;;) {
        if (!inTag) {
            const void* lt = std::memchr(data + at, '<', size - at);
            if (!lt) {
                appendPending(data + at, size - at);
                break;
            }
            const size_t p = static_cast<size_t>(static_cast<const char*>(lt) - data);
            appendPending(data + at, p - at);
            openPosition = static_cast<uint32_t>(p + 1);
            openOffset = blockOffset + p;
            inTag = true;
            m_brackets = 0;
            at = p + 1;
        }
        const void* gt = findTagEnd(data + at, size - at);
        if (!gt) {
            appendToTag(data + at, size - at);
            break;
        }
        const size_t q = static_cast<size_t>(static_cast<const char*>(gt) - data);
        if (m_tagSize == 0 && !m_tagGathered && (q == at || data[at] != '!')) {
            // An ordinary tag wholly in this block (nearly every tag): taken as it stands.
            m_tagData = data + at;
            m_tagSize = q - at;
            at = q + 1;
        } else {
            appendToTag(data + at, q - at);
            at = q + 1;
            if (!tagIsComplete()) {
                appendToTag(">", 1);
                continue;
            }
        }
        inTag = false;
        const std::string_view tag = tagView();
        if (!tag.empty() && tag[0] == '!') {
            if (startsWith(tag, kCdataStart) && !startsWith(tag, kCommentStart))
                appendCdata(tag.substr(8, tag.size() - 10));
            clearTag(); // comments and declarations vanish; the pending text goes on
        } else if (!handleTag(bytesRead + openPosition, bytesRead + q + 1, openOffset, blockOffset + q + 1, CSTACK)) {
            return ScanResult::Mismatch;
        }
        openPosition = 0;
        m_host.processPendingEvents();
    }
    return ScanResult::Finished;
}
