#pragma once
// The converter's main window: a modal dialog with the program's description and icon, a tab control
// with the conversion page and the settings page, an exit button and an about button. It holds the
// state that the conversion page and the run share (LGO, LSTOP, COUTDIR, CNAMEFILE), is the run's host,
// and saves the settings when it closes.
//
// Closing it during a run ends the run at its next stop check without a question; no message box is
// shown after that, and the window goes once the run has closed its files. Escape during a run asks
// the stop button's question; without a run it is the close command. The dialog is the program's
// main window (its own task bar entry).

#include "app/TabControl1_Page1.h"
#include "app/TabControl1_Page3.h"
#include "engine/RunHost.h"
#include "platform/Dialog.h"

#include <memory>

class MainDialog final : public platform::DialogWindow, public ConversionPageHost {
public:
    enum : int { ID_CANCELBUTTON = 100, ID_FIXEDTEXT1, ID_HELP, ID_FI, ID_TABCONTROL1 };

    explicit MainDialog(const platform::Window* owner);
    ~MainDialog() override;

    // The state the conversion page and the run share, kept here so the page holds only its controls.
    bool LGO() override { return m_LGO; }
    void setLGO(bool value) override { m_LGO = value; }
    bool LSTOP() override { return m_LSTOP; }
    void setLSTOP(bool value) override { m_LSTOP = value; }
    std::string COUTDIR() override { return m_COUTDIR; }
    std::string CNAMEFILE() override { return m_CNAMEFILE; }
    void setCOUTDIR(const std::string& folder) override { m_COUTDIR = folder; }
    void setCNAMEFILE(const std::string& name) override { m_CNAMEFILE = name; }

    void POSTINIT();
    void CANCELBUTTON();
    void HELP();
    // Sees every window event first: the close command saves the settings before the dialog ends.
    int DISPATCH(const platform::WindowEvent& event);
    int Dispatch(const platform::WindowEvent& event) override { return DISPATCH(event); }
    void DISABLECONTROL() override;
    void ENABLECONTROL() override;
    void SETLANGUAGE();
    void DEFAULTLANG();

    TabControl1_Page3& OTPTABCONTROL1_PAGE3() const { return *m_settingsPage; }
    TabControl1_Page1& OTPTABCONTROL1_PAGE1() const { return *m_conversionPage; }

    // The rest of the run's host.
    ConversionOptions options() override;
    bool closing() override { return m_closing; }
    void setProgressRange(Progress bar, uint32_t maximum) override;
    void setProgressPosition(Progress bar, uint32_t position) override;
    void setProgressPositions(uint32_t position) override;
    void setStageCaption(const std::string& caption) override;
    void setStartButtonCaption(const std::string& caption) override;
    void setBackgroundChecked(bool checked) override;
    void processPendingEvents() override;

protected:
    void FilesDropped(const std::vector<std::string>& paths) override;

private:
    // Saves the settings and ends the dialog; during a run the run is told to end first.
    void close(int result);

    bool m_LGO = false;
    bool m_LSTOP = false;
    std::string m_COUTDIR;
    std::string m_CNAMEFILE;
    bool m_closing = false;
    std::unique_ptr<TabControl1_Page1> m_conversionPage;
    std::unique_ptr<TabControl1_Page3> m_settingsPage;
    // The progress bars, which a run moves after every tag.
    platform::Control* m_allBar = nullptr;
    platform::Control* m_stageBar = nullptr;
};

// The program-wide main-dialog reference: set once at start-up, after the dialog is made.
MainDialog* mainDialogReference();
void setMainDialogReference(MainDialog* dialog);
