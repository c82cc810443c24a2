#include "textfile/TextFile.h"

#include "lang/Lang.h"
#include "lang/LangInternal.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "ui/Messages.h"

#include <algorithm>
#include <string_view>

FileNameSpec::FileNameSpec(const std::string& path)
    : m_fullPath(path), m_path(platform::folderOf(path)), m_fileName(platform::baseNameOf(path)),
      m_extension(platform::extensionOf(path)) {}

TextFile::TextFile() = default;
TextFile::~TextFile() = default;

namespace {

// The read and write messages: the token's text and the file's name, CR, the error code and its
// description (each part shown in its own code page).
void showIoError(const char* token, const std::string& name, int code) {
    ErrMsg(platform::joinForDisplay(
        {GetLangToken(token), " ", name, "\r" + std::to_string(code) + " ", platform::errorText(code)}));
}

} // namespace

std::string TextFile::Read(uint32_t count) {
    if (!m_lOpen) return {};
    // The buffer grows with the bytes read: a count far beyond the file ("the rest", up to 4 GiB) costs
    // what the file holds, not the count, zeroed.
    constexpr size_t kFirstStep = size_t(64) << 10;
    const uint64_t rest = m_file->size() > m_file->position() ? m_file->size() - m_file->position() : 0;
    std::string text;
    size_t done = 0;
    for (size_t step = std::min<uint64_t>(count, std::max<uint64_t>(rest, kFirstStep)); step > 0;
         step = std::min<size_t>(count - done, std::max(done, kFirstStep))) {
        text.resize(done + step);
        const size_t got = Read(text.data() + done, step);
        done += got;
        if (got < step) break;
    }
    text.resize(done);
    return text;
}

size_t TextFile::Read(char* buffer, size_t count) {
    if (!m_lOpen) return 0;
    const size_t got = m_file->read(buffer, count);
    if (got < count) {
        // A short read at the end of the file carries code 0 and is silent.
        const int code = platform::lastError();
        if (code != 0 && code != 257) showIoError("000026", m_cName, code);
    }
    GetCur();
    return got;
}

bool TextFile::Write(const std::string& text, bool force) {
    // Almost every text starts with a byte that is not blank; only the others need the full test.
    const bool maybeBlank = text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n';
    if (!force && maybeBlank && kelmora::detail::isBlank(text)) return true;
    return Write(text.data(), text.size(), true);
}

bool TextFile::Write(const char* data, size_t length, bool force) {
    if (!force && std::string_view(data, length).find_first_not_of(" \t\r\n") == std::string_view::npos) return true;
    if (length == 0) return true;
    if (!m_lOpen) return false;
    if (m_file->write(data, length) < length) {
        showIoError("000024", m_cName, platform::lastError());
        return false;
    }
    GetCur();
    return true;
}

bool TextFile::Truncate(uint64_t length) {
    if (!m_lOpen) return false;
    const bool cut = m_file->truncate(length);
    GetCur();
    return cut;
}

TextFile& TextFile::Seek(uint64_t offset) {
    if (m_lOpen) m_file->seek(offset);
    return *this;
}

void TextFile::opened(std::unique_ptr<platform::File> file, const std::string& name) {
    m_file = std::move(file);
    m_lOpen = true;
    m_file->seek(0);
    GetCur();
    m_cName = name;
    m_oName = FileNameSpec(name);
}

bool TextFile::Open(const std::string& name, std::optional<int> mode) {
    const int openMode = !mode || *mode == 0 ? platform::FO_READWRITE : *mode;
    Close();
    if (name.empty()) {
        ErrMsg(GetLangToken("000015"));
        m_lError = true;
    }
    if (m_lError) return m_lError;
    if (!platform::fileExists(name)) {
        ErrMsg(GetLangToken("000017", name));
        m_lError = true;
        return m_lError;
    }
    auto file =
        platform::File::open(name, openMode, m_lRegularOnly ? platform::FileKinds::Regular : platform::FileKinds::Any);
    if (!file) {
        ErrMsg(GetLangToken("000021", name));
        m_lError = true;
        return m_lError;
    }
    opened(std::move(file), name);
    return m_lError;
}

TextFile& TextFile::Create(const std::string& name) {
    Close();
    if (name.empty()) {
        ErrMsg(GetLangToken("000015"));
        m_lError = true;
    }
    if (m_lError) return *this;
    // A link at the name would lead the write elsewhere.
    if (m_lNoFollow && platform::isLink(name)) {
        ErrMsg(GetLangToken("000023", name));
        m_lError = true;
        return *this;
    }
    const bool exists = platform::fileExists(name);
    if (!m_lRewrite && exists && !ASkYN(GetLangToken("000022", name))) {
        m_lError = true;
        return *this;
    }
    // Without following links, and only as a new file where there was none: a link planted between the
    // look above (or the question) and the creation fails it instead of being written through.
    const platform::CreateMode mode = !m_lNoFollow ? platform::CreateMode::Replace
                                      : exists     ? platform::CreateMode::ReplaceNoLink
                                                   : platform::CreateMode::NewNoLink;
    auto file = platform::File::create(name, mode);
    if (!file) {
        ErrMsg(GetLangToken("000023", name));
        m_lError = true;
        return *this;
    }
    opened(std::move(file), name);
    return *this;
}

bool TextFile::Flush(bool showError) {
    if (!m_lOpen || (m_file->flush() && m_file->cutEarlierBytes())) return true;
    if (showError) showIoError("000024", m_cName, platform::lastError());
    return false;
}

TextFile& TextFile::Close() {
    if (!m_lOpen) return *this;
    Flush();
    m_file.reset(); // nothing is buffered any more
    m_lOpen = false;
    m_cName.clear();
    m_oName = FileNameSpec();
    return *this;
}

TextFile& TextFile::GetCur() {
    if (!m_lOpen) return *this;
    m_nCur = m_file->position();
    m_nLenF = m_file->size();
    m_eof = m_file->atEnd();
    m_bof = m_nCur == 0;
    return *this;
}
