// The text file viewer through the Qt backend (offscreen). Most cases build the viewer object and work
// it without its modal loop; OpenView itself is driven as a modal dialog.
#include "ui/ViewText.h"

#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "platform/FileDialog.h"
#include "platform/Print.h"
#include "platform/qt/TextViewEdit.h"

#include "DialogTestSupport.h"
#include "support/GuiTest.h"
#include "support/RecordingPresenter.h"
#include "support/TempDir.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::Rect;
using platform::WindowEvent;
using testsupport::child;
using testsupport::TempDir;
using testsupport::whenDialogOpens;

namespace {

const char* const kPrivetCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2"; // "Привет" in CP866
const char* const kPrivet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in Windows-1251

class ViewText : public ::testing::Test {
protected:
    void SetUp() override {
        Orvane();
        platform::clearFileDialogAnswers();
    }
    void TearDown() override { platform::clearFileDialogAnswers(); }

    static QPlainTextEdit& view(const viewtxt& v) { return child<QPlainTextEdit>(*v.widget(), "RE"); }
    static QString shown(const viewtxt& v) { return view(v).toPlainText(); }
    static QString position(const viewtxt& v) { return child<QLabel>(*v.widget(), "POSITION").text(); }
    static QString caption(const viewtxt& v) { return v.widget()->windowTitle(); }
    static QString codePageButton(const viewtxt& v) { return child<QPushButton>(*v.widget(), "OEM_ANSI").text(); }

    TempDir dir;
    testsupport::RecordingPresenter messages;
};

// Nothing chosen: empty and disabled, no error; OpenView then returns false.
TEST_F(ViewText, CancelledFileDialogLeavesAnEmptyDisabledViewer) {
    platform::answerNextFileDialog("");
    viewtxt viewer(nullptr, "", false);
    const auto& request = platform::lastFileDialogRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->title, "Открыть файл ...");
    ASSERT_EQ(request->filters.size(), 2u);
    EXPECT_EQ(request->filters[0].description, "TXT - Файлы (*.TXT)");
    EXPECT_EQ(request->filters[0].pattern, "*.TXT");
    EXPECT_EQ(request->filters[1].pattern, "*.*");
    EXPECT_EQ(shown(viewer), "");
    EXPECT_FALSE(view(viewer).isEnabled());
    EXPECT_EQ(caption(viewer), "Файл:");
    EXPECT_EQ(position(viewer), "Строка:1/1  Колонка:1");
    EXPECT_EQ(codePageButton(viewer), "-> DOS(OEM)");
    EXPECT_FALSE(viewer.lErr);
    EXPECT_TRUE(messages.boxes.empty());
    viewer.Destroy();

    platform::answerNextFileDialog("");
    whenDialogOpens([](QDialog& dialog) { child<QPushButton>(dialog, "pbOK").click(); });
    EXPECT_FALSE(OpenView(nullptr, ""));
}

// A missing file: its message, an empty disabled viewer, and OpenView returns true.
TEST_F(ViewText, MissingFileIsReported) {
    const std::string missing = dir.path("missing.txt");
    whenDialogOpens([](QDialog& dialog) {
        EXPECT_FALSE(child<QPlainTextEdit>(dialog, "RE").isEnabled());
        EXPECT_EQ(child<QPlainTextEdit>(dialog, "RE").toPlainText(), "");
        dialog.close();
    });
    EXPECT_TRUE(OpenView(nullptr, missing));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "Файл " + missing + " не найден.");
    EXPECT_EQ(messages.boxes[0].icon, platform::MessageIcon::Error);
}

