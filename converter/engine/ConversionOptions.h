#pragma once
// The options of one conversion: what the settings page (or the command line) asks of a run.

#include <cstdint>
#include <string_view>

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
