/*
 * The conversion page: two read-only fields for the source book and the output path, the buttons
 * that fill them, two progress bars and the start/stop button. The output folder and base name
 * live in the host, not in the page, so showOutput and INSTRTODIRNAME rebuild the output field
 * from the host's state plus m_extension. Picking a source fills the folder and the name only
 * while the host has none, so a folder or a name the user chose is kept. OKBUTTON runs the whole
 * conversion inside the call; while it runs, LGO is true and a further press only sets LSTOP for
 * the run to see.
 */
#include "app/TabControl1_Page1.h"

#include "engine/ConversionRun.h"
#include "epub/EpubRunHost.h"
#include "lang/Lang.h"
#include "platform/FileDialog.h"
#include "ui/EnterString.h"

using namespace platform;

namespace {

const DialogTemplate& pageTemplate() {
    using P = TabControl1_Page1;
    static const DialogTemplate page{
        "TabControl1_Page1",
        {4, 3, 270, 197},
        "",
        {"MS Shell Dlg", 8, false},
        DS_CHILD,
        // One control per line, as its row of the table.
        // clang-format off
        {
            {P::ID_SLEIN, ControlKind::Edit, "SLEIN", "", {5, 15, 229, 12}, CS_READONLY | CS_WHITE_BACKGROUND},
            {P::ID_PBIN, ControlKind::PushButton, "PBIN", "...", {234, 15, 13, 12}, 0, "Выбор исходного файла"},
            {P::ID_PBIND, ControlKind::PushButton, "PBIND", "X", {248, 15, 13, 12}, 0, "Очистка поля 'Исходный файл'"},
            {P::ID_SLEOUT, ControlKind::Edit, "SLEOUT", "", {5, 54, 229, 13}, CS_READONLY | CS_WHITE_BACKGROUND},
            {P::ID_PBOUT, ControlKind::PushButton, "PBOUT", "...", {234, 54, 13, 13}, 0, "Выбор пути, где будет создан результирующий файл"},
            {P::ID_PBOUTN, ControlKind::PushButton, "PBOUTN", "N", {248, 54, 13, 13}, 0, "Ввод имени результирующего файла"},
            {P::ID_OKBUTTON, ControlKind::PushButton, "OKBUTTON", "Выполнить конвертирование", {78, 156, 118, 16}, 0, "Запуск/останов процесса конвертирования"},
            {P::ID_PBALL, ControlKind::ProgressBar, "PBALL", "", {5, 128, 255, 12}, 0, "Отражает процесс выполнения конвертирования"},
            {P::ID_GROUPBOX1, ControlKind::GroupBox, "GROUPBOX1", "Исходный файл (.FB2)", {0, 3, 267, 29}},
            {P::ID_GROUPBOX2, ControlKind::GroupBox, "GROUPBOX2", "Результирующий файл (.HTM)", {0, 41, 268, 30}},
            {P::ID_PBTOC, ControlKind::ProgressBar, "PBTOC", "", {5, 91, 255, 13}, 0, "Отражает процесс выполнения текущего этапа"},
            {P::ID_GBALL, ControlKind::GroupBox, "GBALL", "Всего", {0, 113, 268, 35}, 0, "Отражает процесс выполнения конвертирования"},
            {P::ID_GBTOC, ControlKind::GroupBox, "GBTOC", "Создание HTM", {0, 76, 268, 34}, 0, "Отражает процесс выполнения текущего этапа"},
        },
        // clang-format on
    };
    return page;
}

} // namespace

TabControl1_Page1::TabControl1_Page1(const Window& owner, ConversionPageHost& host)
    : DialogWindow(pageTemplate(), &owner, DialogMode::Child), m_host(host) {
    onEvent(ID_PBIN, [this] { PBIN(); });
    onEvent(ID_PBIND, [this] { PBIND(); });
    onEvent(ID_PBOUT, [this] { PBOUT(); });
    onEvent(ID_PBOUTN, [this] { PBOUTN(); });
    onEvent(ID_OKBUTTON, [this] { OKBUTTON(); });
}

// With no name only the folder is shown, e.g. "/books/" alone after the X button; otherwise the
// name gets m_extension.
void TabControl1_Page1::showOutput() {
    const std::string name = m_host.CNAMEFILE();
    control(ID_SLEOUT)->setText(m_host.COUTDIR() + (name.empty() ? std::string() : name + m_extension));
}

void TabControl1_Page1::PBIN() {
    // A cancelled dialog returns an empty path and changes nothing, but the focus still moves to
    // the output field.
    const std::string chosen = openFileDialog(this, {{"FB2 - Files FictionBook (*.FB2)", "*.FB2"}});
    if (!chosen.empty()) chooseSource(chosen);
    control(ID_SLEOUT)->setFocus();
}

void TabControl1_Page1::chooseSource(const std::string& path) {
    control(ID_SLEIN)->setText(path);
    INSTRTODIRNAME();
}

