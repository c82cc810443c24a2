#include "platform/qt/QtFileDialogs.h"

#include "platform/DialogBackend.h"
#include "platform/qt/NativeWidget.h"
#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtText.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

namespace platform {
namespace {

// A file dialog opens over its owner when the owner is shown, else centred on the screen that holds
// it, and at a size that shows its columns' texts (Qt's default cuts them).
void placeFileDialog(QFileDialog& dialog, QWidget* owner) {
    const QRect area = screenArea(owner);
    const QFontMetrics metrics(dialog.font());
    const QSize size = QSize(metrics.averageCharWidth() * 110, metrics.height() * 32)
                           .expandedTo(dialog.sizeHint())
                           .boundedTo(area.size() * 9 / 10);
    dialog.resize(size);
    // The places beside the list as wide as their names, the list's size, type and date columns as
    // wide as their texts, and the name column taking the rest.
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")); splitter && splitter->count() == 2)
        splitter->setSizes({metrics.averageCharWidth() * 20, size.width()});
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The position is the frame's: the title bar and borders, not known before the dialog is shown,
    // are taken as usual ones and kept on the screen with it.
    const Rect margins = dialogBackend()->frameMargins();
    const QRect frame(QPoint(), size + QSize(margins.x + margins.w, margins.y + margins.h));
    QRect over = owner && owner->isVisible() ? owner->window()->frameGeometry() : area;
    QPoint at = over.center() - frame.center();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.x() + area.width() - frame.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.y() + area.height() - frame.height())));
    dialog.move(at);
}

class QtFileDialogs final : public FileDialogPresenter {
public:
    std::string present(const FileDialogRequest& request) override {
        QWidget* parent = request.owner ? request.owner->widget() : nullptr;
        QFileDialog dialog(parent, displayText(request.title), displayText(request.startFolder));
        if (request.kind == FileDialogRequest::Kind::Folder) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            placeFileDialog(dialog, parent);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
            return QFile::encodeName(QDir::cleanPath(dialog.selectedFiles().front())).toStdString();
        }
        dialog.setFileMode(QFileDialog::ExistingFile);
        // File names match the patterns regardless of case: "*.FB2" is given to the dialog as
        // "*.[Ff][Bb]2", and the description is shown as it stands.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        QStringList filters;
        for (const FileFilter& filter : request.filters)
            filters << displayText(filter.description) + QStringLiteral(" (") +
                           caseBlindPattern(displayText(filter.pattern)) + QLatin1Char(')');
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
        placeFileDialog(dialog, parent);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    }

private:
    static QString caseBlindPattern(const QString& pattern) {
        QString blind;
        for (const QChar c : pattern) {
            if (c.isLetter() && c.toUpper() != c.toLower())
                blind += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
            else
                blind += c;
        }
        return blind;
    }
};

QtFileDialogs g_fileDialogs;

} // namespace

FileDialogPresenter& qtFileDialogs() { return g_fileDialogs; }

} // namespace platform
