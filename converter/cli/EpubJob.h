#pragma once
// A book of the batch made into an EPUB: the run's host (the terminal's or a parallel job's) seen as
// the EPUB writer's narrow host.

#include <string>

class RunHost;

// The output name asks for an EPUB: it ends in ".epub", in any case.
bool isEpubName(const std::string& path);

// Writes the EPUB of the book with the host's options (the log and overwrite apply, the others are
// the HTML's), asking the host's stop question at every block. True when the EPUB was written.
bool convertToEpub(RunHost& host, const std::string& source, const std::string& given, const std::string& result);
