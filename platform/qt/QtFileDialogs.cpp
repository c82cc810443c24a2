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

#include <dirent.h>
#include <optional>
#include <sys/stat.h>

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

// The bytes of the existing file or folder that Qt shows as path. Qt reads a name that is not UTF-8 (a
// Windows-1251 byte, say) with U+FFFD in place of the byte and cannot turn it back: each such part of
// the path is found among its folder's entries, as the one name that Qt shows so. Empty when there is
// none, or more than one.
std::optional<std::string> existingBytes(const QString& path) {
    std::string bytes;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const std::string folder = bytes.empty() ? std::string("/") : bytes + "/";
        std::string name = QFile::encodeName(part).toStdString();
        struct stat st {};
        if (::lstat((folder + name).c_str(), &st) != 0) {
            DIR* entries = ::opendir(folder.c_str());
            if (!entries) return std::nullopt;
            int found = 0;
            while (const dirent* entry = ::readdir(entries)) {
                if (QFile::decodeName(entry->d_name) == part) {
                    name = entry->d_name;
                    ++found;
                }
            }
            ::closedir(entries);
            if (found != 1) return std::nullopt;
        }
        bytes = folder + name;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// Qt's file dialog, which takes a chosen name that is not UTF-8 as the file it is, where Qt's own check
// finds no file of that name and refuses it.
class ByteNameFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The chosen file's or folder's path, as bytes.
    std::string chosen() const {
        if (m_chosen) return *m_chosen;
        if (selectedFiles().isEmpty()) return {};
        const QString path = selectedFiles().front();
        return QFile::encodeName(fileMode() == QFileDialog::Directory ? QDir::cleanPath(path) : path).toStdString();
    }

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && files.front().contains(QChar::ReplacementCharacter)) {
            if (const std::optional<std::string> bytes = existingBytes(QDir::cleanPath(files.front()))) {
                struct stat st {};
                const bool folder = fileMode() == QFileDialog::Directory;
                if (::stat(bytes->c_str(), &st) == 0 && S_ISDIR(st.st_mode) == folder) {
                    m_chosen = bytes;
                    QDialog::accept();
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    std::optional<std::string> m_chosen;
};

class QtFileDialogs final : public FileDialogPresenter {
public:
    std::string present(const FileDialogRequest& request) override {
        QWidget* parent = request.owner ? request.owner->widget() : nullptr;
        ByteNameFileDialog dialog(parent, displayText(request.title), displayText(request.startFolder));
        if (request.kind == FileDialogRequest::Kind::Folder) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            placeFileDialog(dialog, parent);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
            return dialog.chosen();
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
        return dialog.chosen();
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