// Splits at the last "/": for "/books/tale.fb2" the folder becomes "/books/" and the name "tale",
// each only if the host's value is empty. The output then shows "/books/tale.HTM", or ".epub" when
// that extension was chosen. A path with no "/" gives an empty folder and the whole path as its
// file name.
void TabControl1_Page1::INSTRTODIRNAME() {
    const std::string source = control(ID_SLEIN)->text();
    const size_t slash = source.rfind('/');
    if (m_host.COUTDIR().empty())
        m_host.setCOUTDIR(slash == std::string::npos ? std::string() : source.substr(0, slash + 1));
    const std::string fileName = slash == std::string::npos ? source : source.substr(slash + 1);
    // A name without a "." is its own base name.
    const size_t dot = fileName.rfind('.');
    const std::string baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    if (m_host.CNAMEFILE().empty()) m_host.setCNAMEFILE(baseName);
    control(ID_SLEOUT)->setText(m_host.COUTDIR() + m_host.CNAMEFILE() + (m_extension == ".epub" ? ".epub" : ".HTM"));
}

// Clearing the source also clears the name but keeps the folder, so the next book is written to
// the same place.
void TabControl1_Page1::PBIND() {
    control(ID_SLEIN)->setText("");
    m_host.setCNAMEFILE("");
    showOutput();
    control(ID_SLEOUT)->setFocus();
}

// The folder dialog opens at the folder of the shown output path. A cancelled dialog changes
// nothing. A trailing "/" is added because the name is appended to the folder directly.
void TabControl1_Page1::PBOUT() {
    const std::string shown = control(ID_SLEOUT)->text();
    const size_t slash = shown.rfind('/');
    const std::string start = slash == std::string::npos ? std::string() : shown.substr(0, slash + 1);
    std::string folder = folderDialog(this, GetLangToken("400001"), start);
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    m_host.setCOUTDIR(folder);
    showOutput();
    control(ID_SLEOUT)->setFocus();
}

void TabControl1_Page1::PBOUTN() {
    const std::string name = m_host.CNAMEFILE();
    const std::string entered = EnterString(this, GetLangToken("400002"), GetLangToken("400003"), name);
    // A name ending in ".epub" asks for an EPUB, and keeps that extension; any other extension is cut.
    if (!entered.empty()) {
        m_extension = isEpubName(entered) ? ".epub" : ".htm";
        // Cuts at the first ".", so "my.book.epub" becomes the name "my" with the extension
        // ".epub".
        m_host.setCNAMEFILE(entered.substr(0, entered.find('.')));
    }
    showOutput();
}

// A press during a run only asks it to stop. The run's own event processing lets this press
// through, and it sees LGO true.
void TabControl1_Page1::OKBUTTON() {
    if (m_host.LGO()) {
        m_host.setLSTOP(true);
        return;
    }
    // LSTOP is cleared before LGO is set, so a new run does not start already stopped by the last
    // one's request.
    m_host.setLSTOP(false);
    m_host.setLGO(true);
    OCCOKBUTTON().setText(GetLangToken("200022"));
    m_host.DISABLECONTROL();
    const std::string source = control(ID_SLEIN)->text();
    const std::string output = control(ID_SLEOUT)->text();
    // An output name ending in ".epub" picks the EPUB conversion; any other name gets the HTM
    // conversion.
    if (isEpubName(output))
        convertToEpub(m_host, source, source, output);
    else
        GOPROCESS(m_host, source, output);
    // These lines run only after the conversion returns, so the controls and the caption stay in
    // their run state until it ends.
    m_host.ENABLECONTROL();
    OCCOKBUTTON().setText(GetLangToken("200021"));
    m_host.setLGO(false);
}

void TabControl1_Page1::SETLANGUAGE() {
    control(ID_GROUPBOX1)->setText(GetLangToken("200005"));
    control(ID_PBIN)->setToolTip(GetLangToken("200006"));
    control(ID_PBIND)->setToolTip(GetLangToken("200007"));
    control(ID_GROUPBOX2)->setText(GetLangToken("200008"));
    control(ID_PBOUT)->setToolTip(GetLangToken("200009"));
    control(ID_PBOUTN)->setToolTip(GetLangToken("200010"));
    // The frames round the progress bars tell what their bars show.
    control(ID_GBTOC)->setText(GetLangToken("200011"));
    control(ID_GBTOC)->setToolTip(GetLangToken("200012"));
    control(ID_PBTOC)->setToolTip(GetLangToken("200012"));
    control(ID_GBALL)->setText(GetLangToken("200016"));
    control(ID_GBALL)->setToolTip(GetLangToken("200017"));
    control(ID_PBALL)->setToolTip(GetLangToken("200017"));
    control(ID_OKBUTTON)->setText(GetLangToken("200021"));
    control(ID_OKBUTTON)->setToolTip(GetLangToken("200023"));
}
