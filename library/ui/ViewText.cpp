#include "ui/ViewText.h"

#include "lang/Lang.h"
#include "platform/DialogBackend.h"
#include "platform/FileDialog.h"
#include "platform/Print.h"
#include "platform/Text.h"
#include "ui/EnterString.h"
#include "ui/Messages.h"

#include <algorithm>

using namespace platform;

namespace {

const char* const kFixedFace = "Lucida Console"; // a fixed-width font of the system where it is missing
constexpr int kDefaultPoints = 14;
constexpr int kMinPoints = 6;
constexpr int kMaxPoints = 25;

DialogTemplate viewTemplate() {
    DialogTemplate t;
    t.name = "viewtxt";
    t.rect = {0, 0, 507, 144};
    t.caption = GetLangToken("000030");
    t.font = FontSpec{"MS Shell Dlg", 8, false};
    t.style = DS_CAPTION | DS_RESIZABLE;
    // One control per line, as its row of the table.
    // clang-format off
    t.controls = {
        // In the order of the row, left to right: the order of the Tab key.
        {viewtxt::RE, ControlKind::TextView, "RE", {}, {2, 3, 503, 119}},
        {viewtxt::PBOPEN, ControlKind::PushButton, "PBOpen", GetLangToken("000032"), {4, 125, 58, 15}, 0, GetLangToken("000038")},
        {viewtxt::OEMANSI, ControlKind::PushButton, "OEM_ANSI", "WIN", {66, 125, 58, 15}, 0, GetLangToken("000039")},
        {viewtxt::PBPRINT, ControlKind::PushButton, "PBPrint", GetLangToken("000033"), {128, 125, 59, 15}, 0, GetLangToken("000040")},
        {viewtxt::SLIDER, ControlKind::Slider, "SLIDER", {}, {208, 130, 86, 12}},
        {viewtxt::SIZETEXT, ControlKind::FixedText, "SIZETEXT", GetLangToken("000035", std::to_string(kDefaultPoints)), {208, 122, 86, 10}, CS_CENTER | CS_SINGLE_LINE},
        {viewtxt::POSITION, ControlKind::FixedText, "POSITION", GetLangToken("000034"), {296, 128, 146, 12}, CS_RIGHT | CS_SINGLE_LINE},
        {viewtxt::PBOK, ControlKind::PushButton, "pbOK", GetLangToken("000031"), {446, 125, 58, 15}, CS_DEFAULT_BUTTON, GetLangToken("000037")},
    };
    // clang-format on
    return t;
}

// Line starts of a text as a TextView holds it (see Control::caretPosition): a line ends at LF, CR LF,
// CR, U+2029 and the two characters Qt's text documents take for frame marks (U+FDD0, U+FDD1); each
// break counts one position, a character outside the Basic Multilingual Plane two.
std::vector<int32_t> lineStarts(const std::string& text) {
    std::vector<int32_t> starts{0};
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    int32_t position = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++position;
            if (c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
                starts.push_back(position);
            }
        } else if (c >= 0xF0) {
            position += 2;
        } else if (c >= 0xC0) {
            ++position;
            if (i + 2 < n && ((c == 0xE2 && s[i + 1] == 0x80 && s[i + 2] == 0xA9) ||
                              (c == 0xEF && s[i + 1] == 0xB7 && (s[i + 2] == 0x90 || s[i + 2] == 0x91))))
                starts.push_back(position);
        }
    }
    return starts;
}

// The length of a character cut short at the end of a UTF-8 text (a file still being written, or cut
// at a size): 1 to 3 bytes when the text before it is UTF-8 beyond ASCII, else 0.
size_t cutUtf8Tail(const std::string& bytes) {
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: the lead stands further back
        const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length <= back) return 0;
        const std::string whole = bytes.substr(0, n - back);
        const bool beyondAscii = std::any_of(whole.begin(), whole.end(), [](char b) { return b & 0x80; });
        return beyondAscii && isUtf8(whole) ? back : 0;
    }
    return 0;
}

