#pragma once
// Decoding a picture's Base64 text into its file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/RunHost.h"

class TextFile;

// Decodes text (standard alphabet; every other character, "=" included, is skipped wherever it stands)
// and writes the bytes to file with the force flag, in chunks of 64 KiB. Moves the stage progress bar
// and lets window events run once per group of 8 characters. Stops at the first failed write (the
// file object has shown its message) and returns false; true otherwise.
bool DECODEBASE64(std::string_view text, TextFile& file, RunHost& host);

// The same decoding for a text that arrives in pieces: the groups run on across the pieces, so the
// bytes, the writes and the progress are those of DECODEBASE64 on the pieces joined. The stage bar
// counts the text's characters against the scale the caller gives (the text's length when known).
class Base64Decoder {
public:
    Base64Decoder(TextFile& file, RunHost& host, ProgressScale progress)
        : m_file(file), m_host(host), m_progress(progress) {}

    // Decodes the next piece. False once a write has failed; nothing more is written then.
    bool feed(std::string_view text);
    // Writes what the last group and the chunk still hold. False when a write failed, now or before.
    bool finish();

private:
    TextFile& m_file;
    RunHost& m_host;
    ProgressScale m_progress;
    uint64_t m_position = 0; // characters decoded so far
    uint64_t m_bits = 0;     // the open group: its digits so far and their count
    int m_count = 0;
    bool m_inGroup = false;
    bool m_failed = false;
    std::unique_ptr<char[]> m_bytes; // decoded bytes not yet written: a chunk and one group
    size_t m_size = 0;
};
