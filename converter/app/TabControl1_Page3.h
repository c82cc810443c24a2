#pragma once
// The settings page, the second tab of the main dialog: the options of a run and the interface
// language. Keeps the options consistent with each other, greys them out during a run, and reads the
// settings file when it is made; the main dialog has it write the file when the program closes.

#include "common/SettingsFile.h"
#include "platform/Dialog.h"

#include <functional>
#include <optional>

class TabControl1_Page3 final : public platform::DialogWindow {
public:
    enum : int {
        ID_GROUPBOX1 = 100,
        ID_GROUPBOX5,
        ID_RADIOBUTTONGROUP1,
        ID_CBLANG,
        ID_CB5,
        ID_CB2,
        ID_CB7,
        ID_CB8,
        ID_CB4,
        ID_CB3,
        ID_CB1,
        ID_SLE,
        ID_CB6,
        ID_RADIOBUTTON1,
        ID_RADIOBUTTON2,
        ID_RADIOBUTTON3,
        ID_FIXEDTEXT1,
        ID_FIXEDTEXT2
    };

    // The page's window lives inside owner; languageChosen is called after the user picked another
    // interface language (the main dialog shows its texts in it).
    TabControl1_Page3(const platform::Window& owner, std::function<void()> languageChosen);

    std::optional<SettingsRecord> READPARAM();
    // The twelve option controls as they stand, the radio buttons also while greyed out (the
    // language code is left empty): what a run is given and what SAVEPARAM writes.
    SettingsRecord controlsRecord() const;
    bool SAVEPARAM();
    void POSTINIT();
    void DISABLECONTROL();
    void ENABLECONTROL();
    void SETLANGUAGE();

    platform::Control& ODCCB1() const { return *control(ID_CB1); }
    platform::Control& ODCCB2() const { return *control(ID_CB2); }
    platform::Control& ODCCB3() const { return *control(ID_CB3); }
    platform::Control& ODCCB4() const { return *control(ID_CB4); }
    platform::Control& ODCCB5() const { return *control(ID_CB5); }
    platform::Control& ODCCB6() const { return *control(ID_CB6); }
    platform::Control& ODCCB7() const { return *control(ID_CB7); }
    platform::Control& ODCCB8() const { return *control(ID_CB8); }
    platform::Control& ODCSLE() const { return *control(ID_SLE); }
    platform::Control& OCCRADIOBUTTON1() const { return *control(ID_RADIOBUTTON1); }
    platform::Control& OCCRADIOBUTTON2() const { return *control(ID_RADIOBUTTON2); }
    platform::Control& OCCRADIOBUTTON3() const { return *control(ID_RADIOBUTTON3); }

protected:
    void BUTTONCLICK(platform::Control& clicked) override;
    void LISTBOXSELECT(platform::Control& changed) override;

private:
    // The dependency rules: binaries (CB2 -> CB7, CB8), only binaries (CB7 -> CB6), contents (CB6 ->
    // the radio buttons).
    void applyBinaryRule();
    void applyBinaryOnlyRule();
    void applyContentsRule();
    void setRadioButtonsEnabled(bool enabled);

    std::function<void()> m_languageChosen;
};
