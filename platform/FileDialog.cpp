/*
 * Both dialogs go through present(), which records the request and then takes the first queued
 * test answer. Only when no answer is queued does it ask the installed presenter. With no
 * presenter it returns an empty string, which means cancelled. The queue, the presenter and the
 * last request are globals shared by all callers.
 */
#include "platform/FileDialog.h"

#include <deque>

namespace platform {
namespace {

FileDialogPresenter* g_presenter = nullptr;
std::deque<std::string> g_answers;
std::optional<FileDialogRequest> g_lastRequest;

std::string present(const FileDialogRequest& request) {
    // The request is recorded before an answer is chosen, so lastFileDialogRequest() also shows
    // requests that a queued answer handled.
    g_lastRequest = request;
    // Queued answers win over a presenter and are used first in, first out: two
    // answerNextFileDialog calls answer the next two dialogs in that order.
    if (!g_answers.empty()) {
        std::string answer = g_answers.front();
        g_answers.pop_front();
        return answer;
    }
    return g_presenter ? g_presenter->present(request) : std::string();
}

} // namespace

std::string openFileDialog(const Window* owner, const std::vector<FileFilter>& filters, const std::string& startFolder,
                           const std::string& title) {
    return present({FileDialogRequest::Kind::OpenFile, owner, title, startFolder, filters});
}

std::string folderDialog(const Window* owner, const std::string& title, const std::string& startFolder) {
    return present({FileDialogRequest::Kind::Folder, owner, title, startFolder, {}});
}

void setFileDialogPresenter(FileDialogPresenter* presenter) { g_presenter = presenter; }
void answerNextFileDialog(const std::string& answer) { g_answers.push_back(answer); }
void clearFileDialogAnswers() {
    g_answers.clear();
    g_lastRequest.reset();
}
const std::optional<FileDialogRequest>& lastFileDialogRequest() { return g_lastRequest; }

} // namespace platform
