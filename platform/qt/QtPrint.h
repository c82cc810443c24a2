#pragma once
// Qt's side of platform/Print.h (Qt Print Support); installed with the dialogs.

namespace platform {

void installQtPrinting(bool install);

} // namespace platform
