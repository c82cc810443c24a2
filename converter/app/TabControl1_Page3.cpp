/*
 * Builds the settings page from a static template and keeps its options consistent with each
 * other. BUTTONCLICK runs three dependency rules in a fixed order: CB2 governs CB7 and CB8, CB7
 * governs CB6, and CB6 governs the radio buttons, because each rule reads a box the one before it
 * may have changed. The constructor ends with POSTINIT, which loads the settings file into the
 * controls (or sets defaults when no record is read) and then fills the language list.
 * controlsRecord and SAVEPARAM turn the controls back into a SettingsRecord. DISABLECONTROL greys
 * the page out for a run, and ENABLECONTROL restores it by reapplying the rules.
 */
#include "app/TabControl1_Page3.h"

#include "lang/Lang.h"
#include "lang/LangFiles.h"

#include <utility>

using namespace platform;

namespace {

// The function-local static is built once, on the first call, and every page made afterwards
// shares it.
const DialogTemplate& pageTemplate() {
    using P = TabControl1_Page3;
    // The texts and tool tips here stay on screen until SETLANGUAGE replaces them with
    // GetLangToken lookups; the three frames carry no text at all.
    static const DialogTemplate page{
        "TabControl1_Page3",
        {4, 3, 270, 197},
        "",
        {"MS Shell Dlg", 8, false},
        DS_CHILD,
        // One control per line, as its row of the table.
        // clang-format off
        {
            {P::ID_GROUPBOX1, ControlKind::GroupBox, "GROUPBOX1", "", {2, 16, 266, 5}},
            {P::ID_GROUPBOX5, ControlKind::GroupBox, "GROUPBOX5", "", {4, 37, 260, 41}},
            {P::ID_RADIOBUTTONGROUP1, ControlKind::RadioGroup, "RADIOBUTTONGROUP1", "", {4, 142, 261, 49}},
            {P::ID_CBLANG, ControlKind::ComboBox, "CBLANG", "", {78, 3, 187, 72}},
            {P::ID_CB5, ControlKind::CheckBox, "CB5", "Переписывать существующие файлы", {12, 24, 250, 11}, 0, "Все существующие файлы будут переписаны без вопросов. "}, // CB2 is 3 units wider than designed: its text needs them in this font.
            {P::ID_CB2, ControlKind::CheckBox, "CB2", "Конвертировать бинарные элементы", {12, 36, 144, 11}, 0, "Конвертировать бинарные элементы без вопросов"},
            {P::ID_CB7, ControlKind::CheckBox, "CB7", "Только бинарные элементы", {12, 49, 250, 11}, 0, "Конвертировать только бинарные элементы без основного текста книги"},
            {P::ID_CB8, ControlKind::CheckBox, "CB8", "Добавлять имя файла к имени элемента", {12, 62, 250, 11}, 0, "К имени бинарного элемента добавляется имя файла"},
            {P::ID_CB4, ControlKind::CheckBox, "CB4", "Широкий 'межабзацный' интервал", {12, 84, 250, 11}, 0, "Устанавливается более широкий интервал между абзацами."},
            {P::ID_CB3, ControlKind::CheckBox, "CB3", "Создавать LOG-файл", {12, 97, 250, 11}, 0, "Создается LOG-файл с о списком не обработанных тегов.(Для продвинутых юзеров)"},
            {P::ID_CB1, ControlKind::CheckBox, "CB1", "Установить фоновый рисунок", {12, 110, 250, 11}, 0, "Устанавливает фоновый рисунок для текста. (файл Paper.jpg)"},
            {P::ID_SLE, ControlKind::Edit, "SLE", "", {12, 124, 28, 12}, 0, "Указывается количество тегов <DIR> вставляемых перед эпиграфом"},
            {P::ID_CB6, ControlKind::CheckBox, "CB6", "Формировать оглавление", {12, 140, 104, 11}, 0, "Формировать оглавление"},
            {P::ID_RADIOBUTTON1, ControlKind::RadioButton, "RADIOBUTTON1", "В начале основного файла", {12, 153, 250, 11}, 0, "Оглавление вставляется в начало результирующего файла."},
            {P::ID_RADIOBUTTON2, ControlKind::RadioButton, "RADIOBUTTON2", "Отдельным файлом", {12, 164, 250, 12}, 0, "Оглавление создается в отдельном файле с именем <имяфайла_С.HTM>"},
            {P::ID_RADIOBUTTON3, ControlKind::RadioButton, "RADIOBUTTON3", "В виде фрейма", {12, 176, 250, 11}, 0, " Основной файл <имяфайла_I.HTM>, оглавление в файле с именем <имяфайла_С.HTM>"},
            {P::ID_FIXEDTEXT1, ControlKind::FixedText, "FIXEDTEXT1", "Язык (Language):", {7, 5, 67, 12}},
            {P::ID_FIXEDTEXT2, ControlKind::FixedText, "FIXEDTEXT2", "Количество отступов слева для эпиграфа", {44, 126, 218, 12}},
        },
        // clang-format on
    };
    return page;
}

} // namespace

