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
#include <vector>

// A message for the terminal: CR and CR LF (the line breaks of box texts) become LF; Windows-1251 bytes
// are shown as UTF-8; every other control character (ESC, a lone LF from a file name, C1 controls) is
// shown escaped ("\x1b"), so a name from a book or an archive cannot steer the terminal.
std::string forTerminal(const std::string& text);

// Asks the question of request on the terminal that CliHost found (see CliHost): y or n, Enter or the
// end of input for the default button.
platform::MessageButton askOnTerminal(const platform::MessageBoxRequest& request);

// The start question of --overwrite, which a batch asks once before its books.
std::string overwriteStartQuestion();

// Held while a message, a question or the progress line is written to stderr, so that books converting
// at the same time never interleave their lines.
std::mutex& terminalLock();

namespace batch {
class BatchBooks;
}

class CliHost final : public RunHost, public platform::MessagePresenter {
public:
    // Questions without an answer given are asked on a terminal: read from standard input when it is one
    // and carries no book, else from /dev/tty when standard error (where they are printed) is a terminal.
    // Without one each takes its default answer, but the stop question (Ctrl-C) Yes: a signal the user
    // sent must stop the run.
    CliHost(ConversionOptions options, bool showProgress, std::optional<bool> answer, bool bookOnStandardInput = false);
    ~CliHost() override;

    // Starts one book: its output folder (with '/') and name, the label of its progress line, and
    // whether its pictures take its name before theirs (as --prefix does).
    void beginBook(const std::string& outputFolder, const std::string& nameFile, const std::string& label,
                   bool prefixPictures = false);
    void endBook();
    bool stopConfirmed() const { return m_stopConfirmed; }
    // Questions without an answer given are asked on a terminal.
    bool asksOnTerminal() const;

    // The start question of --overwrite was asked for the whole batch: the runs take Yes without a word.
    void answerStartQuestion() { m_startAnswered = true; }
    // Holds the end message ("Conversion finished.") back until showHeldMessages(): the output to
    // standard output is written only after the run.
    void holdFinishedMessage() { m_holdFinished = true; }
    void showHeldMessages();

    // Ctrl-C requests a stop, as the stop button does. While that request waits for its answer a second
    // Ctrl-C ends the program; after the answer No the next Ctrl-C asks again.
    static void installInterruptHandler();
    // A Ctrl-C is waiting for its question (read by a batch of parallel books, whose runs do not ask).
    static bool interruptRequested();
    // The question was answered No: the next Ctrl-C asks again.
    static void clearInterrupt();
    // What a second Ctrl-C, while the question waits, does instead of ending the program at once (a
    // signal handler that removes what the run must not leave behind, then ends it).
    static void setSecondInterruptHandler(void (*handler)(int));

    // The batch's books, which no picture may replace (null: none but the run's own book).
    void protect(const batch::BatchBooks* books) { m_books = books; }
    const batch::BatchBooks* protectedBooks() const { return m_books; }
    bool isProtected(const std::string& path) override;

    ConversionOptions options() override { return m_options; }
    std::string COUTDIR() override { return m_outputFolder; }
    std::string CNAMEFILE() override { return m_nameFile; }
    // Called by the run only after a stop the user confirmed: stopConfirmed() then.
    void setLGO(bool value) override;
    bool LSTOP() override;
    void setLSTOP(bool value) override;
    void setProgressRange(Progress bar, uint32_t maximum) override;
    void setProgressPosition(Progress bar, uint32_t position) override;
    // Only the whole-run bar is shown: the stage position is nothing to a terminal.
    void setProgressPositions(uint32_t position) override { setProgressPosition(Progress::All, position); }
    void setBackgroundChecked(bool checked) override { m_options.lBackground = checked; }

    platform::MessageButton present(const platform::MessageBoxRequest& request) override;

private:
    void clearProgressLine();
    ConversionOptions m_options;
    bool m_prefixGiven; // --prefix
    const batch::BatchBooks* m_books = nullptr;
    bool m_showProgress;
    std::optional<bool> m_answer;
    bool m_startAnswered = false;
    bool m_holdFinished = false;
    std::vector<platform::MessageBoxRequest> m_held;
    std::string m_outputFolder;
    std::string m_nameFile;
    std::string m_label;
    bool m_stopConfirmed = false;
    uint32_t m_maximum = 0;
    int m_shownPercent = -1;
    bool m_progressVisible = false;
    platform::MessagePresenter* m_previousPresenter = nullptr;
};
