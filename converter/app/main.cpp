// papyrant: the desktop converter. The command line has no effect on what it does.
#include "app/PapyrantApp.h"

int main(int argc, char** argv) {
    PapyrantApp app(argc, argv);
    return app.START();
}