TabControl1_Page3::TabControl1_Page3(const Window& owner, std::function<void()> languageChosen)
    : DialogWindow(pageTemplate(), &owner, DialogMode::Child), m_languageChosen(std::move(languageChosen)) {
    // The number of indents: digits only, at most three (the settings file keeps three characters).
    ODCSLE().setInputRule("[0-9]{0,3}");
    // POSTINIT runs last, once every control of the template exists and the indent field has its
    // input rule, so it can fill them from the settings file.
    POSTINIT();
}

// Enables or disables the three contents layouts together; which one is checked is left as it is.
void TabControl1_Page3::setRadioButtonsEnabled(bool enabled) {
    for (Control* radio : {&OCCRADIOBUTTON1(), &OCCRADIOBUTTON2(), &OCCRADIOBUTTON3()}) radio->setEnabled(enabled);
}

// With CB2 off, CB7 and CB8 are greyed out and cleared, so a hidden choice is never saved or
// handed to a run. With CB2 on they are enabled and keep their check.
void TabControl1_Page3::applyBinaryRule() {
    const bool binaries = ODCCB2().isChecked();
    for (Control* box : {&ODCCB7(), &ODCCB8()}) {
        box->setEnabled(binaries);
        if (!binaries) box->setChecked(false);
    }
}

// Only binaries means no book text, so CB6 is greyed out and cleared while CB7 is checked.
// Unchecking CB7 enables CB6 again but leaves it unchecked.
void TabControl1_Page3::applyBinaryOnlyRule() {
    if (ODCCB7().isChecked()) {
        ODCCB6().disable();
        ODCCB6().setChecked(false);
    } else {
        ODCCB6().enable();
    }
}

// With CB6 off the radio buttons are greyed out but keep their check, which SAVEPARAM drops. With
// CB6 on they are enabled, and if none is checked the first one is, so a layout is always chosen
// while contents are built.
void TabControl1_Page3::applyContentsRule() {
    if (!ODCCB6().isChecked()) return setRadioButtonsEnabled(false);
    setRadioButtonsEnabled(true);
    if (!OCCRADIOBUTTON1().isChecked() && !OCCRADIOBUTTON2().isChecked() && !OCCRADIOBUTTON3().isChecked())
        OCCRADIOBUTTON1().setChecked(true);
}

// A rule runs only when a box it reads may have changed, and always after the rules that feed it.
// Example: unchecking CB2 while CB7 is checked clears CB7 and CB8, enables CB6 (still unchecked,
// because checking CB7 cleared it), then greys out the radio buttons.
void TabControl1_Page3::BUTTONCLICK(Control& clicked) {
    const int id = clicked.id();
    if (id == ID_CB2) applyBinaryRule();
    if (id == ID_CB7 || id == ID_CB2) applyBinaryOnlyRule();
    if (id == ID_CB6 || id == ID_CB7 || id == ID_CB2) applyContentsRule();
}

