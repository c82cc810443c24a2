#pragma once
// Printing the text of a TextView control. The print dialog comes first (printer, pages, copies); tests
// answer it with answerNextPrintDialog() instead of showing it, and print into a PDF file.

#include <string>

namespace platform {

class Control;
class Window;

enum class PrintResult { Printed, Cancelled, Failed };

struct PrintRequest {
    const Window* owner = nullptr;
    Control* textView = nullptr;
    std::string documentName; // the job's name in the printer queue
    std::string pdfFile;      // set: no dialog, the pages go into this PDF file
};

// Shows the print dialog owned by owner and prints the text view's whole text.
PrintResult printTextView(const Window* owner, Control& textView, const std::string& documentName);

class PrintPresenter {
public:
    virtual ~PrintPresenter() = default;
    virtual PrintResult print(const PrintRequest& request) = 0;
};
// The GUI part installs the real printing; without one nothing is printed (Cancelled).
void setPrintPresenter(PrintPresenter* presenter);

// Test hook: the next print dialog is not shown; the text is printed into pdfFile, or, when it is
// empty, the dialog counts as cancelled.
void answerNextPrintDialog(const std::string& pdfFile);

} // namespace platform
