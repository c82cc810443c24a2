#pragma once
// A run's host without a window, for the benchmarks: fixed options, the output name "book" in one
// folder, no stop request; the progress position is kept, the rest of the host does nothing.

#include "engine/RunHost.h"

#include <string>

class QuietHost final : public RunHost {
public:
    QuietHost(ConversionOptions options, std::string folder) : m_options(options), m_folder(std::move(folder)) {}

    ConversionOptions options() override { return m_options; }
    std::string COUTDIR() override { return m_folder; }
    std::string CNAMEFILE() override { return "book"; }
    // The last position is kept, so the compiler cannot drop the calls.
    void setProgressPosition(Progress, uint32_t position) override { m_position = position; }
    void setProgressPositions(uint32_t position) override { m_position = position; } // one call, as the programs' hosts
    uint32_t position() const { return m_position; }

private:
    ConversionOptions m_options;
    std::string m_folder;
    volatile uint32_t m_position = 0;
};