// What a file holds is what is shown: a read-only file, zero bytes (as U+2400, the text goes on), an
// empty file, Windows-1251 and UTF-8 text in WIN mode, CP866 in DOS mode.
TEST_F(ViewText, ShowsEveryKindOfFile) {
    struct Case {
        const char* what;
        std::string bytes;
        bool dos;
        QString text;
        int lines;
    };
    const std::vector<Case> cases = {
        {"empty file", "", false, "", 1},
        {"zero bytes", std::string("ab\0cd\n\0", 7), false, QString::fromUtf8("ab\u2400cd\n\u2400"), 2},
        {"Windows-1251 in WIN mode", std::string(kPrivet1251) + "\r\n", false, "Привет\n", 2},
        {"UTF-8 in WIN mode", "Привет, мир", false, "Привет, мир", 1},
        // Decided for the whole file: capitals before "»" are no UTF-8 letter ("СССл").
        {"Windows-1251 capitals and a guillemet", "\xD1\xD1\xD1\xD0\xBB", false, "СССР»", 1},
        {"CP866 in DOS mode", std::string(kPrivetCp866) + "\r\n\r\nx", true, "Привет\n\nx", 3},
        // A UTF-8 file cut inside its last character is UTF-8 still, not Windows-1251 for that byte.
        {"UTF-8 cut inside its last letter", "Привет\n\xD0", false, "Привет\n\uFFFD", 2},
        {"UTF-8 cut inside a three-byte character", "мир \xE2\x82", false, "мир \uFFFD", 1},
        {"ASCII and one Windows-1251 letter at the end", "abc \xD0", false, "abc Р", 1},
        {"Windows-1251 that is cut-UTF-8-like at the end", std::string(kPrivet1251) + "\xD0", false, "ПриветР", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("file.txt", c.bytes);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        viewtxt viewer(nullptr, path, c.dos);
        EXPECT_EQ(shown(viewer), c.text);
        EXPECT_TRUE(view(viewer).isEnabled());
        EXPECT_EQ(viewer.lineCount(), c.lines);
        EXPECT_EQ(position(viewer), QString("Строка:1/%1  Колонка:1").arg(c.lines));
        EXPECT_EQ(caption(viewer), QString::fromStdString("Файл: " + path + (c.dos ? "  [DOS]" : "  [WIN]")));
        EXPECT_FALSE(viewer.lErr);
        viewer.Destroy();
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(messages.boxes.empty()) << messages.texts()[0];
}

// The file shown stays open, read-only (so read-only files open too, also for a user who is not root).
TEST_F(ViewText, KeepsItsFileOpenReadOnly) {
    const std::string path = dir.write("kept.txt", "kept");
    const auto accessModes = [&path] {
        std::vector<int> modes;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(fd.path(), error) != path) continue;
            std::string info = testsupport::readFile("/proc/self/fdinfo/" + fd.path().filename().string());
            const size_t at = info.find("flags:");
            modes.push_back(int(std::stoul(info.substr(at + 6), nullptr, 8)) & O_ACCMODE);
        }
        return modes;
    };
    viewtxt viewer(nullptr, path, false);
    EXPECT_EQ(accessModes(), std::vector<int>{O_RDONLY});
    viewer.OEM_ANSI(); // the file again: the old descriptor is closed
    EXPECT_EQ(accessModes(), std::vector<int>{O_RDONLY});
    viewer.Destroy();
    EXPECT_TRUE(accessModes().empty());
}

// The switch reads the file again from disk in the other code page; a failed reload keeps the text,
// name and mode that were shown.
TEST_F(ViewText, CodePageSwitchReloadsFromDisk) {
    const std::string path = dir.write("dos.txt", kPrivet1251);
    viewtxt viewer(nullptr, path, false);
    EXPECT_EQ(shown(viewer), "Привет");
    EXPECT_EQ(codePageButton(viewer), "-> DOS(OEM)");

    dir.write("dos.txt", std::string(kPrivetCp866) + "!");
    testsupport::click(&child<QPushButton>(*viewer.widget(), "OEM_ANSI"));
    EXPECT_EQ(shown(viewer), "Привет!");
    EXPECT_TRUE(viewer.dosMode());
    EXPECT_EQ(caption(viewer), QString::fromStdString("Файл: " + path + "  [DOS]"));
    EXPECT_EQ(codePageButton(viewer), "-> WIN(ANSI)");

    viewer.OEM_ANSI();
    EXPECT_FALSE(viewer.dosMode());
    EXPECT_EQ(caption(viewer), QString::fromStdString("Файл: " + path + "  [WIN]"));
    EXPECT_EQ(codePageButton(viewer), "-> DOS(OEM)");
    EXPECT_FALSE(viewer.lErr);

    const QString before = shown(viewer);
    std::filesystem::remove(path);
    viewer.OEM_ANSI();
    EXPECT_TRUE(viewer.lErr);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Файл " + path + " не найден."});
    EXPECT_FALSE(viewer.dosMode());
    EXPECT_EQ(viewer.fileName(), path);
    EXPECT_EQ(caption(viewer), QString::fromStdString("Файл: " + path + "  [WIN]"));
    EXPECT_EQ(shown(viewer), before);
    EXPECT_TRUE(view(viewer).isEnabled());
    viewer.Destroy();
}

