#pragma once
// The standard open-file and folder dialogs. Patterns match file names regardless of case. Tests
// answer the next dialogs with answerNextFileDialog() instead of showing them, and can read what the
// last dialog was asked.

#include <optional>
#include <string>
#include <vector>

namespace platform {

class Window;

struct FileFilter {
    std::string description; // "FB2 - Files FictionBook (*.FB2)"
    std::string pattern;     // "*.FB2"
};

struct FileDialogRequest {
    enum class Kind { OpenFile, Folder } kind = Kind::OpenFile;
    const Window* owner = nullptr;
    std::string title;
    std::string startFolder;
    std::vector<FileFilter> filters;
};

// The chosen file's full path, or empty when the user cancelled. The first filter is selected; title
// empty gives the toolkit's own caption.
std::string openFileDialog(const Window* owner, const std::vector<FileFilter>& filters,
                           const std::string& startFolder = {}, const std::string& title = {});
// The chosen folder (without a trailing '/' unless it is the root), or empty when cancelled.
std::string folderDialog(const Window* owner, const std::string& title, const std::string& startFolder = {});

class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    virtual std::string present(const FileDialogRequest& request) = 0;
};
// The GUI part installs the real dialogs; without one every dialog is cancelled.
void setFileDialogPresenter(FileDialogPresenter* presenter);

// Test hooks: the next dialog returns answer (empty = cancelled) without being shown.
void answerNextFileDialog(const std::string& answer);
void clearFileDialogAnswers();
const std::optional<FileDialogRequest>& lastFileDialogRequest();

} // namespace platform
