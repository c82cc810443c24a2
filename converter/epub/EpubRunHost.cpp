#include "epub/EpubRunHost.h"

#include "engine/ConversionRun.h"
#include "engine/RunHost.h"
#include "epub/EpubWriter.h"
#include "lang/Lang.h"
#include "ui/Messages.h"

#include <strings.h>

namespace {

class EpubRunHost final : public EpubHost {
public:
    explicit EpubRunHost(RunHost& host) : m_host(host) {}

    void progress(uint64_t done, uint64_t total) override {
        const ProgressScale scale(total);
        if (total != m_total) {
            m_total = total;
            m_host.setProgressRange(RunHost::Progress::All, scale(total));
            m_host.setProgressRange(RunHost::Progress::Stage, scale(total));
        }
        m_host.setProgressPositions(scale(done));
    }

    // The stop rules of the HTML run: a closing window ends the run; a stop request asks first.
    bool stopRequested() override { return m_host.closing() || confirmStopRequest(m_host); }

    void processPendingEvents() override { m_host.processPendingEvents(); }

private:
    RunHost& m_host;
    uint64_t m_total = 0;
};

} // namespace

bool isEpubName(const std::string& path) {
    return path.size() >= 5 && ::strcasecmp(path.c_str() + path.size() - 5, ".epub") == 0;
}

bool convertToEpub(RunHost& host, const std::string& source, const std::string& given, const std::string& result) {
    const ConversionOptions options = host.options();
    // The question of the HTML run's start, which a parallel batch has asked once for every book.
    if (options.lOverwrite && !ASkYN(GetLangToken("400007") + "\r\n" + GetLangToken("400008"))) return false;
    EpubRunHost epubHost(host);
    return writeEpub(epubHost, EpubOptions{options.lOverwrite, options.lLog}, source, given, result);
}
