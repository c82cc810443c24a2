#pragma once
// One fuzz input made into an EPUB in-process (writeEpub), with the checks that must hold for any book.
//
// Input layout: the conversion target's (FuzzTarget.h), so both take the same seeds; of the header only
// the log bit (byte 0, 0x20) counts. The rest is the book.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Writes the EPUB of the input in a private scratch folder and returns the first broken rule, or an empty
// text when all hold: an EPUB is made, keeps every rule of the read-back check (EpubCheck.h) and the end
// message is the one message shown; or no EPUB is made and exactly one message says why. Nothing but the
// EPUB and its log appears, in the output folder only, and the book is not changed.
std::string runEpubConversion(const uint8_t* data, size_t size);

} // namespace fuzzing
