#pragma once
// The translator's state that lasts the whole run: where the pending text goes, the anchor counter,
// where the contents go in, and the book's declared encoding.

#include <cstdint>
#include <string>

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
    std::string charset;   // the encoding of the XML declaration
    bool hasCharset = false;
    bool F2 = false; // a picture file is open and waits for its text
};
