#pragma once
// What the scanner hands the translator: one complete tag with the text before it, or a piece of a
// long text before its tag is known.

#include "engine/ElementStack.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

enum class TagKind : int16_t { ProcessingInstruction = 0, Opening = 10, Closing = 20, Empty = 30 };

// (name, value); values keep their quotes as in the source. Views into the tag's text, valid while the
// tag is handed on.
using Attribute = std::pair<std::string_view, std::string_view>;
using AttributeList = std::vector<Attribute>;

// One complete tag as the scanner hands it to the translator, with the text that stood before it. The
// texts are views into the scanner's buffers: valid during the call that takes the tag.
struct ScannedTag {
    std::string_view tagText; // between "<" and ">", less what its kind removes
    TagKind kind;
    std::string_view name;
    const AttributeList& attributes;
    uint64_t tagStart;   // bytes read + position of "<" in its block
    uint64_t tagEnd;     // bytes read + position of ">" in its block
    uint64_t openOffset; // where the tag's "<" stands in the book
    uint64_t endOffset;  // just after its ">"
    std::string_view pending;
    // The open elements: for an opening tag its element is not on it yet; for a closing tag it is the
    // top entry.
    const ElementStack& stack;
};

// A piece of a long text, handed on before the tag that ends the text is known; that tag then carries
// the rest of the text as its pending text.
struct TextPiece {
    std::string_view text;
    const ElementStack& stack; // as the tag that ends the text will see it
    uint64_t bookLeft;         // bytes of the book from the current block on, for a progress range
};
