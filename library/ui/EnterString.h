#pragma once
// The string input dialog: a prompt, an edit field with a default text, optionally a column of check
// boxes whose states travel in and out as the bits of a number, and OK and cancel buttons. The dialog
// builds its controls in code and sizes itself to its texts in its own font. Also here: text
// measurement and the top-window registry, which supplies an owner when a caller gives none.
//
// Written against the toolkit-free platform/Dialog.h; the windows appear once the GUI program has
// installed its dialog backend. Without one (a command-line program) EnterString shows nothing and
// ends as if the user had cancelled.

#include "KelmoraExport.h"
#include "platform/Dialog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The dialog of EnterString. Control ids: 1000 prompt, 1001 edit, 1 OK, 2 cancel, 2000 + i check box i
// (i from 1). Object names: "PROMPT", "EDIT", "OK", "CANCEL", "CHECKBOX1", "CHECKBOX2", ...
class KELMORA_EXPORT EnterStrDlg : public platform::DialogWindow {
public:
    // At most this many check boxes: one bit of NCHKST each. Further labels are left out.
    static constexpr int kMaxCheckBoxes = 32;

    // owner: the window that owns the modal dialog (may be null). caption: absent gives the text of
    // token "400004". editTemplate: the edit's input mask (the platform's mask syntax), none when
    // absent. checkLabels: ";"-separated labels of the check boxes, none when absent. checkState: the
    // initial bits (bit i - 1 checks box i). font: the dialog's and its controls' font; absent gives
    // 8-point "MS Sans Serif". selectAll: the default text starts selected, so typing replaces it.
    EnterStrDlg(const platform::Window* owner = nullptr, const std::optional<std::string>& caption = std::nullopt,
                const std::string& prompt = {}, const std::string& defaultValue = {},
                const std::optional<std::string>& editTemplate = std::nullopt,
                const std::optional<std::string>& checkLabels = std::nullopt, uint32_t checkState = 0,
                const platform::FontSpec* font = nullptr, bool selectAll = true);

    // OK (also Enter) ends the dialog with 1, cancel (also Escape and the close box) with 0; a click on
    // check box i sets or clears bit i - 1 of NCHKST. Then the standard handling.
    int Dispatch(const platform::WindowEvent& event) override;

    // The edit field's text (kept after Destroy).
    std::string Value() const;
    // Destroys the check boxes, then the window; Value() and NCHKST stay readable.
    void Destroy();

    // The check-box state: bit i - 1 stands for check box i; follows every click.
    uint32_t NCHKST = 0;

private:
    platform::Control* m_prompt = nullptr;
    platform::Control* m_edit = nullptr;
    platform::Control* m_ok = nullptr;
    platform::Control* m_cancel = nullptr;
    std::vector<platform::Control*> m_checkBoxes;
    std::string m_value; // the edit's text once the window has gone
};

// Asks the user for a line of text in a modal EnterStrDlg. owner: when null or without a window,
// GetTopWindowObject(). accepted: set to whether OK was pressed. checkState: the initial check-box bits
// in, the final ones out (also after cancel). font: used for the dialog, then reset to a
// default-constructed FontSpec (the call uses the font up). Returns the edit's text after OK, otherwise
// defaultValue unchanged.
KELMORA_EXPORT std::string EnterString(const platform::Window* owner = nullptr,
                                       const std::optional<std::string>& caption = std::nullopt,
                                       const std::string& prompt = {}, const std::string& defaultValue = {},
                                       const std::optional<std::string>& editTemplate = std::nullopt,
                                       bool* accepted = nullptr,
                                       const std::optional<std::string>& checkLabels = std::nullopt,
                                       uint32_t* checkState = nullptr, platform::FontSpec* font = nullptr);

// The extent in pixels of the whole text in font, for the screen that window is on; {0, 0} in a
// program without windows.
KELMORA_EXPORT platform::TextSize GetTextDim(const platform::Window* window, const std::string& text,
                                             const platform::FontSpec& font);

// The registered top window, else the program's active dialog, else null. Nothing in the system
// registers one, so this is normally the active dialog.
KELMORA_EXPORT platform::Window* GetTopWindowObject();
// Registers window (null empties the registry). The caller empties it before the window object goes.
KELMORA_EXPORT void SetTopWindowObject(platform::Window* window);