// The open button: another file in the mode the viewer was opened with; a cancelled dialog keeps
// what is shown.
TEST_F(ViewText, OpenButtonLoadsAnotherFile) {
    const std::string first = dir.write("first.txt", "first");
    const std::string second = dir.write("second.txt", kPrivetCp866);
    viewtxt viewer(nullptr, first, true);
    viewer.OEM_ANSI(); // now WIN
    platform::answerNextFileDialog(second);
    testsupport::click(&child<QPushButton>(*viewer.widget(), "PBOpen"));
    EXPECT_EQ(shown(viewer), "Привет");
    EXPECT_TRUE(viewer.dosMode());
    EXPECT_EQ(viewer.fileName(), second);

    platform::answerNextFileDialog("");
    viewer.PBOpen();
    EXPECT_EQ(viewer.fileName(), second);
    EXPECT_EQ(shown(viewer), "Привет");
    EXPECT_TRUE(view(viewer).isEnabled());
    EXPECT_FALSE(viewer.lErr);
    viewer.Destroy();
}

// Line and column of every caret position agree with the text control's own lines, whatever ends
// the lines and whatever the characters.
TEST_F(ViewText, PositionTextFollowsTheCaret) {
    // A byte order mark, a line separator (U+2028, no new line), a form feed, a character outside the
    // Basic Multilingual Plane, U+2029 (a new line), a Cyrillic letter, and U+FEFF inside the text (a
    // character there).
    const std::string bytes = "\xEF\xBB\xBF"
                              "first\r\nвторая\xE2\x80\xA8строка\n\nthird\rfour\xF0\x9F\x98\x80th"
                              "\xE2\x80\xA9"
                              "fifth\tx\fЙy\xEF\xBB\xBFz\n";
    const std::string path = dir.write("lines.txt", bytes);
    viewtxt viewer(nullptr, path, false);
    QPlainTextEdit& edit = view(viewer);
    const int blocks = edit.document()->blockCount();
    EXPECT_EQ(viewer.lineCount(), blocks);
    EXPECT_EQ(blocks, 7);
    for (int p = 0; p < edit.document()->characterCount(); ++p) {
        QTextCursor cursor(edit.document());
        cursor.setPosition(p);
        edit.setTextCursor(cursor);
        const QTextCursor at = edit.textCursor();
        const QString expected = QString("Строка:%1/%2  Колонка:%3")
                                     .arg(at.blockNumber() + 1)
                                     .arg(blocks)
                                     .arg(at.position() - at.block().position() + 1);
        ASSERT_EQ(position(viewer), expected) << "position " << p;
    }
    // A selection counts from its start.
    QTextCursor selection(edit.document());
    selection.setPosition(9);
    selection.setPosition(2, QTextCursor::KeepAnchor);
    edit.setTextCursor(selection);
    EXPECT_EQ(position(viewer), "Строка:1/7  Колонка:3");
    viewer.Destroy();
}

