#pragma once
// Fuzz inputs for what the desktop program reads at start: the settings file and a language file.
// An input that starts with "\xffINI" is the rest as PAPYRANT.INI, one that starts with "\xffLNG" the
// rest as a language file; other inputs are conversions (FuzzTarget.h).

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// True when the input is one of these (and then broken holds the first broken rule, or is empty).
bool runConfiguration(const uint8_t* data, size_t size, std::string& broken);

} // namespace fuzzing
