#include "engine/SingleFile.h"
#include "engine/TextHelpers.h"

#include "engine/AttributeValue.h"

#include "lang/Lang.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "textfile/TextFile.h"
#include "ui/Messages.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>

namespace {

constexpr size_t kChunk = 64 * 1024;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isDigit(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The read and write messages of the file object: the token's text and the file's name, CR, the error
// code and its description.
void showIoError(const char* token, const std::string& name, int code) {
    ErrMsg(platform::joinForDisplay(
        {GetLangToken(token), " ", name, "\r" + std::to_string(code) + " ", platform::errorText(code)}));
}

// The single file being written: every failure is shown once, then nothing more is written.
class Output {
public:
    explicit Output(platform::File& file) : m_file(file) {}
    bool ok() const { return m_ok; }
    void put(const char* data, size_t n) {
        if (!m_ok || n == 0) return;
        if (m_file.write(data, n) != n) fail(platform::lastError());
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    // Shows the write error (none for code 0: its message was shown already) and stops the writing.
    void fail(int code) {
        if (m_ok && code != 0) showIoError("000024", m_file.path(), code);
        m_ok = false;
    }
    platform::File& file() { return m_file; }

private:
    platform::File& m_file;
    bool m_ok = true;
};

// Copies [begin, end) of a file of the run (the main file, the contents) into out, in the kernel where
// it can: the main file is as large as the book's text.
void copyRange(TextFile& from, uint64_t begin, uint64_t end, Output& out) {
    if (!out.ok() || begin >= end) return;
    platform::File* source = from.pInFile();
    if (!source) return out.fail(EBADF);
    if (out.file().copyFrom(*source, begin, end - begin) != end - begin) {
        const int code = platform::lastError();
        showIoError(code == ENODATA ? "000026" : "000024", code == ENODATA ? from.cName() : out.file().path(), code);
        out.fail(0);
    }
}

// What the scanner makes of a picture's text between its opening tag (or the last tag inside it) and its
// closing tag: comments ("<!-- ... -->") and declarations ("<!...>", with a "[...]" subset) are dropped,
// character data ("<![CDATA[...]]>") is its content with "&", "<" and ">" written as entities, the rest
// is text. Fed in pieces, it gives the text the ordinary output decodes, in the same pieces.
class ScannedText {
public:
    // Appends what data makes of the text to out.
    void feed(const char* data, size_t n, std::string& out) {
        for (size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (!m_inConstruct) {
                if (c == '<')
                    begin();
                else
                    out += c;
            } else if (c == '>' && complete()) {
                m_inConstruct = false;
            } else {
                append(c, out);
            }
        }
    }

private:
    static constexpr std::string_view kComment = "!--";
    static constexpr std::string_view kCdata = "![CDATA[";

    void begin() {
        m_inConstruct = true;
        m_head.clear();
        m_length = 0;
        m_brackets = 0;
        m_held.clear();
    }
    bool isComment() const { return m_head.size() >= kComment.size() && m_head.compare(0, 3, kComment) == 0; }
    bool isCdata() const { return m_head == kCdata; }
    // The scanner's rules at a ">": it ends a comment after at least "!--" and two more characters, the
    // last two "--"; a character data section after "![CDATA[" and "]]"; a declaration whose brackets
    // are closed.
    bool complete() const {
        if (isComment()) return m_length >= 5 && m_last[0] == '-' && m_last[1] == '-';
        if (isCdata()) return m_length >= 10 && m_last[0] == ']' && m_last[1] == ']';
        return m_brackets <= 0;
    }
    void append(char c, std::string& out) {
        const bool content = isCdata(); // before c: the characters after the section's start
        if (m_head.size() < kCdata.size()) m_head += c;
        if (c == '[') ++m_brackets;
        if (c == ']') --m_brackets;
        m_last[0] = m_length > 0 ? m_last[1] : '\0';
        m_last[1] = c;
        ++m_length;
        if (!content) return;
        // The last two characters may be the section's "]]": each is known to be content once two more
        // have come.
        m_held += c;
        if (m_held.size() <= 2) return;
        appendEscaped(out, std::string_view(m_held).substr(0, 1));
        m_held.erase(0, 1);
    }

    bool m_inConstruct = false;
    std::string m_head;    // the construct's first characters after "<", up to the length of "![CDATA["
    uint64_t m_length = 0; // its characters so far
    char m_last[2] = {};   // its last two
    int64_t m_brackets = 0;
    std::string m_held; // a section's last characters, not yet known to be its content
};

// The picture's address: its content type and its Base64 as it stands in the book, without what the
// picture decoder skips (blanks, line ends, "=" anywhere, any other character) and what the scanner
// takes out (comments, the markup of character data), padded as Base64 wants: a browser then decodes
// the very bytes of the picture file.
void putPicture(platform::File& book, const std::string& bookPath, const SingleFileParts::Picture& picture,
                Output& out) {
    out.put("data:" + picture.contentType + ";base64,");
    std::string chunk(kChunk, '\0');
    std::string text;
    std::string digits;
    ScannedText scanned;
    uint64_t count = 0;
    char last = 0; // the last digit so far, written once the next shows it was not the very last
    book.seek(picture.start);
    for (uint64_t at = picture.start; at < picture.end && out.ok();) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, picture.end - at));
        const size_t got = book.read(chunk.data(), want);
        if (got != want) {
            showIoError("000026", bookPath, platform::lastError() != 0 ? platform::lastError() : ENODATA);
            return out.fail(0);
        }
        at += got;
        text.clear();
        scanned.feed(chunk.data(), got, text);
        digits.clear();
        if (last) digits += last;
        for (const char c : text)
            if (isDigit(static_cast<unsigned char>(c))) digits += c;
        count += digits.size() - (last ? 1 : 0);
        if (digits.empty()) continue;
        last = digits.back();
        digits.pop_back();
        out.put(digits);
    }
    // A lone digit after the last whole group gives no byte in the picture file: it is left out here
    // too, since Base64 cannot carry it.
    if (count % 4 == 1) return;
    if (last) out.put(&last, 1);
    if (count % 4 == 2) out.put("==");
    if (count % 4 == 3) out.put("=");
}