// A large text shows its first part at once and gets the rest from the event loop, every character in
// its place: parts end after a line break, or inside a long line not within a surrogate pair; a part
// holds a bounded number of lines (empty lines cost as much as full ones).
TEST_F(ViewText, LargeTextArrivesWhole) {
    std::string lines;
    for (int i = 0; i < 60000; ++i) lines += "строка " + std::to_string(i) + "\r\n";
    const std::string longLine = std::string(512 * 1024 - 1, 'a') + "\xF0\x9F\x98\x80" + std::string(300000, 'b');
    for (const std::string& bytes : {lines, longLine, std::string(200000, '\n')}) {
        const QString expected = QString::fromUtf8(bytes).replace("\r\n", "\n");
        viewtxt viewer(nullptr, dir.write("large.txt", bytes), false);
        auto& edit = dynamic_cast<platform::TextViewEdit&>(view(viewer));
        EXPECT_LT(edit.document()->characterCount(), expected.size() * 2 / 3);
        ASSERT_TRUE(testsupport::runEventsUntil([&] { return !edit.isLoading(); }));
        EXPECT_EQ(edit.text(), expected);
        edit.moveCursor(QTextCursor::End);
        EXPECT_EQ(position(viewer), QString("Строка:%1/%1  Колонка:%2")
                                        .arg(viewer.lineCount())
                                        .arg(expected.size() - expected.lastIndexOf(u'\n')));
        viewer.Destroy();
    }
}

// A line longer than the control lays out at once is shown in pieces: a file of one line of 60 MiB
// held the window for seconds at every part added. The pieces' breaks are no part of the text: not
// counted in lines and columns, not in the text read back, not in what is copied; a piece never ends
// inside a surrogate pair.
TEST_F(ViewText, ALongLineIsShownInPiecesThatStayOneLine) {
    constexpr qsizetype piece = platform::TextViewEdit::kLongLine;
    const std::string line = std::string(piece - 1, 'a') + "\xF0\x9F\x98\x80" + std::string(2 * piece, 'b');
    const qsizetype lineLength = QString::fromUtf8(line).size();
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd.size());
        const std::string bytes = "short" + lineEnd + line + lineEnd + "end";
        viewtxt viewer(nullptr, dir.write("long.txt", bytes), false);
        auto& edit = dynamic_cast<platform::TextViewEdit&>(view(viewer));
        ASSERT_TRUE(testsupport::runEventsUntil([&] { return !edit.isLoading(); }));
        EXPECT_EQ(viewer.lineCount(), 3);
        EXPECT_EQ(edit.document()->blockCount(), 5); // the long line in three pieces
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
            EXPECT_LE(block.length() - 1, piece + 1);
            EXPECT_FALSE(block.text().isEmpty() || block.text().front().isLowSurrogate());
        }
        EXPECT_EQ(viewer.control(viewtxt::RE)->text(), "short\n" + line + "\nend");

        // The caret at the end of the long line, and text positions both ways.
        viewer.control(viewtxt::RE)->setCaretPosition(6 + lineLength);
        EXPECT_EQ(position(viewer), QString("Строка:2/3  Колонка:%1").arg(lineLength + 1));
        EXPECT_EQ(viewer.control(viewtxt::RE)->caretPosition(), 6 + lineLength);
        edit.moveCursor(QTextCursor::End);
        EXPECT_EQ(position(viewer), "Строка:3/3  Колонка:4");

        // A selection over the breaks copies the line as it is.
        QTextCursor selection(edit.document());
        selection.setPosition(edit.documentPosition(3));
        selection.setPosition(edit.documentPosition(6 + lineLength + 2), QTextCursor::KeepAnchor);
        edit.setTextCursor(selection);
        edit.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("rt\n" + line + "\ne"));
        viewer.Destroy();
    }
}

