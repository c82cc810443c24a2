// papyrant-cli: converts FB2 books to HTML from the command line with the same engine and messages
// as the desktop program. Its logic is the papyrant_cli library; this is the process around it.

#include "cli/CliBatch.h"
#include "cli/CommandLine.h"
#include "common/ConverterTexts.h"
#include "platform/File.h"
#include "platform/Memory.h"

#include <csignal>

int main(int argc, char** argv) {
    platform::holdClosedStandardStreams();
    CommandLine line;
    if (const std::optional<int> status = parseCommandLine(argc, argv, line)) return *status;
    if (const int status = checkCommandLine(line)) return status;

    // Output that nobody reads any more ("| head -1") is a failed write, not the end of the program: the
    // signal would stop a run in the middle of a file and leave the temporary folder of "-o -" behind.
    std::signal(SIGPIPE, SIG_IGN);
    platform::keepFreedMemoryForReuse(); // a batch runs book after book on each thread
    Orvane();
    selectLanguage(line.language);
    DEFAULTLANG();

    return runBatch(line);
}
