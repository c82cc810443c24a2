#pragma once
// A run's host without a window, for the benchmarks: fixed options, the output name "book" in one
// folder, progress and captions ignored, no stop request.

#include "engine/RunHost.h"

#include <string>

class QuietHost final : public RunHost {
public:
    QuietHost(ConversionOptions options, std::string folder) : m_options(options), m_folder(std::move(folder)) {}

    ConversionOptions options() override { return m_options; }
    std::string COUTDIR() override { return m_folder; }
    std::string CNAMEFILE() override { return "book"; }
    bool LGO() override { return m_go; }
    void setLGO(bool value) override { m_go = value; }
    bool LSTOP() override { return false; }
    void setLSTOP(bool) override {}
    void ENABLECONTROL() override {}
    void setProgressRange(Progress, uint32_t) override {}
    // The last position is kept, so the compiler cannot drop the calls.
    void setProgressPosition(Progress, uint32_t position) override { m_position = position; }
    void setProgressPositions(uint32_t position) override { m_position = position; } // one call, as the programs' hosts
    void setStageCaption(const std::string&) override {}
    void setStartButtonCaption(const std::string&) override {}
    void setBackgroundChecked(bool) override {}
    void processPendingEvents() override {}
    uint32_t position() const { return m_position; }

private:
    ConversionOptions m_options;
    std::string m_folder;
    bool m_go = true;
    volatile uint32_t m_position = 0;
};