// Empty when readSettings gives no record; POSTINIT then falls back to its defaults.
std::optional<SettingsRecord> TabControl1_Page3::READPARAM() { return readSettings(); }

SettingsRecord TabControl1_Page3::controlsRecord() const {
    SettingsRecord record;
    record.overwrite = ODCCB5().isChecked();
    record.binaries = ODCCB2().isChecked();
    record.onlyBinaries = ODCCB7().isChecked();
    record.wideSpacing = ODCCB4().isChecked();
    record.log = ODCCB3().isChecked();
    record.background = ODCCB1().isChecked();
    record.contents = ODCCB6().isChecked();
    record.contentsAtStart = OCCRADIOBUTTON1().isChecked();
    record.contentsFile = OCCRADIOBUTTON2().isChecked();
    record.contentsFrames = OCCRADIOBUTTON3().isChecked();
    // The indent is taken as typed: at most three digits under the input rule, and possibly none.
    record.indent = ODCSLE().text();
    record.prefixFileName = ODCCB8().isChecked();
    return record;
}

bool TabControl1_Page3::SAVEPARAM() {
    SettingsRecord record = controlsRecord();
    // A layout counts only while contents are built: with CB6 off the greyed selection is not saved.
    record.contentsAtStart = record.contents && record.contentsAtStart;
    record.contentsFile = record.contents && record.contentsFile;
    record.contentsFrames = record.contents && record.contentsFrames;
    // The language comes from the one in use, not from a control; the combo box changes it only
    // through SelectLanguage.
    record.languageCode = GetCurentKodLanguage();
    // Returns writeSettings' result, so the caller can tell whether the file was written.
    return writeSettings(record);
}

void TabControl1_Page3::POSTINIT() {
    std::string code;
    if (const std::optional<SettingsRecord> record = READPARAM()) {
        ODCCB1().setChecked(record->background);
        ODCCB2().setChecked(record->binaries);
        ODCCB4().setChecked(record->wideSpacing);
        ODCCB5().setChecked(record->overwrite);
        // The record is applied in the same order the rules use: CB7 and CB8 take their saved
        // checks only when binaries are on, CB6 only when CB7 is off, and a layout only when CB6
        // ends up checked.
        if (ODCCB2().isChecked()) {
            ODCCB7().enable();
            ODCCB7().setChecked(record->onlyBinaries);
            ODCCB8().enable();
            ODCCB8().setChecked(record->prefixFileName);
        } else {
            // Greys out and clears CB7 and CB8, so the CB7 test below sees it unchecked and
            // enables CB6.
            applyBinaryRule();
        }
        if (ODCCB7().isChecked()) {
            ODCCB6().disable();
            ODCCB6().setChecked(false);
        } else {
            ODCCB6().enable();
            ODCCB6().setChecked(record->contents);
        }
        if (ODCCB6().isChecked()) {
            setRadioButtonsEnabled(true);
            if (record->contentsAtStart)
                OCCRADIOBUTTON1().setChecked(true);
            else if (record->contentsFile)
                OCCRADIOBUTTON2().setChecked(true);
            else if (record->contentsFrames)
                OCCRADIOBUTTON3().setChecked(true);
            else
                OCCRADIOBUTTON1().setChecked(true);
        } else {
            setRadioButtonsEnabled(false);
        }
        ODCSLE().setText(record->indentDigits());
        code = record->languageCode;
    } else {
        // Defaults: four boxes are checked, then the three rules run in dependency order to bring
        // CB7, CB8, CB6 and the radio buttons into line with them.
        for (Control* box : {&ODCCB1(), &ODCCB2(), &ODCCB4(), &ODCCB5()}) box->setChecked(true);
        applyBinaryRule();
        applyBinaryOnlyRule();
        applyContentsRule();
        // Ten indents, within the three digits the input rule allows.
        ODCSLE().setText("10");
    }
    const int32_t selected = ReadLngFile(code);
    Control& languages = *control(ID_CBLANG);
    // Cleared first, so that calling POSTINIT again does not add the languages twice.
    languages.clearItems();
    // Each item keeps its language code as its value, and LISTBOXSELECT reads it back.
    for (const LanguageEntry& language : GetListLanguage()) languages.addItem(language.name, language.code);
    // The result of ReadLngFile is taken as a 1-based position in the list: for example, 1 selects
    // the first item, at index 0.
    languages.setCurrentIndex(selected - 1);
}