// The file's bytes as the text to show: CP866 converted in DOS mode, else the display rule of the
// port, without a UTF-8 byte order mark; a zero byte becomes U+2400 (a text control would end the text
// there). A UTF-8 file cut inside its last character shows U+FFFD for it: the rule would otherwise
// show the whole file as Windows-1251 for its last byte.
std::string shownText(const std::string& bytes, bool dos) {
    const size_t cut = dos ? 0 : cutUtf8Tail(bytes);
    // (displayUtf8 also after oemToAnsi, which hands back the bytes unchanged if it cannot convert.)
    std::string text =
        cut ? bytes.substr(0, bytes.size() - cut) + "\xEF\xBF\xBD" : displayUtf8(dos ? oemToAnsi(bytes) : bytes);
    // A byte order mark is no character of the text (Qt drops it too, and the columns must agree).
    dropByteOrderMark(text);
    if (text.find('\0') == std::string::npos) return text;
    std::string result;
    result.reserve(text.size() + 64);
    for (const char c : text) {
        if (c == '\0')
            result += "\xE2\x90\x80";
        else
            result += c;
    }
    return result;
}

// A failed file operation: what was being done, to which file, and why, all in the interface language
// (the name in its own code page).
std::string failure(const char* token, const std::string& name) {
    const std::string reason = GetErrorText(lastError());
    if (reason.empty()) return joinForDisplay({GetLangToken(token), " ", name});
    return joinForDisplay({GetLangToken(token), " ", name, "\r", reason});
}

} // namespace

viewtxt::viewtxt(const Window* owner, const std::string& fileName, bool dosMode)
    : DialogWindow(viewTemplate(), owner, DialogMode::Modal) {
    const FontSpec fixed{kFixedFace, double(kDefaultPoints), false};
    item(RE).setFont(fixed);
    anchor(item(RE), AN_LEFT | AN_TOP | AN_RIGHT | AN_BOTTOM);
    for (const int id : {PBOK, POSITION}) anchor(item(id), AN_RIGHT | AN_BOTTOM);
    for (const int id : {PBOPEN, OEMANSI, PBPRINT, SLIDER, SIZETEXT}) anchor(item(id), AN_LEFT | AN_BOTTOM);
    onEvent(PBOK, [this] { pbOK(); });
    onEvent(PBOPEN, [this] { PBOpen(); });
    onEvent(OEMANSI, [this] { OEM_ANSI(); });
    onEvent(PBPRINT, [this] { PBPrint(); });
    PostInit(fileName, dosMode);
}

viewtxt::~viewtxt() = default;

void viewtxt::PostInit(const std::string& fileName, bool dosMode) {
    m_fileName = fileName;
    m_initialDos = m_dos = dosMode;
    item(OEMANSI).setText(m_dos ? "-> WIN(ANSI)" : "-> DOS(OEM)");
    item(RE).setEnabled(OpenF());
    item(POSITION).setText(GetLangToken("000036", TextList{"1", std::to_string(lineCount()), "1"}));
    item(SLIDER).setSliderRange(kMinPoints, kMaxPoints);
    item(SLIDER).setPosition(kDefaultPoints);
    const TextSize size = clientSize();
    m_minWidth = size.width;
    m_minHeight = size.height;
    setMinimumClientSize(m_minWidth, m_minHeight);
    item(RE).setFocus();
}

bool viewtxt::OpenF(const std::string& fileName) {
    // The name becomes the viewer's once its file is shown: a failed load leaves the name of the file
    // shown, so the code-page switch does not turn to a file that is not there.
    std::string name = fileName.empty() ? m_fileName : fileName;
    if (name.empty()) {
        name = openFileDialog(this, {{GetLangToken("000042"), "*.TXT"}, {GetLangToken("000043"), "*.*"}}, {},
                              GetLangToken("000041"));
        if (name.empty()) return false;
    }
    if (!fileExists(name)) {
        ErrMsg(GetLangToken("000017", name));
        lErr = true;
        return false;
    }
    // Read-only: the viewer never writes, and a read-only file is shown like any other. Opened without
    // waiting: a FIFO is refused (it would hold the program before the window appears); devices are
    // shown as the empty files their size says they are.
    std::unique_ptr<File> file = File::open(name, FO_READONLY, FileKinds::RegularOrDevice);
    if (!file) {
        ErrMsg(failure("000044", name));
        lErr = true;
        return false;
    }
    if (file->size() > kMaxFileSize) {
        ErrMsg(GetLangToken("000047", TextList{name, std::to_string((file->size() + (1 << 20) - 1) >> 20),
                                               std::to_string(kMaxFileSize >> 20)}));
        lErr = true;
        return false;
    }
    // The whole file is read before the one shown is let go: a failed read leaves that one shown.
    std::string bytes(size_t(file->size()), '\0');
    if (file->read(bytes.data(), bytes.size()) < bytes.size()) {
        ErrMsg(failure("000045", name));
        lErr = true;
        return false;
    }
    if (!CloseF()) return false;
    m_file = std::move(file);
    m_fileName = name;

    const std::string text = shownText(bytes, m_dos);
    bytes = std::string();
    item(RE).setText(text);
    m_lineStarts = lineStarts(text);
    showCaptions();
    RichEditSelectionChange();
    return true;
}