// The background picture's address: the file's bytes as Base64.
void putBackground(const std::string& path, Output& out) {
    const auto file = platform::File::open(path, platform::FO_READONLY, platform::FileKinds::Regular);
    if (!file) return showIoError("000026", path, platform::lastError());
    out.put("data:image/jpeg;base64,");
    std::string chunk(kChunk / 4 * 3, '\0'); // whole groups of three bytes until the last chunk
    std::string text;
    for (;;) {
        const size_t got = file->read(chunk.data(), chunk.size());
        if (got == 0 && platform::lastError() != 0) {
            showIoError("000026", path, platform::lastError());
            return out.fail(0);
        }
        text.clear();
        for (size_t i = 0; i < got; i += 3) {
            const unsigned char b0 = chunk[i];
            const unsigned char b1 = i + 1 < got ? chunk[i + 1] : 0;
            const unsigned char b2 = i + 2 < got ? chunk[i + 2] : 0;
            text += kAlphabet[b0 >> 2];
            text += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
            text += i + 1 < got ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
            text += i + 2 < got ? kAlphabet[b2 & 63] : '=';
        }
        out.put(text);
        if (got < chunk.size()) break;
    }
}

} // namespace

bool SingleFileParts::isImageType(const std::string& contentType) {
    return contentType.size() > 6 && contentType.compare(0, 6, "image/") == 0 &&
           contentType.find_first_of("\"'<> \t\r\n") == std::string::npos;
}

bool writeSingleFile(TextFile& scanned, TextFile* contents, uint64_t insertAt, const std::string& contentsHeading,
                     const SingleFileParts& parts, const std::string& sourcePath, const std::string& backgroundPath,
                     TextFile& result) {
    scanned.GetCur();
    const uint64_t mainLength = scanned.nLenF();
    insertAt = std::min(insertAt, mainLength);
    platform::File* const target = result.pInFile();
    if (!target) return false;
    const auto book = platform::File::open(sourcePath, platform::FO_READONLY, platform::FileKinds::Regular);
    if (!book) {
        ErrMsg(GetLangToken("000021", sourcePath));
        return false;
    }
    Output out(*target);
    std::set<std::string> leftOut; // pictures named once in a message
    uint64_t at = 0;
    const auto copyTo = [&](uint64_t end) {
        if (contents && at <= insertAt && insertAt < end) {
            copyRange(scanned, at, insertAt, out);
            out.put(contentsHeading);
            contents->GetCur();
            copyRange(*contents, 0, contents->nLenF(), out);
            out.put("<HR>");
            at = insertAt;
            contents = nullptr;
        }
        copyRange(scanned, at, end, out);
        at = end;
    };
    for (const SingleFileParts::Address& address : parts.addresses) {
        copyTo(std::min(address.offset, mainLength));
        if (address.background) {
            putBackground(backgroundPath, out);
            continue;
        }
        const auto found = parts.pictures.find(address.id);
        if (found == parts.pictures.end() || !found->second.complete) {
            out.put(quotedAttributeText(address.fileName)); // as the ordinary output names it: no picture there either
        } else if (!SingleFileParts::isImageType(found->second.contentType)) {
            // Left out as a picture file that cannot be made is, with its message.
            if (leftOut.insert(address.id).second)
                ErrMsg(GetLangToken("000023", platform::folderOf(result.cName()) + address.fileName));
            out.put(quotedAttributeText(address.fileName));
        } else {
            putPicture(*book, sourcePath, found->second, out);
        }
    }
    if (contents) copyTo(std::max(insertAt, at));
    copyTo(mainLength);
    if (out.ok() && !target->flush()) out.fail(platform::lastError());
    return out.ok();
}
