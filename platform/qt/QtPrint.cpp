#include "platform/qt/QtPrint.h"

#include "platform/Dialog.h"
#include "platform/Print.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtText.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace platform {
namespace {

class QtPrinting final : public PrintPresenter {
public:
    PrintResult print(const PrintRequest& request) override {
        auto* view = qobject_cast<QPlainTextEdit*>(static_cast<QWidget*>(request.textView->nativeHandle()));
        if (!view) return PrintResult::Failed;
        QPrinter printer(QPrinter::HighResolution);
        // The job is named by the file's name: Qt also makes the print dialog's PDF file of it, in the
        // home or current folder, and a full path made that a folder that is not there.
        printer.setDocName(QFileInfo(displayText(request.documentName)).fileName());
        if (!request.pdfFile.empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QFile::decodeName(request.pdfFile.c_str()));
        } else {
            QPrintDialog dialog(&printer, request.owner ? request.owner->widget() : view->window());
            if (dialog.exec() != QDialog::Accepted) return PrintResult::Cancelled;
        }
        // The text prints in the view's font; a printer that cannot be opened (a PDF file that cannot
        // be written) leaves the printer in its error state.
        finishTextLoading(view);
        view->print(&printer);
        return printer.printerState() == QPrinter::Error ? PrintResult::Failed : PrintResult::Printed;
    }
};

QtPrinting g_printing;

} // namespace

void installQtPrinting(bool install) { setPrintPresenter(install ? &g_printing : nullptr); }

} // namespace platform
