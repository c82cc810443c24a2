#pragma once
// The Qt window of a dialog object (DialogImpl): its widget, captions, icons, controls and pages.

#include "platform/DialogBackend.h"

#include <memory>

namespace platform {

std::unique_ptr<DialogImpl> makeQtDialogImpl(DialogWindow& dialog, const DialogTemplate& dialogTemplate,
                                             const Window* owner, DialogMode mode);

} // namespace platform