// Only the language combo box matters here. The first three characters of the chosen item's value
// go to SelectLanguage, then m_languageChosen lets the main dialog show its texts in that
// language.
void TabControl1_Page3::LISTBOXSELECT(Control& changed) {
    if (changed.id() != ID_CBLANG) return;
    SelectLanguage(changed.itemValue(changed.currentIndex()).substr(0, 3));
    m_languageChosen();
}

// Greys out every option, the language list and the indent field for a run, regardless of the
// rules; the frames and fixed texts are not touched.
void TabControl1_Page3::DISABLECONTROL() {
    for (Control* control :
         {&ODCCB1(), &ODCCB2(), &ODCCB3(), &ODCCB4(), &ODCCB5(), &ODCCB6(), &OCCRADIOBUTTON1(), &OCCRADIOBUTTON2(),
          &OCCRADIOBUTTON3(), &ODCCB7(), &ODCCB8(), control(ID_CBLANG), &ODCSLE()})
        control->disable();
}

// Enables the check boxes and radio buttons first, then reapplies the rules in dependency order,
// which grey out again those whose condition is not met. The page ends in the same state
// BUTTONCLICK would give.
void TabControl1_Page3::ENABLECONTROL() {
    for (Control* control : {&ODCCB1(), &ODCCB2(), &ODCCB3(), &ODCCB4(), &ODCCB5(), &ODCCB6(), &OCCRADIOBUTTON1(),
                             &OCCRADIOBUTTON2(), &OCCRADIOBUTTON3(), &ODCCB7(), &ODCCB8()})
        control->enable();
    applyBinaryRule();
    applyBinaryOnlyRule();
    applyContentsRule();
    control(ID_CBLANG)->enable();
    ODCSLE().enable();
}

// Each row gives a control and the GetLangToken keys for its text and tool tip; a null key leaves
// that part as it is. So the combo box and the indent field only get a tool tip, and the fixed
// texts only a text.
void TabControl1_Page3::SETLANGUAGE() {
    struct Row {
        int id;
        const char* text;
        const char* toolTip;
    };
    static const Row rows[] = {
        {ID_FIXEDTEXT1, "300001", nullptr},    {ID_CBLANG, nullptr, "300002"},
        {ID_CB5, "300003", "300004"},          {ID_CB2, "300005", "300006"},
        {ID_CB7, "300007", "300008"},          {ID_CB8, "300025", "300026"},
        {ID_CB4, "300009", "300010"},          {ID_CB3, "300011", "300012"},
        {ID_CB1, "300013", "300014"},          {ID_CB6, "300015", "300016"},
        {ID_RADIOBUTTON1, "300017", "300018"}, {ID_RADIOBUTTON2, "300019", "300020"},
        {ID_RADIOBUTTON3, "300021", "300022"}, {ID_FIXEDTEXT2, "300023", nullptr},
        {ID_SLE, nullptr, "300024"},
    };
    for (const Row& row : rows) {
        if (row.text) control(row.id)->setText(GetLangToken(row.text));
        if (row.toolTip) control(row.id)->setToolTip(GetLangToken(row.toolTip));
    }
    // The frames show no title (a check box stands on their top line): screen readers get a name.
    control(ID_GROUPBOX5)->setAccessibleName(GetLangToken("300027"));
    control(ID_RADIOBUTTONGROUP1)->setAccessibleName(GetLangToken("300028"));
}
