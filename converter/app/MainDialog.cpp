#include "app/MainDialog.h"

#include "app/HelpAbout.h"
#include "common/ConverterTexts.h"
#include "lang/Lang.h"
#include "platform/MessageBox.h"
#include "platform/qt/Application.h"
#include "ui/Messages.h"

using namespace platform;

namespace {

const DialogTemplate& mainDialogTemplate() {
    static const DialogTemplate dialog{
        "MainDialog",
        {18, 36, 282, 268},
        "Конвертор FB2 в HTM",
        {"MS Shell Dlg", 8, false},
        DS_CAPTION | DS_MINIMIZE_BOX | DS_CENTER | DS_APPWINDOW,
        // One control per line, as its row of the table.
        // clang-format off
        {
            {MainDialog::ID_CANCELBUTTON, ControlKind::PushButton, "CANCELBUTTON", "Выход", {210, 249, 66, 16}},
            {MainDialog::ID_FIXEDTEXT1, ControlKind::FixedText, "FIXEDTEXT1", "Конвертор файлов формата FB2 в формат HTM с максимально возможным сохранением оформления. " "(картинки, заголовки, ссылки и т.д.)", {5, 2, 227, 26}, CS_CENTER}, // one unit higher than designed: the third bold line needs it
            {MainDialog::ID_HELP, ControlKind::PushButton, "HELP", "О программе", {5, 249, 67, 16}},
            {MainDialog::ID_FI, ControlKind::FixedIcon, "FI", "WinZIcon", {242, 0, 32, 29}, CS_NO_TABSTOP},
            {MainDialog::ID_TABCONTROL1, ControlKind::TabControl, "TABCONTROL1", "", {4, 30, 274, 216}},
        },
        // clang-format on
    };
    return dialog;
}

// After the window has been closed during a run, the run may still reach a question or a message
// before its next stop check: nobody is there to see it, so it takes its default answer unseen.
class UnseenMessages final : public MessagePresenter {
public:
    MessageButton present(const MessageBoxRequest& request) override { return request.defaultButton; }
};
UnseenMessages g_unseenMessages;
MessagePresenter* g_presenterBeforeClosing = nullptr;

MainDialog* g_mainDialog = nullptr;

} // namespace

MainDialog* mainDialogReference() { return g_mainDialog; }
void setMainDialogReference(MainDialog* dialog) { g_mainDialog = dialog; }

MainDialog::MainDialog(const Window* owner) : DialogWindow(mainDialogTemplate(), owner, DialogMode::Modal) {
    control(ID_FIXEDTEXT1)->setFont({"Microsoft Sans Serif", 8, true});
    control(ID_FIXEDTEXT1)->setTextColor(70, 70, 255);
    setCaption("Конвертор FB2 в HTM");
    onEvent(ID_CANCELBUTTON, [this] { CANCELBUTTON(); });
    onEvent(ID_HELP, [this] { HELP(); });

    Control& tabs = *control(ID_TABCONTROL1);
    m_conversionPage = std::make_unique<TabControl1_Page1>(*this, *this);
    appendPage(tabs, *m_conversionPage, "Главная");
    m_settingsPage = std::make_unique<TabControl1_Page3>(*this, [this] { SETLANGUAGE(); });
    appendPage(tabs, *m_settingsPage, "Настройки");
    selectPage(tabs, 0);
    m_allBar = &m_conversionPage->ODCPBALL();
    m_stageBar = &m_conversionPage->ODCPBTOC();
    acceptDroppedFiles();
    POSTINIT();
}

MainDialog::~MainDialog() {
    if (g_mainDialog == this) g_mainDialog = nullptr;
    if (GetMainWindow() == this) SetMainWindow(nullptr);
    if (m_closing) setMessagePresenter(g_presenterBeforeClosing);
    // The pages' windows live inside this one: they go first.
    m_conversionPage.reset();
    m_settingsPage.reset();
}

void MainDialog::POSTINIT() {
    setCaption("Конвертор FB2 в HTM");
    setIcons("WinZIcon", "WinZSmallIcon");
    control(ID_FI)->setImage("WinZIcon");
    DEFAULTLANG();
    SETLANGUAGE();
    SetMainWindow(this);
    // The first thing a user does is pick a book; Enter on the exit button would end the program.
    m_conversionPage->control(TabControl1_Page1::ID_PBIN)->setFocus();
}