TEST_F(ViewText, SliderSetsTheFontSize) {
    viewtxt viewer(nullptr, dir.write("a.txt", "a"), false);
    auto& slider = child<QSlider>(*viewer.widget(), "SLIDER");
    EXPECT_EQ(slider.minimum(), 6);
    EXPECT_EQ(slider.maximum(), 25);
    EXPECT_EQ(slider.value(), 14);
    EXPECT_EQ(view(viewer).font().pointSizeF(), 14);
    EXPECT_TRUE(view(viewer).font().fixedPitch() || QFontInfo(view(viewer).font()).fixedPitch());
    auto& label = child<QLabel>(*viewer.widget(), "SIZETEXT");
    EXPECT_EQ(label.text(), "Размер шрифта: 14");
    for (const int points : {6, 25, 9}) {
        slider.setValue(points);
        EXPECT_EQ(label.text(), QString("Размер шрифта: %1").arg(points));
        EXPECT_EQ(view(viewer).font().pointSizeF(), points);
        // Screen readers name the slider by the text above it, and the text by the window's caption.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&slider)->text(QAccessible::Name), label.text());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view(viewer))->text(QAccessible::Name), caption(viewer));
    viewer.Destroy();
}

// Printing goes into a PDF file in place of the print dialog; a cancelled dialog prints nothing, a
// printer that cannot be opened is reported.
TEST_F(ViewText, PrintsThroughThePrintDialog) {
    viewtxt viewer(nullptr, dir.write("print.txt", "Строка для печати\nsecond line\n"), false);
    const std::string pdf = dir.path("out.pdf");
    platform::answerNextPrintDialog(pdf);
    testsupport::click(&child<QPushButton>(*viewer.widget(), "PBPrint"));
    const std::string printed = testsupport::readFile(pdf);
    EXPECT_GT(printed.size(), 500u);
    EXPECT_EQ(printed.substr(0, 5), "%PDF-");

    platform::answerNextPrintDialog("");
    viewer.PBPrint();
    platform::answerNextPrintDialog(dir.path("no/such/folder/out.pdf"));
    viewer.PBPrint();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Печать не удалась."});
    EXPECT_FALSE(std::filesystem::exists(dir.path("no")));
    viewer.Destroy();
}

// The print dialog's "print to file" offers a PDF file in a folder that exists: the job is named by
// the file's name, where its full path made Qt offer "<home>//<folder>/<name>.pdf", a folder that is
// not there, and printing to it failed.
TEST_F(ViewText, PrintDialogOffersAFileInAFolderThatExists) {
    viewtxt viewer(nullptr, dir.write("print.txt", "x\n"), false);
    std::string docName;
    QString offered;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        docName = dialog->printer()->docName().toStdString();
        if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) offered = file->text();
        dialog->reject();
    });
    viewer.PBPrint();
    EXPECT_EQ(docName, "print.txt");
    if (!offered.isEmpty()) {
        EXPECT_TRUE(QFileInfo(offered).absoluteDir().exists()) << offered.toStdString();
    }
    EXPECT_TRUE(messages.texts().empty());
    viewer.Destroy();
}

