#pragma once
// The EPUB writer called by a program whose windows (or terminal) already host the HTML run: its RunHost
// (the main dialog, the command line's host, a parallel job's) seen as the writer's narrow EpubHost.

#include <string>

class RunHost;

// The output name asks for an EPUB: it ends in ".epub", in any case.
bool isEpubName(const std::string& path);

// Writes the EPUB of the book with the host's options (the log and overwrite apply, the others are
// the HTML's), asking the host's stop question at every block. True when the EPUB was written.
bool convertToEpub(RunHost& host, const std::string& source, const std::string& given, const std::string& result);
