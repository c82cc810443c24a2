#pragma once
// papyrant-cli's command line: the options read into a batch request, the rules of the options that
// exclude or need each other, and the interface language. Usage errors are printed to stderr.

#include "cli/BatchRequest.h"

#include <optional>
#include <string>

struct CommandLine : BatchRequest {
    std::string language; // --language
};

// Reads the options into line. An exit status when the program ends here (help, version, a usage
// error: 2); nullopt when it goes on.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line);
// Options that exclude or need each other, and the output folder. 0 when the line is sound, else 2.
int checkCommandLine(const CommandLine& line);
// Selects the interface language: the one given; else the one in the settings file (the desktop
// program's choice); else ENG for a locale that is not Russian when a language file declares it; else
// the built-in Russian texts.
void selectLanguage(const std::string& given);