// The window keeps at least the size it opened with; it grows, and its controls follow their edges.
TEST_F(ViewText, KeepsItsMinimumSizeAndAnchorsControls) {
    viewtxt viewer(nullptr, dir.write("a.txt", "a"), false);
    QWidget& window = *viewer.widget();
    viewer.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize opened = window.size();

    Rect sizing{10, 20, opened.width() - 50, opened.height() + 30};
    viewer.Dispatch({platform::WM_SIZING, 0, reinterpret_cast<intptr_t>(&sizing)});
    EXPECT_EQ(sizing.x, 10);
    EXPECT_EQ(sizing.w, opened.width());
    EXPECT_EQ(sizing.h, opened.height() + 30);

    window.resize(opened.width() / 2, opened.height() / 2);
    testsupport::runEventsUntil([&] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(window.size(), opened);

    const auto place = [&](const char* name) { return child<QWidget>(window, name).geometry(); };
    const QRect text = place("RE"), close = place("pbOK"), open = place("PBOpen"), slider = place("SLIDER"),
                where = place("POSITION");
    const int dx = 200, dy = 120;
    window.resize(opened.width() + dx, opened.height() + dy);
    ASSERT_TRUE(testsupport::runEventsUntil([&] { return place("RE").size() != text.size(); }));
    EXPECT_EQ(place("RE"), text.adjusted(0, 0, dx, dy));
    EXPECT_EQ(place("pbOK"), close.translated(dx, dy));
    EXPECT_EQ(place("POSITION"), where.translated(dx, dy));
    EXPECT_EQ(place("PBOpen"), open.translated(0, dy));
    EXPECT_EQ(place("SLIDER"), slider.translated(0, dy));
    viewer.Destroy();
}

// The caption joins the language's text and the file's name each in its own code page: a name in
// Windows-1251 (capitals before "»", which pass for a UTF-8 letter) shows as it is meant.
TEST_F(ViewText, CaptionShowsTheNameInItsOwnCodePage) {
    for (const std::string name : {"СССР».txt", "\xD1\xD1\xD1\xD0\xBB.txt"}) {
        viewtxt viewer(nullptr, dir.write(name, "text"), false);
        EXPECT_EQ(caption(viewer), QString::fromStdString("Файл: " + dir.path("СССР».txt") + "  [WIN]"));
        viewer.Destroy();
    }
}

// A file the viewer cannot show is refused with one message in the interface language that names the
// file and says why: a FIFO (refused before anything waits for a writer), a socket, a folder. The
// refusal of a FIFO read "Открытие файла. Not a regular file". A device shows as the empty file its size
// says it is.
TEST_F(ViewText, RefusalsNameTheFileAndSayWhyInTheInterfaceLanguage) {
    const std::string fifo = dir.path("fifo"), socket = dir.path("socket"), folder = dir.path("folder");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(folder);
    // English as a language file gives it: its texts, and the locale of the system's English texts.
    aLang = {{"Default", "***"}, {"English", "ENG"}};
    aLangSet = {
        nullptr,
        std::make_shared<TokenTable>(TokenTable{
            {"000044", "Opening file"}, {"000050", "Is a folder"}, {"000051", "Not a regular file"}, {"000052", "C"}})};
    struct Case {
        const char* language;
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"***", fifo, "Открытие файла " + fifo + "\rЭто не обычный файл"},
        {"***", folder, "Открытие файла " + folder + "\rЭто папка"},
        {"ENG", fifo, "Opening file " + fifo + "\rNot a regular file"},
        {"ENG", folder, "Opening file " + folder + "\rIs a folder"},
        {"ENG", socket, "Opening file " + socket + "\rNo such device or address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SelectLanguage(c.language);
        messages.boxes.clear();
        ::alarm(10); // an open that waits for a writer ends the test
        viewtxt viewer(nullptr, c.file, false);
        ::alarm(0);
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(viewer.lErr);
        EXPECT_FALSE(view(viewer).isEnabled());
        viewer.Destroy();
    }
    SelectLanguage("");
    aLang.clear();
    aLangSet.clear();
    ::close(listener);

    messages.boxes.clear();
    viewtxt viewer(nullptr, fifo, false);
    EXPECT_TRUE(viewer.OpenF("/dev/null"));
    EXPECT_EQ(shown(viewer), "");
    EXPECT_EQ(messages.texts().size(), 1u);
    viewer.Destroy();
}

// A file of exactly the limit is shown (one byte more is refused: below). Lines of 1 KiB: the text
// control lays out what it shows first and takes the rest in pieces.
TEST_F(ViewText, ShowsAFileOfExactlyTheLimit) {
    std::string line(1023, 'a');
    line += '\n';
    std::string bytes;
    bytes.reserve(viewtxt::kMaxFileSize);
    while (bytes.size() < viewtxt::kMaxFileSize) bytes += line;
    ASSERT_EQ(bytes.size(), viewtxt::kMaxFileSize);
    const std::string limit = dir.write("limit.txt", bytes);
    bytes = std::string();
    viewtxt viewer(nullptr, limit, false);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_FALSE(viewer.lErr);
    EXPECT_TRUE(view(viewer).isEnabled());
    EXPECT_EQ(viewer.fileName(), limit);
    EXPECT_EQ(viewer.lineCount(), int64_t(viewtxt::kMaxFileSize / 1024) + 1);
    viewer.Destroy();
}

// A file above the limit is refused with its message; what was shown stays, with its file.
TEST_F(ViewText, RefusesFilesAboveTheLimit) {
    const std::string small = dir.write("small.txt", "small");
    const std::string big = dir.write("big.txt", "");
    std::filesystem::resize_file(big, viewtxt::kMaxFileSize + 1); // sparse: no disk space used
    viewtxt viewer(nullptr, small, false);
    EXPECT_FALSE(viewer.OpenF(big));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "Файл " + big + " слишком велик для просмотра: 65 МиБ, наибольший размер 64 МиБ.");
    EXPECT_TRUE(viewer.lErr);
    EXPECT_EQ(shown(viewer), "small");
    EXPECT_EQ(caption(viewer), QString::fromStdString("Файл: " + small + "  [WIN]"));

    // Through the open button the name and mode of the file shown come back.
    platform::answerNextFileDialog(big);
    viewer.PBOpen();
    EXPECT_EQ(viewer.fileName(), small);
    viewer.OEM_ANSI(); // reads small.txt again
    EXPECT_EQ(shown(viewer), "small");
    EXPECT_EQ(messages.texts().size(), 2u);
    viewer.Destroy();
}

