#pragma once
// The command-line front end's side of a run: its options, output names, stop requests (Ctrl-C),
// a progress bar on a terminal, and message boxes printed to stderr and answered from the command
// line, a terminal, or their default button.

#include "engine/RunHost.h"
#include "platform/MessageBox.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

// A message for the terminal: CR and CR LF (the line breaks of box texts) become LF; Windows-1251 bytes
// are shown as UTF-8; every other control character (ESC, a lone LF from a file name, C1 controls) is
// shown escaped ("\x1b"), so a name from a book or an archive cannot steer the terminal.
std::string forTerminal(const std::string& text);

// Asks the question of request on the terminal at standard input: y or n, Enter or the end of input
// for the default button.
platform::MessageButton askOnTerminal(const platform::MessageBoxRequest& request);

// Held while a message, a question or the progress line is written to stderr, so that books converting
// at the same time never interleave their lines.
std::mutex& terminalLock();

namespace batch {
class BatchBooks;
}

class CliHost final : public RunHost, public platform::MessagePresenter {
public:
    // questionsOnTerminal: questions without an answer given may be asked on a terminal at standard
    // input (false when standard input carries a book).
    CliHost(ConversionOptions options, bool showProgress, std::optional<bool> answer, bool questionsOnTerminal = true);
    ~CliHost() override;

    // Starts one book: its output folder (with '/') and name, the label of its progress line, and
    // whether its pictures take its name before theirs (as --prefix does).
    void beginBook(const std::string& outputFolder, const std::string& nameFile, const std::string& label,
                   bool prefixPictures = false);
    void endBook();
    bool stopConfirmed() const { return m_stopConfirmed; }
    // Questions without an answer given are asked on the terminal at standard input.
    bool asksOnTerminal() const { return m_askOnTerminal; }

    // Ctrl-C requests a stop, as the stop button does. While that request waits for its answer a second
    // Ctrl-C ends the program; after the answer No the next Ctrl-C asks again.
    static void installInterruptHandler();
    // A Ctrl-C is waiting for its question (read by a batch of parallel books, whose runs do not ask).
    static bool interruptRequested();
    // The question was answered No: the next Ctrl-C asks again.
    static void clearInterrupt();

    // The batch's books, which no picture may replace (null: none but the run's own book).
    void protect(const batch::BatchBooks* books) { m_books = books; }
    const batch::BatchBooks* protectedBooks() const { return m_books; }
    bool isProtected(const std::string& path) override;

    ConversionOptions options() override { return m_options; }
    std::string COUTDIR() override { return m_outputFolder; }
    std::string CNAMEFILE() override { return m_nameFile; }
    bool LGO() override { return m_go; }
    void setLGO(bool value) override;
    bool LSTOP() override;
    void setLSTOP(bool value) override;
    void ENABLECONTROL() override {}
    void setProgressRange(Progress bar, uint32_t maximum) override;
    void setProgressPosition(Progress bar, uint32_t position) override;
    // Only the whole-run bar is shown: the stage position is nothing to a terminal.
    void setProgressPositions(uint32_t position) override { setProgressPosition(Progress::All, position); }
    void setStageCaption(const std::string&) override {}
    void setStartButtonCaption(const std::string&) override {}
    void setBackgroundChecked(bool checked) override { m_options.lBackground = checked; }
    void processPendingEvents() override {}

    platform::MessageButton present(const platform::MessageBoxRequest& request) override;

private:
    void clearProgressLine();
    ConversionOptions m_options;
    bool m_prefixGiven; // --prefix
    const batch::BatchBooks* m_books = nullptr;
    bool m_showProgress;
    std::optional<bool> m_answer;
    bool m_askOnTerminal;
    std::string m_outputFolder;
    std::string m_nameFile;
    std::string m_label;
    bool m_go = false;
    bool m_stopConfirmed = false;
    uint32_t m_maximum = 0;
    int m_shownPercent = -1;
    bool m_progressVisible = false;
    platform::MessagePresenter* m_previousPresenter = nullptr;
};
