#pragma once
// The open elements of the book at the scanner's position, kept for the translator's "inside X"
// questions and the anchors to restore when an element closes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