// A file that gives fewer bytes than its size (a kernel attribute file: 4096 bytes by its size, a line
// when read) is a read error: reported, and the file shown stays, by name and text.
TEST_F(ViewText, AFailedReadKeepsTheFileShown) {
    const std::string shortFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code error;
    if (std::filesystem::file_size(shortFile, error) <= testsupport::readFile(shortFile).size())
        GTEST_SKIP() << "no file shorter than its size here";
    const std::string shown = dir.write("shown.txt", "shown");
    viewtxt viewer(nullptr, shown, false);
    EXPECT_FALSE(viewer.OpenF(shortFile));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].starts_with("Чтение файла " + shortFile + "\r")) << messages.texts()[0];
    EXPECT_TRUE(viewer.lErr);
    EXPECT_EQ(viewer.fileName(), shown);
    EXPECT_EQ(this->shown(viewer), "shown");
    viewer.OEM_ANSI(); // the file shown is still there to be read again
    EXPECT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(viewer.dosMode());
    viewer.Destroy();
}

TEST_F(ViewText, OpenViewShowsTheFileAndReturnsWithoutError) {
    const std::string path = dir.write("show.txt", "line 1\nline 2\n");
    whenDialogOpens([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "viewtxt");
        EXPECT_EQ(child<QPlainTextEdit>(dialog, "RE").toPlainText(), "line 1\nline 2\n");
        EXPECT_EQ(QApplication::focusWidget(), &child<QPlainTextEdit>(dialog, "RE"));
        EXPECT_EQ(child<QPushButton>(dialog, "pbOK").toolTip(), "Закрыть окно");
        EXPECT_EQ(child<QPushButton>(dialog, "PBPrint").toolTip(), "Открывает диалог вывода на печать");
        // Enter in the text is no command to the default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(child<QLabel>(dialog, "POSITION").text(), "Строка:2/3  Колонка:1");
        child<QPushButton>(dialog, "pbOK").click();
    });
    EXPECT_FALSE(OpenView(nullptr, path, false));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ViewText, WithoutWindowsNothingIsShown) {
    platform::installQtDialogs(false);
    EXPECT_FALSE(OpenView(nullptr, dir.write("a.txt", "a")));
    platform::installQtDialogs(true);
}

// Tab goes from the text along the row of controls, left to right, and back to the text.
TEST_F(ViewText, TabFollowsTheRowOfControls) {
    std::string order;
    whenDialogOpens([&order](QDialog& dialog) {
        QWidget* first = QApplication::focusWidget();
        ASSERT_TRUE(first);
        order = first->objectName().toStdString();
        for (int i = 0; i < 8 && order.size() < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order += ' ';
            order += QApplication::focusWidget()->objectName().toStdString();
            if (QApplication::focusWidget() == first) break;
        }
        dialog.done(0);
    });
    OpenView(nullptr, dir.write("a.txt", "abc\n"));
    EXPECT_EQ(order, "RE PBOpen OEM_ANSI PBPrint SLIDER pbOK RE");
}

} // namespace
