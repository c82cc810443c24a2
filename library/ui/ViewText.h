#pragma once
// The text file viewer: a modal, resizable window that shows a text file read-only in a fixed-width
// font, reloads it as DOS (CP866) or WIN text, follows the caret's line and column, sets the font size
// with a slider, opens another file and prints. Built on the toolkit-free platform/Dialog.h.
//
// The file is opened read-only and stays open while it is shown; a FIFO or a socket is refused with the
// open message (a device shows empty). WIN text is shown by the display rule of this port, decided once
// for the whole file (UTF-8 when it is valid UTF-8, else Windows-1251); DOS text is converted from CP866. Zero bytes
// are shown as the symbol U+2400, so a file is never shown cut short. Files above kMaxFileSize are
// refused with a message: the text control would hold the program up for seconds.

#include "KelmoraExport.h"
#include "platform/Dialog.h"
#include "platform/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Control ids and object names: 100 "RE" the text, 101 "pbOK" close, 102 "PBOpen" open, 103 "OEM_ANSI"
// the code-page switch, 104 "POSITION" the caret's line and column, 105 "SLIDER" the font size,
// 106 "SIZETEXT" its label, 107 "PBPrint" print.
class KELMORA_EXPORT viewtxt : public platform::DialogWindow {
public:
    enum : int {
        RE = 100,
        PBOK = 101,
        PBOPEN = 102,
        OEMANSI = 103,
        POSITION = 104,
        SLIDER = 105,
        SIZETEXT = 106,
        PBPRINT = 107
    };
    // The largest file shown: 64 MiB.
    static constexpr uint64_t kMaxFileSize = uint64_t(64) << 20;

    // Builds the window and loads fileName (an empty name asks with the file dialog) in DOS mode or not.
    viewtxt(const platform::Window* owner, const std::string& fileName, bool dosMode);
    ~viewtxt() override;

    // Loads fileName, or the current file name when it is empty, or, when that is empty too, the file
    // the user chooses. False when nothing was loaded (no choice, a missing, unreadable or too large
    // file: each with its message, the last three setting lErr); what was shown stays then.
    bool OpenF(const std::string& fileName = {});
    // Closes the file shown; false (with a message) when closing failed.
    bool CloseF();

    // The buttons: reload in the other code page; open another file; close; print.
    void OEM_ANSI();
    void PBOpen();
    void pbOK();
    void PBPrint();
    // The caret moved: the position text shows its line and column.
    void RichEditSelectionChange();
    // The slider moved: the font size follows.
    void HorizontalSlide();
    // Keeps a size the user drags to at least the size the window opened with.
    void RestoreSize(platform::Rect& sizing) const;

    // WM_SIZING goes to RestoreSize first; then the standard handling.
    int Dispatch(const platform::WindowEvent& event) override;
    // Closes the file, then the window.
    void Destroy();

    // True once any file operation of this viewer failed (including a refused file); never cleared.
    bool lErr = false;

    const std::string& fileName() const { return m_fileName; }
    bool dosMode() const { return m_dos; }
    // Lines of the text shown (1 for an empty text).
    int64_t lineCount() const { return int64_t(m_lineStarts.size()); }
    // Line and column (from 1) of a caret position of the text control (see Control::caretPosition).
    std::pair<int64_t, int64_t> lineAndColumn(int64_t position) const;

protected:
    void SelectionChange(platform::Control&) override { RichEditSelectionChange(); }
    void HorizontalSlide(platform::Control&) override { HorizontalSlide(); }

private:
    void PostInit(const std::string& fileName, bool dosMode);
    void showCaptions();
    // Loads fileName (empty: the one the user chooses) in DOS mode or not; when nothing is loaded, the
    // file and code page shown before stay. Then the switch's text follows the code page, and the text
    // has the focus, enabled while a file is shown.
    void loadOrKeep(const std::string& fileName, bool dosMode);
    platform::Control& item(int id) const { return *control(id); }

    std::unique_ptr<platform::File> m_file;
    std::string m_fileName;
    bool m_dos = false;
    bool m_initialDos = false;
    // Where each line of the text control starts (prefix sums of the line lengths plus 1), so a caret
    // position finds its line by a binary search and its column at once.
    std::vector<int32_t> m_lineStarts{0};
    int m_minWidth = 0;
    int m_minHeight = 0;
};

// Shows fileName (empty: the user chooses) in a modal viewer owned by owner (null: GetTopWindowObject())
// and returns after the user closed it: true when a file operation failed meanwhile (the viewer's
// lErr). False without windows (a command-line program).
KELMORA_EXPORT bool OpenView(const platform::Window* owner = nullptr, const std::string& fileName = {},
                             bool dosMode = false);
