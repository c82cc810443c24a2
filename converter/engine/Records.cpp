/*
 * Parses the epigraph indent field. Also holds the out-of-line forms of the element name lookup
 * and of the stack's push and pop, which keep one count per tracked kind in step with the stack's
 * depth.
 */
#include "engine/Records.h"

int32_t parseEpigraphIndents(std::string_view text) {
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Reading stops at the first non-digit, and the value is clamped as soon as it reaches
        // 999. So "12a" gives 12, "" gives 0 and "1000" gives 999, with no overflow.
        if (value >= 999) return 999;
    }
    return value;
}

TrackedElement trackedElementOf(std::string_view name) {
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

void ElementStack::push(std::string_view name, const std::string& savedAnchor) {
    if (m_size == m_entries.size()) {
        m_entries.emplace_back();
        m_tracked.push_back(TrackedElement::None);
    }
    // A reused entry often held the same element at this depth last time.
    Entry& entry = m_entries[m_size];
    if (entry.name != name) entry.name = name;
    if (!entry.savedAnchor.empty() || !savedAnchor.empty()) entry.savedAnchor = savedAnchor;
    const TrackedElement tracked = trackedElementOf(name);
    // The kind is stored per depth so that pop lowers the right count without matching the name
    // again.
    m_tracked[m_size] = tracked;
    if (tracked != TrackedElement::None) ++m_counts[static_cast<size_t>(tracked)];
    ++m_size;
}

void ElementStack::pop() {
    if (m_size == 0) return;
    --m_size;
    const TrackedElement tracked = m_tracked[m_size];
    if (tracked != TrackedElement::None) --m_counts[static_cast<size_t>(tracked)];
}
