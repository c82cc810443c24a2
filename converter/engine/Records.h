#pragma once
// The records that the pieces of one conversion hand to each other: the option record, the run-wide
// state, the tag kinds, the attribute list and the element stack.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The settings page's values that govern a run; read once from the host at the start of a run.
struct ConversionOptions {
    bool lOverwrite = false;       // overwrite existing files without asking
    bool lConvertBinaries = false; // create picture files without asking
    bool lOnlyBinaries = false;    // only picture files: no main file, no background
    bool lPrefixFileName = false;  // picture names get the output name and "_" in front
    bool lWideSpacing = false;     // paragraphs as <P> instead of <DIV>
    bool lLog = false;             // list unhandled elements in NAME.log
    bool lBackground = false;      // copy Paper.jpg and give the body a background
    int32_t nEpigraphIndents = 10; // <DIR> tags around an epigraph, 0 .. 999
    bool lContents = false;        // build a table of contents
    int32_t nContentsLayout = 1;   // 1 start of the main file, 2 separate file, 3 frameset
    // One self-contained main file: the pictures and the background in it as data: URIs, no picture
    // files, the contents (layout 1) at its start, its contents links into itself.
    bool lSingleFile = false;
};

// The epigraph indent field's text as a number: its leading decimal digits, 0 when there are none,
// at most 999.
int32_t parseEpigraphIndents(std::string_view text);

enum class TagKind : int16_t { ProcessingInstruction = 0, Opening = 10, Closing = 20, Empty = 30 };

// (name, value); values keep their quotes as in the source. Views into the tag's text, valid while the
// tag is handed on.
using Attribute = std::pair<std::string_view, std::string_view>;
using AttributeList = std::vector<Attribute>;

// Elements whose presence in the stack the translator asks about ("inside X").
enum class TrackedElement : uint8_t { TitleInfo, Body, Poem, Title, Subtitle, Count, None = Count };

// The open elements, outermost first, each with the anchor that was open when it was pushed.
// Keeps a count per tracked element, so "inside X" costs the same at any depth.
class ElementStack {
public:
    struct Entry {
        std::string name;
        std::string savedAnchor;
    };

    void push(std::string_view name, const std::string& savedAnchor);
    void pop();
    // m_entries keeps popped entries for reuse: only the first m_size of them are on the stack.
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    const Entry& top() const { return m_entries[m_size - 1]; }
    bool inside(TrackedElement element) const { return m_counts[static_cast<size_t>(element)] > 0; }
    const Entry* begin() const { return m_entries.data(); }
    const Entry* end() const { return m_entries.data() + m_size; }

private:
    // Entries are reused after a pop so deep books do not reallocate names at every tag.
    std::vector<Entry> m_entries;
    std::vector<TrackedElement> m_tracked;
    size_t m_size = 0;
    uint32_t m_counts[static_cast<size_t>(TrackedElement::Count)] = {};
};

// Equal texts. Element names are short: a loop over their bytes costs less than a call of memcmp.
inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 16) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Inline: the scanner pushes and pops at every tag.
inline TrackedElement trackedElementOf(std::string_view name) {
    switch (name.size()) {
    case 4:
        if (name == "body") return TrackedElement::Body;
        if (name == "poem") return TrackedElement::Poem;
        break;
    case 5:
        if (name == "title") return TrackedElement::Title;
        break;
    case 8:
        if (name == "subtitle") return TrackedElement::Subtitle;
        break;
    case 10:
        if (name == "title-info") return TrackedElement::TitleInfo;
        break;
    default:
        break;
    }
    return TrackedElement::None;
}

inline void ElementStack::push(std::string_view name, const std::string& savedAnchor) {
    if (m_size == m_entries.size()) {
        m_entries.emplace_back();
        m_tracked.push_back(TrackedElement::None);
    }
    // A reused entry often held the same element at this depth last time.
    Entry& entry = m_entries[m_size];
    if (!sameText(entry.name, name)) entry.name = name;
    if (!entry.savedAnchor.empty() || !savedAnchor.empty()) entry.savedAnchor = savedAnchor;
    const TrackedElement tracked = trackedElementOf(name);
    m_tracked[m_size] = tracked;
    if (tracked != TrackedElement::None) ++m_counts[static_cast<size_t>(tracked)];
    ++m_size;
}

inline void ElementStack::pop() {
    if (m_size == 0) return;
    --m_size;
    const TrackedElement tracked = m_tracked[m_size];
    if (tracked != TrackedElement::None) --m_counts[static_cast<size_t>(tracked)];
}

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

// The elements that route the pending text somewhere, from their opening tag to their closing tag. Only
// whether any is open matters, so they are counted, not kept.
class RoutingList {
public:
    void push() { ++m_open; }
    void pop() {
        if (m_open > 0) --m_open;
    }
    bool empty() const { return m_open == 0; }

private:
    uint32_t m_open = 0;
};

// The translator's run-wide state.
struct RunState {
    RoutingList CO;        // routing of the pending text into the main file while not empty
    RoutingList OCO;       // routing of the pending text into the contents while not empty
    int32_t NCOUNT = 1;    // number of the next numbered anchor (CO1, CO2, ...)
    std::string CSTACK;    // the anchor opened by the current opening tag
    uint64_t NINSCONT = 0; // where layout 1 inserts the contents into the main file
    std::string _CHARSET;  // the encoding of the XML declaration
    bool hasCharset = false;
    bool F2 = false; // a picture file is open and waits for its text
};
