#pragma once
// Qt's file dialogs for the file dialog services (platform/FileDialog.h).

#include "platform/FileDialog.h"

namespace platform {

FileDialogPresenter& qtFileDialogs();

} // namespace platform