void MainDialog::close(int result) {
    m_settingsPage->SAVEPARAM();
    if (m_LGO && !m_closing) {
        m_closing = true;
        g_presenterBeforeClosing = setMessagePresenter(&g_unseenMessages);
    }
    EndDialog(result);
}

void MainDialog::CANCELBUTTON() { close(1); }

void MainDialog::HELP() {
    HelpAbout about(this, "");
    about.ShowModal();
}

int MainDialog::DISPATCH(const WindowEvent& event) {
    if (event.message == WM_CLOSE) {
        close(0);
        return 0;
    }
    // Escape: during a run the stop button's question (a user leaving a file dialog with a second
    // Escape must not lose the run), else the close command.
    if (event.message == WM_COMMAND && event.id() == uint32_t(IDCANCEL) && !control(IDCANCEL)) {
        if (m_LGO)
            m_conversionPage->OKBUTTON();
        else
            close(0);
        return 0;
    }
    return StandardHandling(event);
}

// A run starts: the window's changes (the start button's caption, the bars) are painted when the run
// first lets events through, one interval from now, so a run shorter than that paints its window once,
// at its end. Painting them at once cost a fifth of a short run.
void MainDialog::DISABLECONTROL() {
    m_settingsPage->DISABLECONTROL();
    platform::Application::deferPendingEvents();
}
void MainDialog::ENABLECONTROL() { m_settingsPage->ENABLECONTROL(); }

void MainDialog::SETLANGUAGE() {
    setCaption(GetLangToken("100001"));
    control(ID_FIXEDTEXT1)->setText(GetLangToken("100002"));
    control(ID_CANCELBUTTON)->setText(GetLangToken("100003"));
    control(ID_HELP)->setText(GetLangToken("100004"));
    control(ID_FI)->setAccessibleName(GetLangToken("100007"));
    setPageCaption(*control(ID_TABCONTROL1), 0, GetLangToken("100005"));
    setPageCaption(*control(ID_TABCONTROL1), 1, GetLangToken("100006"));
    m_conversionPage->SETLANGUAGE();
    m_settingsPage->SETLANGUAGE();
    // Qt's own dialogs speak the language in use: the built-in texts are Russian, ENG is English, and
    // for a language Qt has no word of, the desktop's language.
    const Control& languages = *m_settingsPage->control(TabControl1_Page3::ID_CBLANG);
    const std::string code = languages.itemValue(languages.currentIndex());
    useToolkitLanguage(code.empty() || code == "***" ? "ru" : code.starts_with("ENG") ? "en" : "");
}

void MainDialog::DEFAULTLANG() { ::DEFAULTLANG(); }

ConversionOptions MainDialog::options() {
    const SettingsRecord settings = m_settingsPage->controlsRecord();
    ConversionOptions options;
    options.lOverwrite = settings.overwrite;
    options.lConvertBinaries = settings.binaries;
    options.lOnlyBinaries = settings.onlyBinaries;
    options.lPrefixFileName = settings.prefixFileName;
    options.lWideSpacing = settings.wideSpacing;
    options.lLog = settings.log;
    options.lBackground = settings.background;
    options.nEpigraphIndents = parseEpigraphIndents(settings.indent);
    options.lContents = settings.contents;
    options.nContentsLayout = settings.contentsFrames ? 3 : settings.contentsFile ? 2 : 1;
    return options;
}

void MainDialog::setProgressRange(Progress bar, uint32_t maximum) {
    (bar == Progress::All ? m_allBar : m_stageBar)->setRange(maximum);
}

void MainDialog::setProgressPosition(Progress bar, uint32_t position) {
    (bar == Progress::All ? m_allBar : m_stageBar)->setPosition(position);
}

void MainDialog::setProgressPositions(uint32_t position) {
    m_allBar->setPosition(position);
    m_stageBar->setPosition(position);
}

void MainDialog::setStageCaption(const std::string& caption) { m_conversionPage->ODCGBTOC().setText(caption); }
void MainDialog::setStartButtonCaption(const std::string& caption) { m_conversionPage->OCCOKBUTTON().setText(caption); }
void MainDialog::setBackgroundChecked(bool checked) { m_settingsPage->ODCCB1().setChecked(checked); }
void MainDialog::processPendingEvents() { Application::processPendingEvents(); }

void MainDialog::FilesDropped(const std::vector<std::string>& paths) {
    // As if the first book had been chosen with the "..." button.
    if (!paths.empty()) m_conversionPage->chooseSource(paths.front());
}
