#pragma once
// The run's host: what the conversion run needs of whoever started it (the main dialog, the command
// line, a batch worker, a test). The engine knows no widgets; it reaches its caller only through this
// interface, on the caller's thread, while GOPROCESS runs.
//
// A caller without a window implements the options and the output names, and where it needs them the
// progress, the stop check and the protection of other files; the window's members (captions, the
// background check box, the controls, the event loop) do nothing unless a window overrides them.

#include "engine/ConversionOptions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

class RunHost {
public:
    enum class Progress { Stage, All }; // the stage bar (ODCPBTOC) and the whole-run bar (ODCPBALL)

    virtual ~RunHost() = default;

    // Called once at the start of the run: the settings page's values, COUTDIR (the output folder,
    // ending with '/') and CNAMEFILE (the output name without extension). The run keeps what they
    // returned until it ends.
    virtual ConversionOptions options() = 0;
    virtual std::string COUTDIR() = 0;
    virtual std::string CNAMEFILE() = 0;

    // LSTOP: the user asked to stop (the stop button, Ctrl-C). Read by the run at every stop check,
    // after each block; when the user answers No to the stop question, the run clears it with
    // setLSTOP(false), so the next press asks again.
    virtual bool LSTOP() { return false; }
    virtual void setLSTOP(bool /*value*/) {}
    // Read by the run at every stop check, before LSTOP: the window that started the run is closing. The
    // run then ends without a question, closes its files, shows nothing more and returns false.
    virtual bool closing() { return false; }

    // Called by the run before the scan (range of both bars: the book's length; positions 0), by the
    // scanner after every tag (both positions, in one setProgressPositions call), by the translator before a picture is
    // decoded (the stage bar's range: the length of its Base64 text; for a text longer than a piece, which is decoded
    // as it is read, the bytes of the book from its first piece on) and by the decoder once per group (the stage
    // position), and by the run when the scan is over without a failure, a confirmed stop included (both positions 0).
    // Counts are scaled by ProgressScale below.
    virtual void setProgressRange(Progress /*bar*/, uint32_t /*maximum*/) {}
    virtual void setProgressPosition(Progress /*bar*/, uint32_t /*position*/) {}
    // Both positions at once, as the scanner sets them after every tag (the whole-run bar first): one call
    // for the two where a host can do them together.
    virtual void setProgressPositions(uint32_t position) {
        setProgressPosition(Progress::All, position);
        setProgressPosition(Progress::Stage, position);
    }

    // A file that is none of the run's own but must not be replaced by it either (another book of the
    // same batch): asked before a picture is created, whose name comes from the book. Such a picture gets
    // no file and no question, as one named like the book.
    virtual bool isProtected(const std::string& /*path*/) { return false; }

    // The window's members. Before the call the window (the conversion page) sets LGO, clears LSTOP and
    // turns its start button into a stop button; after a normal end (also a failed one) it enables its
    // controls again, restores the button and clears LGO itself. The run does that only after a stop the
    // user confirmed, at the stop check, before it returns: setLGO(false), the start button's caption
    // ("200021"), then ENABLECONTROL.
    virtual void setLGO(bool /*value*/) {}
    virtual void setStartButtonCaption(const std::string& /*caption*/) {}
    virtual void ENABLECONTROL() {}
    // The caption of the stage group box (ODCGBTOC): set by the translator to the id of the picture it
    // creates, and by the run to the text "200011" when the scan is over without a failure.
    virtual void setStageCaption(const std::string& /*caption*/) {}
    // The background check box (ODCCB1): unchecked by the run before the scan when Paper.jpg cannot be
    // copied.
    virtual void setBackgroundChecked(bool /*checked*/) {}
    // Lets pending window events run (a press of the stop button sets LSTOP then): called by the scanner
    // after every tag and by the decoder once per group of a picture.
    virtual void processPendingEvents() {}
};

// The bars count in 32-bit numbers. Byte counts of 4 GiB and more are shown in larger units: the scale
// made for a length divides every count by the power of two that makes that length fit.
class ProgressScale {
public:
    explicit ProgressScale(uint64_t length) {
        while ((length >> m_shift) > std::numeric_limits<uint32_t>::max()) ++m_shift;
    }
    uint32_t operator()(uint64_t bytes) const {
        return static_cast<uint32_t>(std::min<uint64_t>(bytes >> m_shift, std::numeric_limits<uint32_t>::max()));
    }

private:
    unsigned m_shift = 0;
};
