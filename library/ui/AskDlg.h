#pragma once
// The choice dialog: an icon, a message of one or more lines and a row of buttons whose labels the
// caller gives as one ";"-separated text; the dialog sizes itself to them and returns the number of
// the button pressed. Built in code on the toolkit-free platform/Dialog.h, like EnterString.

#include "KelmoraExport.h"
#include "platform/Dialog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A multi-line text painted by the control itself (DrawnText): ";" in the text given at creation
// starts a new line; words wrap at the control's width. Without a font the dialog's font is used.
class KELMORA_EXPORT StaticText {
public:
    StaticText(platform::DialogWindow& owner, int id, const std::string& text = {},
               const platform::FontSpec* font = nullptr);
    StaticText(const StaticText&) = delete;
    StaticText& operator=(const StaticText&) = delete;

    // Replaces the text as it stands (";" stays ";") and repaints.
    void SetText(const std::string& text);
    std::string Text() const { return m_text; }
    void Refresh();
    // Destroys the control; the object stays.
    void Destroy();
    platform::Control* control() const { return m_control; }

private:
    platform::DialogWindow& m_owner;
    platform::Control* m_control = nullptr;
    std::string m_text;
};

// A standard icon of the system in a control of its own; the question icon at first.
class KELMORA_EXPORT KMIcon {
public:
    KMIcon(platform::DialogWindow& owner, int id, const platform::Rect& place = {0, 0, 32, 32});
    KMIcon(const KMIcon&) = delete;
    KMIcon& operator=(const KMIcon&) = delete;

    // A system icon id (platform::IDI_QUESTION, platform::IDI_HAND, ...).
    void SetIcon(int iconId);
    int Icon() const { return m_icon; }
    void Destroy();
    platform::Control* control() const { return m_control; }

private:
    platform::DialogWindow& m_owner;
    platform::Control* m_control = nullptr;
    int m_icon = 0;
};

// The dialog of AskDlg. Control ids: 2000 icon ("ICON"), 2001 message ("TEXT"), 2001 + k button k
// ("BUTTON1", "BUTTON2", ...).
class KELMORA_EXPORT CITAskDlg : public platform::DialogWindow {
public:
    static constexpr int kIconId = 2000;
    static constexpr int kTextId = 2001;

    explicit CITAskDlg(const platform::Window* owner = nullptr);
    ~CITAskDlg() override;

    // Builds the icon, the message and the buttons and sizes the dialog to them. message: every "^"
    // is removed, ";" starts a new line. caption: absent leaves the caption empty. buttons:
    // ";"-separated labels ("&" marks the mnemonic letter), "&OK" when absent or without fields.
    // errorIcon: the hand icon instead of the question icon. font: the controls' font (absent: the
    // dialog's). defaultButton: the button that has the focus, 1 when outside 1 to n.
    void AdjustFace(const std::optional<std::string>& message = std::nullopt,
                    const std::optional<std::string>& caption = std::nullopt,
                    const std::optional<std::string>& buttons = std::nullopt, bool errorIcon = false,
                    const platform::FontSpec* font = nullptr, int32_t defaultButton = 1);

    // A click on button k ends the dialog with 1 and makes k the chosen item; then the standard
    // handling (the close box and Escape end it with 0).
    int Dispatch(const platform::WindowEvent& event) override;

    // The number of the button that ended the dialog, 0 before one was pressed.
    int32_t GetItemNo() const;
    int ButtonCount() const { return int(m_buttons.size()); }

    // Destroys the message, the icon and the buttons, then the window.
    void Destroy();

private:
    std::unique_ptr<KMIcon> m_icon;
    std::vector<platform::Control*> m_buttons;
    std::unique_ptr<StaticText> m_text;
    int32_t m_chosen = 0;
};

// The extent in pixels of text (";" starts a new line) as a StaticText draws it in font: the widest
// line and the height of all lines; {0, 0} in a program without windows. The window is not used: the
// platform measures for the screen.
KELMORA_EXPORT platform::TextSize GetTextRect(const platform::Window* window, const std::string& text,
                                              const platform::FontSpec& font);

// Asks the user to choose one of the buttons (see CITAskDlg::AdjustFace) in a modal dialog owned by
// GetTopWindowObject(). Returns the number of the button pressed (from 1), or -1 when the dialog was
// closed otherwise (close box, Escape) or cannot be shown (no windows).
KELMORA_EXPORT int32_t AskDlg(const std::optional<std::string>& message = std::nullopt,
                              const std::optional<std::string>& caption = std::nullopt,
                              const std::optional<std::string>& buttons = std::nullopt, bool errorIcon = false,
                              const platform::FontSpec* font = nullptr, int32_t defaultButton = 1);
