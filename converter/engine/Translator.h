#pragma once
// ANALIZ, the element translator: called once per tag in document order, it writes the pending text
// and the HTML that the tag stands for into the main file, builds the contents stream, logs unhandled
// elements and turns binary elements into picture files. It converts and escapes nothing: text and
// attribute values reach the HTML byte for byte.

#include "engine/ConversionOptions.h"
#include "engine/Fragment.h"
#include "engine/OutputBuffer.h"
#include "engine/RunState.h"
#include "engine/ScannedTag.h"
#include "engine/SingleFile.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class Base64Decoder;
class RunHost;
class TextFile;

// What the translator works with besides the options and the state; all of it outlives the run's scan.
struct TranslatorSetup {
    TextFile& log;
    TextFile& main;
    TextFile& contents;
    RunHost& host;
    std::string outputFolder;  // COUTDIR, ending with '/'
    std::string nameFile;      // CNAMEFILE
    std::string mainExtension; // the main file's extension as created (".htm", ".HTM", or none)
    // Files that a picture must never replace: the source book and the run's own files.
    std::vector<std::string> reservedPaths;
    // One self-contained file: no picture files; where pictures (and the background) are addressed and
    // where the pictures' text stands are noted here instead.
    SingleFileParts* singleFile = nullptr;
    // The main file by its name, where the scan writes another file (without a name) that becomes it at
    // the end: prefixed pictures take its name. Null: main is that file.
    TextFile* namedMain = nullptr;
};

class Translator {
public:
    Translator(RunState& state, ConversionOptions& options, WriteGuard& guard, TranslatorSetup setup);
    ~Translator();

    // Translates one tag and the text before it.
    void ANALIZ(const ScannedTag& tag);
    // A piece of a long text before its tag (the scanner's pieces): written out at once wherever the
    // whole text would go, and given to the picture's decoder while a picture waits. The tag that ends
    // the text settles what the whole text calls for (a blank text is unwritten, a picture's text is
    // decoded only before its closing tag) and undoes the rest by cutting the files back.
    void textPiece(const TextPiece& piece);
    // The text whose pieces went on ends without a tag: everything they wrote is undone.
    void textDropped();
    // Writes out what the main file and the contents have gathered; called when the scan has ended,
    // however it ended, before anything else touches those files.
    void finish();

private:
    struct Call; // the working values of one call
    void dispatch(Call& call);
    // The element groups; each returns false when the element is outside the context its rule needs.
    bool headerElement(Call& call);
    bool structureElement(Call& call);
    bool blockElement(Call& call);
    bool inlineElement(Call& call);
    bool binaryElement(Call& call);

    // Routes the element's text: at its opening tag into the main file (and into the contents too),
    // until its closing tag.
    void routeText(const Call& call, bool alsoContents = false);
    void openAnchor(Call& call, std::string name);
    bool openAnchorById(Call& call);
    void openNumberedAnchor(Call& call);
    void openAnchorByIdOrNumbered(Call& call);
    void closeAnchor(Call& call, bool alsoContents = false);
    std::string contentsLink(std::string_view anchorName) const;
    std::string pictureName(const std::string& reference) const;
    bool isReserved(const std::string& path) const;
    void binaryOpening(Call& call);
    void binaryClosing(Call& call);
    // For one self-contained file: an address goes here in m_main, and where a picture's text stands.
    void noteAddress(const std::string& id, const std::string& fileName, bool background);
    void notePicture(Call& call);

    // Where the pieces of the current long text went, and where each file stood before them.
    struct LongText {
        bool started = false;
        bool blank = true; // every piece so far is blank
        bool toMain = false;
        bool forced = false; // written even when blank (an element that keeps blank text)
        bool toContents = false;
        bool toPicture = false;
        uint64_t mainStart = 0;
        uint64_t contentsStart = 0;
        uint64_t pictureStart = 0;
    };
    void writeLastPiece(const LongText& text, const ScannedTag& tag);
    void undoPicture(const LongText& text);

    RunState& m_state;
    ConversionOptions& m_options;
    WriteGuard& m_guard;
    TranslatorSetup m_setup;
    OutputBuffer m_mainOut;
    OutputBuffer m_contentsOut;
    std::unique_ptr<TextFile> m_binaryFile;
    Fragment m_main;     // main fragment, reused between calls
    Fragment m_contents; // contents fragment, reused between calls

    LongText m_text;
    // This call's addresses, their offsets counted in m_main until it is written into the main file.
    std::vector<SingleFileParts::Address> m_addresses;
    std::string m_singlePictureId;            // the picture whose text the scan is in
    std::set<std::string> m_pictureIds;       // of the pictures met, for picture files
    std::unique_ptr<Base64Decoder> m_decoder; // the waiting picture's decoder once its text comes in pieces
};
