// kelmora-demo: a small window with a button for each of Kelmora's dialogs, so a developer can see and
// try them: the string input dialog with check boxes, the choice dialog with the error icon and four
// buttons, and the text file viewer on the file given on the command line (or one chosen).
//
//   kelmora-demo [--language=CODE] [FILE]
//
// --language selects a language file beside the program ("ENG" for ENG.lng).

#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "platform/Dialog.h"
#include "platform/qt/Application.h"
#include "ui/AskDlg.h"
#include "ui/EnterString.h"
#include "ui/ViewText.h"

#include <cstring>
#include <string>

using namespace platform;

namespace {

enum : int { kEnterString = 101, kAskDlg = 102, kOpenView = 103, kDosMode = 104, kResult = 105 };

DialogTemplate demoTemplate() {
    DialogTemplate t;
    t.name = "KelmoraDemo";
    t.rect = {0, 0, 236, 118};
    t.caption = "Kelmora: диалоги библиотеки";
    t.style = DS_CAPTION | DS_MINIMIZE_BOX | DS_CENTER;
    t.controls = {
        {1,
         ControlKind::FixedText,
         "INTRO",
         "Каждая кнопка открывает один из диалогов библиотеки Kelmora.",
         {8, 7, 220, 10},
         CS_SINGLE_LINE},
        {kEnterString,
         ControlKind::PushButton,
         "ENTERSTRING",
         "&EnterString...",
         {8, 22, 76, 15},
         CS_DEFAULT_BUTTON,
         "Ввод строки с тремя флажками"},
        {0,
         ControlKind::FixedText,
         "ENTERSTRING_NOTE",
         "ввод имени файла с флажками",
         {90, 25, 138, 10},
         CS_SINGLE_LINE},
        {kAskDlg,
         ControlKind::PushButton,
         "ASKDLG",
         "&AskDlg...",
         {8, 41, 76, 15},
         0,
         "Диалог выбора: значок ошибки и четыре кнопки"},
        {0, ControlKind::FixedText, "ASKDLG_NOTE", "выбор из четырёх кнопок", {90, 44, 138, 10}, CS_SINGLE_LINE},
        {kOpenView,
         ControlKind::PushButton,
         "OPENVIEW",
         "&OpenView...",
         {8, 60, 76, 15},
         0,
         "Просмотр текстового файла"},
        {kDosMode, ControlKind::CheckBox, "DOSMODE", "&DOS (CP866)", {90, 62, 138, 10}},
        {0, ControlKind::GroupBox, "RULE", "", {8, 81, 220, 2}},
        {kResult, ControlKind::FixedText, "RESULT", "", {8, 87, 220, 10}, CS_SINGLE_LINE},
        {IDCANCEL, ControlKind::PushButton, "CLOSE", "Закрыть", {170, 99, 58, 15}},
    };
    return t;
}

class DemoDialog final : public DialogWindow {
public:
    explicit DemoDialog(std::string file)
        : DialogWindow(demoTemplate(), nullptr, DialogMode::Modal), m_file(std::move(file)) {
        onEvent(kEnterString, [this] { enterString(); });
        onEvent(kAskDlg, [this] { askDlg(); });
        onEvent(kOpenView, [this] { openView(); });
        onEvent(IDCANCEL, [this] { EndDialog(0); });
        if (!m_file.empty()) control("OPENVIEW")->setToolTip(m_file);
    }

private:
    void result(const std::string& text) { control(kResult)->setText(text); }

    void enterString() {
        bool accepted = false;
        uint32_t state = m_checks;
        const std::string name =
            EnterString(this, std::string("Новая книга"), "Имя результирующего файла:", m_name, std::nullopt, &accepted,
                        std::string("Перезаписывать файлы;Извлекать картинки;"
                                    "Имена картинок с префиксом"),
                        &state);
        m_checks = state;
        if (accepted) m_name = name;
        result("EnterString: \"" + name + "\", " + (accepted ? "OK" : "отмена") + ", флажки " + std::to_string(state));
    }

    void askDlg() {
        const int32_t chosen =
            AskDlg("Файл book.htm уже существует.;Заменить его новым?", std::string("Папирант: выбор"),
                   std::string("&Заменить;&Пропустить;Заменить &все;&Отмена"), true, nullptr, 2);
        result("AskDlg: " + std::to_string(chosen) + (chosen == -1 ? " (закрыт без выбора)" : ""));
    }

    void openView() {
        const bool failed = OpenView(this, m_file, control(kDosMode)->isChecked());
        result(std::string("OpenView: ") + (failed ? "была ошибка файла" : "без ошибок"));
    }

    std::string m_file;
    std::string m_name = "War.and.Peace";
    uint32_t m_checks = 5;
};

} // namespace

int main(int argc, char** argv) {
    Application application(argc, argv);
    Orvane();
    // The string input dialog's buttons have their texts from the converter's table.
    AADD_LangDefault({"400005", "Ок"});
    AADD_LangDefault({"400006", "Отменить"});
    std::string language, file;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--language=", 11) == 0)
            language = argv[i] + 11;
        else
            file = argv[i];
    }
    ReadLngFile(language.empty() ? "***" : language);
    // Qt's own dialogs (the viewer's file dialog) speak the chosen language, as in the converter.
    useToolkitLanguage(language.empty() ? "ru" : language.starts_with("ENG") ? "en" : "");
    DemoDialog demo(file);
    demo.ShowModal();
    demo.Destroy();
    return 0;
}
