// papyrant: the desktop converter. The command line has no effect on what it does.
#include "app/PapyrantApp.h"
#include "platform/File.h"
#include "platform/Memory.h"

int main(int argc, char** argv) {
    platform::holdClosedStandardStreams(); // Qt's warnings go to standard error
    platform::keepFreedMemoryForReuse();   // one run after another
    PapyrantApp app(argc, argv);
    return app.START();
}