bool viewtxt::CloseF() {
    if (!m_file) return true;
    const std::string name = m_file->path();
    const bool closed = m_file->close();
    m_file.reset();
    if (!closed) ErrMsg(failure("000046", name));
    return closed;
}

void viewtxt::showCaptions() {
    item(OEMANSI).setText(m_dos ? "-> WIN(ANSI)" : "-> DOS(OEM)");
    // The language's text and the file's name, each in its own code page.
    setCaption(m_file ? joinForDisplay({GetLangToken("000030"), " ", m_fileName, m_dos ? "  [DOS]" : "  [WIN]"})
                      : GetLangToken("000030"));
}

void viewtxt::loadOrKeep(const std::string& fileName, bool dosMode) {
    const bool shownDos = m_dos;
    const std::string shownName = m_fileName;
    m_dos = dosMode;
    m_fileName = fileName;
    if (!OpenF()) {
        m_dos = shownDos;
        m_fileName = shownName;
    }
    item(OEMANSI).setText(m_dos ? "-> WIN(ANSI)" : "-> DOS(OEM)");
    item(RE).setEnabled(m_file != nullptr); // a file is shown
    item(RE).setFocus();
}

void viewtxt::OEM_ANSI() {
    loadOrKeep(m_fileName, !m_dos);
    showCaptions();
}

void viewtxt::PBOpen() { loadOrKeep({}, m_initialDos); }

void viewtxt::pbOK() { EndDialog(1); }

void viewtxt::PBPrint() {
    if (printTextView(this, item(RE), m_fileName) == PrintResult::Failed) ErrMsg(GetLangToken("000048"));
}

std::pair<int64_t, int64_t> viewtxt::lineAndColumn(int64_t position) const {
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    const auto line = std::max<int64_t>(1, after - m_lineStarts.begin());
    return {line, position - m_lineStarts[size_t(line - 1)] + 1};
}

void viewtxt::RichEditSelectionChange() {
    const auto [line, column] = lineAndColumn(item(RE).caretPosition());
    item(POSITION).setText(
        GetLangToken("000036", TextList{std::to_string(line), std::to_string(lineCount()), std::to_string(column)}));
}

void viewtxt::HorizontalSlide() {
    const int points = int(item(SLIDER).position());
    item(SIZETEXT).setText(GetLangToken("000035", std::to_string(points)));
    item(RE).setFont(FontSpec{kFixedFace, double(points), false});
}

void viewtxt::RestoreSize(Rect& sizing) const {
    if (sizing.w < m_minWidth) sizing.w = m_minWidth;
    if (sizing.h < m_minHeight) sizing.h = m_minHeight;
}

int viewtxt::Dispatch(const WindowEvent& event) {
    if (event.message == WM_SIZING && event.lParam) RestoreSize(*reinterpret_cast<Rect*>(event.lParam));
    return StandardHandling(event);
}

void viewtxt::Destroy() {
    if (isDestroyed()) return;
    CloseF();
    DialogWindow::Destroy();
}

bool OpenView(const Window* owner, const std::string& fileName, bool dosMode) {
    if (!dialogBackend()) return false;
    viewtxt viewer(owner ? owner : GetTopWindowObject(), fileName, dosMode);
    viewer.ShowModal();
    viewer.Destroy();
    return viewer.lErr;
}
