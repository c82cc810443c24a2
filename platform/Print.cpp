/*
 * Builds a PrintRequest and hands it to the installed presenter. A queued test answer fills
 * pdfFile first, and an empty answer cancels without reaching the presenter.
 */
#include "platform/Print.h"

#include <deque>

namespace platform {
namespace {

PrintPresenter* g_presenter = nullptr;
std::deque<std::string> g_answers;

} // namespace

PrintResult printTextView(const Window* owner, Control& textView, const std::string& documentName) {
    PrintRequest request{owner, &textView, documentName, {}};
    if (!g_answers.empty()) {
        request.pdfFile = g_answers.front();
        g_answers.pop_front();
        if (request.pdfFile.empty()) return PrintResult::Cancelled;
    }
    // A queued PDF name still needs a presenter; without one, the call returns Cancelled.
    return g_presenter ? g_presenter->print(request) : PrintResult::Cancelled;
}

void setPrintPresenter(PrintPresenter* presenter) { g_presenter = presenter; }
void answerNextPrintDialog(const std::string& pdfFile) { g_answers.push_back(pdfFile); }

} // namespace platform
