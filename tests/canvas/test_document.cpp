// New, Open, Save, Save As and the question at exit, with real files in a
// temporary working directory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <QTemporaryDir>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "model/Texts.h"

namespace fs = std::filesystem;

namespace {

// Runs the file commands of a canvas against real files, with a scripted host that supplies the
// answers to dialogs and questions and records what was shown. A test prepares files and answers,
// runs a command, then checks the drawing in memory, the bytes or figure names on disk and the
// list of questions asked. Second canvases with hosts of their own write and read the map files,
// so the records of the canvas under test stay clean. Answers are used up in the order in which
// the dialogs appear, and a dialog without an answer counts as cancelled.
std::string readBytes(const fs::path& path) {
    // Binary mode keeps line ends as they are, so comparisons are exact to the byte. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes on return, so the bytes are there for the
// next step.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class DocumentTest : public FolderFixture {
protected:
    // The name may contain a folder of its own, as in "old.map/plan"; that folder is not created
    // here.
    std::string at(const std::string& name) const { return (fs::path(folder.path().toStdString()) / name).string(); }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // A drawing file with one line figure whose name tells it apart.
    std::string makeMapFile(const std::string& name, const std::string& figureName) {
        // A separate host takes the Save As answer and the records, so the counts of dialogs and
        // questions in the test's own host are not disturbed.
        ScriptedHost otherHost;
        CChildView other(otherHost);
        Figure* f = CCanvasBuilder(other).drawing().makeFigure();
        f->type = Line;
        // The name is what later tells whose drawing was loaded or saved, so callers give each
        // file a different one.
        f->name = figureName;
        CCanvasBuilder(other).appendVertex(f, 10, 20);
        CCanvasBuilder(other).appendVertex(f, 30, 40);
        CCanvasBuilder(other).drawing().appendFigure(f);
        otherHost.fileAnswers = {q(at(name))};
        other.fileSaveAs();
        // Shows that the save went through. It is an EXPECT because ASSERT can only be used in a
        // function returning void.
        EXPECT_EQ(other.document().modified(), 0);
        // This is right only for a name that already contains ".map"; for any other, Save As would
        // append the extension and the file would lie elsewhere.
        return at(name);
    }

    // The names of the figures a file holds, read by another canvas.
    std::vector<std::string> namesInFile(const std::string& path) {
        // The file passes through the same reader the editor uses. If it cannot be opened the
        // fresh canvas stays empty, so the list is empty for a missing file as well as for a
        // drawing without figures.
        ScriptedHost otherHost;
        CChildView other(otherHost);
        otherHost.fileAnswers = {q(path)};
        other.fileOpen();
        std::vector<std::string> names;
        for (Figure* f = other.document().drawing().firstFigure; f; f = f->next) names.push_back(f->name);
        return names;
    }

    // The names in the working folder, sorted.
    std::vector<std::string> fileNames() const {
        std::vector<std::string> list;
        for (const auto& entry : fs::directory_iterator(folder.path().toStdString()))
            list.push_back(entry.path().filename().string());
        // The directory iterator promises no order, so the list is sorted before it can be
        // compared. Folders are listed too, but not what is inside them.
        std::sort(list.begin(), list.end());
        return list;
    }

    // From the bottom figure to the top one, so a figure added later comes later in the list.
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next) list.push_back(f->name);
        return list;
    }

    // Puts a figure into the drawing without going through a command. Tests that want it to count
    // as unsaved work set the flag themselves.
    Figure* addNamed(const std::string& name) {
        Figure* f = addFigure(Line, {{1, 2}, {3, 4}}, 1);
        f->name = name;
        return f;
    }
};

TEST_F(DocumentTest, SaveWritesTheNamedFile) {
    addNamed("first");
    host.fileAnswers = {q(at("plan.map"))};
    canvas.fileSaveAs();
    addNamed("second");
    CCanvasBuilder(canvas).unsaved();
    canvas.fileSave();
    // The one dialog is that of Save As; the later Save reuses the path it left behind.
    EXPECT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_EQ(canvas.document().modified(), 0);
    EXPECT_EQ(namesInFile(at("plan.map")), (std::vector<std::string>{"first", "second"}));
    // No temporary or backup file may remain beside the saved one.
    EXPECT_EQ(fileNames(), std::vector<std::string>{"plan.map"});
}

struct ExtensionCase {
    const char* chosen;
    const char* saved;
};

// The test framework finds this overload through the type's namespace and uses it to describe the
// case in its output.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << "“" << c.chosen << "” saved as “" << c.saved << "”"; }

class SaveAsExtensionTest : public DocumentTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(SaveAsExtensionTest, MapIsAppendedUnlessItOccursAfterTheFirstCharacter) {
    // Needed by the last case, which saves into this folder.
    fs::create_directory(at("old.map"));
    addNamed("x");
    CCanvasBuilder(canvas).unsaved();
    host.fileAnswers = {q(at(GetParam().chosen))};
    canvas.fileSaveAs();
    // The document must take on the name with its extension, or the next Save would write a
    // different file.
    EXPECT_EQ(canvas.document().filePath(), at(GetParam().saved));
    EXPECT_TRUE(fs::is_regular_file(at(GetParam().saved)));
    EXPECT_EQ(canvas.document().modified(), 0);
}

// The search covers the whole path and respects case. "plan.MAP" has no ".map" and gets one,
// "plan.mapping" contains it and stays, and in "old.map/plan" the folder's name is enough.
INSTANTIATE_TEST_SUITE_P(Names, SaveAsExtensionTest,
                         ::testing::Values(ExtensionCase{"plan", "plan.map"}, ExtensionCase{"plan.MAP", "plan.MAP.map"},
                                           ExtensionCase{"plan.map", "plan.map"},
                                           ExtensionCase{"plan.mapping", "plan.mapping"},
                                           ExtensionCase{"old.map/plan", "old.map/plan"}));

// Cancel writes nothing: the drawing stays unsaved, for its recovery copy to keep.
TEST_F(DocumentTest, CancelledSaveAsWritesNothing) {
    addNamed("x");
    // Save without a file behaves as Save As, so both commands must show the same dialog and be
    // cancelled in the same way. No file answer is prepared, which is the cancel.
    for (auto command : {&CChildView::fileSaveAs, &CChildView::fileSave}) {
        // Cleared so that the dialog found below belongs to this command alone.
        host.fileDialogs.clear();
        CCanvasBuilder(canvas).unsaved();
        (canvas.*command)();
        EXPECT_EQ(host.fileDialogs, std::vector<FileDialogKind>{FileDialogKind::saveMap});
        EXPECT_TRUE(canvas.document().filePath().empty());
        EXPECT_EQ(canvas.document().modified(), 1);
        EXPECT_EQ(settled, 0);
        EXPECT_TRUE(fs::is_empty(folder.path().toStdString()));
    }
}

// A file read with the reader's tolerance is not written back in its normalised
// form unless the drawing was changed.
TEST_F(DocumentTest, OpenLeavesTheFileOfAnUnchangedDrawingAsItWas) {
    const std::string handMade = makeMapFile("hand.map", "x");
    std::string bytes = readBytes(handMade);
    // The last "10" in the file is the x of the first vertex, since the numbers after it are 20,
    // 30 and 40.
    const std::size_t vertex = bytes.rfind("10");
    ASSERT_NE(vertex, std::string::npos);
    // Two characters further on is the end of the "10", which thus becomes "10.75". Writing the
    // drawing back would drop the fraction, so a rewrite cannot go unnoticed.
    bytes.insert(vertex + 2, ".75");  // read as 10, written as 10
    writeBytes(handMade, bytes);
    const std::string other = makeMapFile("other.map", "theirs");

    host.fileAnswers = {q(handMade), q(other)};
    canvas.fileOpen();
    EXPECT_EQ(canvas.document().modified(), 0);
    // Leaving the first drawing is the moment at which it could be written back.
    canvas.fileOpen();
    EXPECT_EQ(names(), std::vector<std::string>{"theirs"});
    EXPECT_EQ(readBytes(handMade), bytes);
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(DocumentTest, CancelledOpenChangesNothing) {
    const std::string file = makeMapFile("plan.map", "saved");
    // Once for a drawing without a file and once for one that has a file on disk.
    for (const std::string& named : {std::string(), file}) {
        SCOPED_TRACE(named);
        CCanvasBuilder(canvas).filePath(named);
        Figure* unsaved = addNamed("unsaved");
        CCanvasBuilder(canvas).currentFigure() = unsaved;
        CCanvasBuilder(canvas).unsaved();
        // The second round starts with the figure of the first still in the drawing, so the names
        // are noted anew.
        const std::vector<std::string> before = names();
        canvas.fileOpen();  // cancelled
        EXPECT_EQ(names(), before);
        EXPECT_EQ(canvas.document().filePath(), named);
        EXPECT_EQ(canvas.currentFigure(), unsaved);
        EXPECT_EQ(canvas.document().modified(), 1);
        EXPECT_TRUE(host.messages.empty());
        // Open shows its file dialog first and asks about unsaved work only once a file is chosen,
        // so a cancel here brings no question.
        EXPECT_TRUE(host.questions.empty());
    }
    EXPECT_EQ(namesInFile(file), std::vector<std::string>{"saved"});
    EXPECT_EQ(fileNames(), std::vector<std::string>{"plan.map"});
}

// One path through Open: the state of the drawing before it, the user's answers, and what must
// hold afterwards.
struct OpenCase {
    const char* name;
    bool named;      // the drawing has a file of its own
    bool blockSave;  // that file cannot be written
    int modified;
    Answer answer;
    // It matters only when the drawing has no file and the question is answered with yes.
    const char* saveAsName;  // the Save As dialog's answer; nullptr cancels it
    bool asked;
    bool opened;
    const char* savedTo;  // the file that holds the unsaved work afterwards, if any
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenQuestionTest : public DocumentTest, public ::testing::WithParamInterface<OpenCase> {};

// Open asks what New and Exit ask, and nothing but the user's answers writes a
// file: a "VemoData.map" lying in the folder is a file like any other.
TEST_P(OpenQuestionTest, UnsavedChangesAreSettledFirstAndNothingElseIsWritten) {
    const OpenCase& c = GetParam();
    const std::string other = makeMapFile("other.map", "theirs");
    const std::string bystander = makeMapFile("VemoData.map", "precious");
    const std::string bystanderBytes = readBytes(bystander);
    // A plain file named "block" makes "block/mine.map" impossible to create, whatever rights the
    // test runs with.
    if (c.blockSave) writeBytes(at("block"), "not a folder");
    const std::string own = c.named ? at(c.blockSave ? "block/mine.map" : "mine.map") : std::string();
    // Only the path is set; nothing exists there yet, so a "mine.map" in the folder later proves a
    // save.
    CCanvasBuilder(canvas).filePath(own);
    addNamed("work");
    CCanvasBuilder(canvas).modified(c.modified);
    // Taken after the preparation and before the command, so that it holds the prepared files; the
    // one save the case allows is added to it.
    std::vector<std::string> expectedFiles = fileNames();
    if (c.savedTo) expectedFiles.push_back(c.savedTo);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    // The order follows the command: first the file to open, then the Save As that a yes may lead
    // to.
    host.fileAnswers = {q(other)};
    if (c.saveAsName) host.fileAnswers.push_back(q(at(c.saveAsName)));
    host.yesNoCancelAnswers = {c.answer};

    canvas.fileOpen();

    // An ASSERT, because the first question is read next.
    ASSERT_EQ(host.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(host.questions[0].text, QString::fromUtf8(texts::kAskSaveModified));
    }
    // The second dialog is Save As. It comes only for a drawing without a file whose changes are
    // to be saved.
    EXPECT_EQ(host.fileDialogs.size(), !c.named && c.answer == Answer::yes && c.asked ? 2u : 1u);
    EXPECT_EQ(fileNames(), expectedFiles);
    EXPECT_EQ(readBytes(bystander), bystanderBytes);
    if (c.savedTo) {
        // The saved file must hold the old work and not the drawing that has just been opened.
        EXPECT_EQ(namesInFile(at(c.savedTo)), std::vector<std::string>{"work"});
    }
    if (c.opened) {
        EXPECT_EQ(names(), std::vector<std::string>{"theirs"});
        EXPECT_EQ(canvas.document().filePath(), other);
        EXPECT_EQ(canvas.document().modified(), 0);
    } else {
        EXPECT_EQ(names(), std::vector<std::string>{"work"});
        // After a cancel or a failed save the drawing keeps its own path and stays modified, so
        // nothing of the attempt remains.
        EXPECT_EQ(canvas.document().filePath(), own);
        EXPECT_EQ(canvas.document().modified(), 1);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Open, OpenQuestionTest,
    ::testing::Values(
        OpenCase{.name = "saved work is not asked about", .named = true, .blockSave = false, .modified = 0,
                 .answer = Answer::yes, .saveAsName = nullptr, .asked = false, .opened = true, .savedTo = nullptr},
        OpenCase{.name = "yes saves into the drawing's file, then opens", .named = true, .blockSave = false,
                 .modified = 1, .answer = Answer::yes, .saveAsName = nullptr, .asked = true, .opened = true,
                 .savedTo = "mine.map"},
        OpenCase{.name = "yes without a file saves as the chosen name, then opens", .named = false,
                 .blockSave = false, .modified = 1, .answer = Answer::yes, .saveAsName = "kept", .asked = true,
                 .opened = true, .savedTo = "kept.map"},
        OpenCase{.name = "yes without a file, Save As cancelled, cancels the Open", .named = false,
                 .blockSave = false, .modified = 1, .answer = Answer::yes, .saveAsName = nullptr, .asked = true,
                 .opened = false, .savedTo = nullptr},
        OpenCase{.name = "a failed save cancels the Open", .named = true, .blockSave = true, .modified = 1,
                 .answer = Answer::yes, .saveAsName = nullptr, .asked = true, .opened = false, .savedTo = nullptr},
        OpenCase{.name = "no opens without saving", .named = true, .blockSave = false, .modified = 1,
                 .answer = Answer::no, .saveAsName = nullptr, .asked = true, .opened = true, .savedTo = nullptr},
        OpenCase{.name = "no without a file opens without saving", .named = false, .blockSave = false,
                 .modified = 1, .answer = Answer::no, .saveAsName = nullptr, .asked = true, .opened = true,
                 .savedTo = nullptr},
        OpenCase{.name = "cancel stays", .named = false, .blockSave = false, .modified = 1,
                 .answer = Answer::cancel, .saveAsName = nullptr, .asked = true, .opened = false,
                 .savedTo = nullptr}));
// clang-format on

// The file of that name is opened and saved in place like any other.
TEST_F(DocumentTest, AVemoDataMapFileIsOpenedAndSavedLikeAnyOther) {
    const std::string file = makeMapFile("VemoData.map", "ondisk");
    host.fileAnswers = {q(file)};
    canvas.fileOpen();
    EXPECT_EQ(names(), std::vector<std::string>{"ondisk"});
    addNamed("more");
    CCanvasBuilder(canvas).unsaved();
    canvas.fileSave();
    // The new figure joins the old one in the same file.
    EXPECT_EQ(namesInFile(file), (std::vector<std::string>{"ondisk", "more"}));
    // Only the Open dialog was shown: the opened path serves the later Save.
    EXPECT_EQ(host.fileDialogs.size(), 1u);
}

TEST_F(DocumentTest, AFileThatCannotBeOpenedIsReportedAndNotTakenOn) {
    const std::string mineFile = makeMapFile("mine.map", "mine");
    // A good file, then a missing one, then the folder itself, which exists but is no file to
    // read.
    host.fileAnswers = {q(mineFile), q(at("gone.map")), q(folder.path().toStdString())};
    canvas.fileOpen();
    canvas.fileOpen();
    canvas.fileOpen();
    // The first open succeeds silently and each of the other two brings one message.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.messages[0].text.contains(q(at("gone.map"))));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::error);
    EXPECT_EQ(names(), std::vector<std::string>{"mine"});
    // Had a failed open changed the path, the next Save would go to the wrong place.
    EXPECT_EQ(canvas.document().filePath(), mineFile);
}

TEST_F(DocumentTest, FileOfAnotherFormatIsRefusedAndNotTakenOn) {
    const std::string mineFile = makeMapFile("mine.map", "mine");
    const std::string foreign = at("notes.map");
    writeBytes(foreign, "shopping list\nmilk\n");
    host.fileAnswers = {q(mineFile), q(foreign)};
    canvas.fileOpen();
    // A title set after the open shows whether the refused file touched the sheet.
    CCanvasBuilder(canvas).title("t");
    canvas.fileOpen();

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, QString::fromUtf8(texts::kUnexpectedFormat));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::error);
    EXPECT_EQ(names(), std::vector<std::string>{"mine"});
    EXPECT_EQ(canvas.document().sheet().title, "t");
    // A later Save goes to the drawing's own file, not over the foreign one.
    EXPECT_EQ(canvas.document().filePath(), mineFile);
    // Checks the path in practice: the save must leave the foreign bytes alone.
    canvas.fileSave();
    EXPECT_EQ(readBytes(foreign), "shopping list\nmilk\n");
}

// The reader stops at a second line that does not scan, having taken the
// numbers before the fault: the drawing shown keeps its own.
TEST_F(DocumentTest, AnIllegalSecondLineIsReportedByNameAndKeepsTheDrawing) {
    const std::string mine = makeMapFile("mine.map", "mine");
    const std::string bad = makeMapFile("bad.map", "x");
    std::string bytes = readBytes(bad);
    const std::size_t firstLineEnd = bytes.find('\n');
    const std::size_t secondLineEnd = bytes.find('\n', firstLineEnd + 1);
    // Only the text between the first two line ends is exchanged. The 100 and 200 at its start are
    // the numbers the reader can take before it stops, and they differ from the extent expected
    // below.
    bytes.replace(firstLineEnd + 1, secondLineEnd - firstLineEnd - 1, "100 200 7 8");
    writeBytes(bad, bytes);
    host.fileAnswers = {q(mine)};
    canvas.fileOpen();
    CCanvasBuilder(canvas).view().zoomPercent = 40;
    CCanvasBuilder(canvas).view().worldOrigin = {300, 400};
    host.settingsAnswers = {SettingsValues{"我的图", 500, 300}};
    canvas.editSettings();  // an unsaved change with its undo step
    // The view is set again after the settings dialog, so that the comparison below does not
    // depend on what that dialog does to it.
    CCanvasBuilder(canvas).view().zoomPercent = 40;
    CCanvasBuilder(canvas).view().worldOrigin = {300, 400};
    const std::string title = canvas.document().sheet().title;

    host.fileAnswers = {q(bad)};
    // The settings left an unsaved change, so Open asks. No lets it go on to read the bad file.
    host.yesNoCancelAnswers = {Answer::no};
    canvas.fileOpen();

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].text.startsWith(QString::fromUtf8(texts::kIllegalData)));
    EXPECT_TRUE(host.messages[0].text.contains(q(bad)));
    EXPECT_EQ(names(), std::vector<std::string>{"mine"});
    EXPECT_EQ(canvas.document().filePath(), mine);
    EXPECT_EQ(canvas.document().sheet().title, title);
    // The dialog's 500 by 300 is held as 50000 by 30000, a factor of 100.
    EXPECT_EQ(canvas.document().sheet().width, 50000);
    EXPECT_EQ(canvas.document().sheet().height, 30000);
    EXPECT_EQ(canvas.view().zoomPercent, 40);
    EXPECT_EQ(canvas.view().worldOrigin, (Point{300, 400}));
    EXPECT_EQ(canvas.document().modified(), 1);
    // The undo step belongs to the drawing that is still shown, so a failed open must not discard
    // it.
    EXPECT_TRUE(canvas.canUndo());
    // What a save writes is the drawing as it was, extent included.
    canvas.fileSave();
    // A fresh canvas has no earlier state that could hide a wrong extent in the file.
    ScriptedHost otherHost;
    CChildView other(otherHost);
    otherHost.fileAnswers = {q(mine)};
    other.fileOpen();
    EXPECT_EQ(other.document().sheet().width, 50000);
    EXPECT_EQ(other.document().sheet().height, 30000);
}

// What the dialogs accept comes back from the file as it was typed.
TEST_F(DocumentTest, SheetTitleAndNamesTravelWithTheFile) {
    Figure* f = addNamed("x");
    CCanvasBuilder(canvas).currentFigure() = f;
    host.settingsAnswers = {SettingsValues{"平面示意图", 500, 300}};
    canvas.editSettings();
    // The comma in the name must not be taken for a separator when the file is read back.
    host.propertiesAnswers = {PropertiesValues{"大门,东", 2, 18}};
    canvas.editProperties();
    host.fileAnswers = {q(at("plan.map"))};
    canvas.fileSaveAs();

    ScriptedHost otherHost;
    CChildView other(otherHost);
    otherHost.fileAnswers = {q(at("plan.map"))};
    other.fileOpen();
    // Compared with what the first canvas holds and not with the literal, so the check is about
    // the trip through the file alone.
    EXPECT_EQ(other.document().sheet().title, canvas.document().sheet().title);
    EXPECT_EQ(other.document().sheet().width, 50000);
    EXPECT_EQ(other.document().sheet().height, 30000);
    ASSERT_EQ(other.document().drawing().figureCount(), 1);
    EXPECT_EQ(other.document().drawing().firstFigure->name, f->name);
    EXPECT_EQ(other.document().drawing().firstFigure->lineWidth, 2);
}

TEST_F(DocumentTest, NewRunsTheSettingsAndClearsTheDrawing) {
    const std::string file = makeMapFile("plan.map", "x");
    host.fileAnswers = {q(file)};
    canvas.fileOpen();
    CCanvasBuilder(canvas).currentFigure() = canvas.document().drawing().firstFigure;
    // Makes a copy whose original is about to be destroyed.
    canvas.copyCurrentFigure();
    // This pointer leads into the figure's own vertex list, so New has to reset it along with the
    // current figure.
    CCanvasBuilder(canvas).grabbedVertex() = canvas.currentFigure()->points;
    host.settingsAnswers = {SettingsValues{"新图", 500, 300}};
    canvas.fileNew();

    EXPECT_EQ(host.settingsShown.size(), 1u);
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
    EXPECT_EQ(canvas.currentFigure(), nullptr);
    EXPECT_EQ(canvas.grabbedVertex(), nullptr);
    EXPECT_TRUE(canvas.document().filePath().empty());
    EXPECT_EQ(canvas.document().sheet().width, 50000);
    // The new settings belong to the fresh drawing and do not count as a change to save.
    EXPECT_EQ(canvas.document().modified(), 0);
    canvas.pasteCopiedFigure();  // the copy outlives the drawing it came from
    EXPECT_EQ(names(), std::vector<std::string>{"x"});
    // Works only because the paste made the pasted figure the current one.
    canvas.deleteCurrentFigure();
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
}

// One path through New, which goes in this order: the question if there are changes, the save if
// the answer is yes, the settings dialog, and only then the clearing.
struct NewCase {
    const char* name;
    int modified;
    Answer answer;
    bool blockSave;   // the file cannot be written
    bool settingsOk;  // the settings dialog confirmed
    bool asked;
    bool settingsShown;
    bool cleared;
    bool saved;
};

void PrintTo(const NewCase& c, std::ostream* os) { *os << c.name; }

class NewQuestionTest : public DocumentTest, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewQuestionTest, UnsavedChangesAreSettledFirstAndEitherDialogCancelsNew) {
    const NewCase& c = GetParam();
    // In the blocked case "plan.map" is a plain file, so nothing can be created below it and the
    // save fails.
    const std::string file = c.blockSave ? at("plan.map/inside.map") : at("plan.map");
    if (c.blockSave) writeBytes(at("plan.map"), "not a folder");
    CCanvasBuilder(canvas).filePath(file);
    addNamed("work");
    CCanvasBuilder(canvas).modified(c.modified);
    host.yesNoCancelAnswers = {c.answer};
    // Without an answer the settings dialog is cancelled, which must leave the drawing in place
    // even after a no to saving.
    if (c.settingsOk) host.settingsAnswers = {SettingsValues{"新图", 500, 300}};

    canvas.fileNew();

    EXPECT_EQ(host.questions.size(), c.asked ? 1u : 0u) << c.name;
    // A cancel or a failed save has to stop New before the settings are shown.
    EXPECT_EQ(host.settingsShown.size(), c.settingsShown ? 1u : 0u) << c.name;
    EXPECT_EQ(canvas.document().drawing().isEmpty(), c.cleared) << c.name;
    // Nothing was at this path beforehand, so the file's existence means that a save took place.
    // Below a plain file the check simply gives false.
    EXPECT_EQ(fs::exists(file), c.saved) << c.name;
    if (!c.cleared) {
        EXPECT_EQ(names(), std::vector<std::string>{"work"}) << c.name;
        // The path must survive along with the drawing, or the next Save would ask for a name
        // again.
        EXPECT_EQ(canvas.document().filePath(), file) << c.name;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    New, NewQuestionTest,
    ::testing::Values(
        NewCase{.name = "saved work is not asked about", .modified = 0, .answer = Answer::yes,
                .blockSave = false, .settingsOk = true, .asked = false, .settingsShown = true,
                .cleared = true, .saved = false},
        NewCase{.name = "yes saves, then clears", .modified = 1, .answer = Answer::yes,
                .blockSave = false, .settingsOk = true, .asked = true, .settingsShown = true,
                .cleared = true, .saved = true},
        NewCase{.name = "no clears without saving", .modified = 1, .answer = Answer::no,
                .blockSave = false, .settingsOk = true, .asked = true, .settingsShown = true,
                .cleared = true, .saved = false},
        NewCase{.name = "cancel keeps the drawing", .modified = 1, .answer = Answer::cancel,
                .blockSave = false, .settingsOk = true, .asked = true, .settingsShown = false,
                .cleared = false, .saved = false},
        NewCase{.name = "a failed save keeps the drawing", .modified = 1, .answer = Answer::yes,
                .blockSave = true, .settingsOk = true, .asked = true, .settingsShown = false,
                .cleared = false, .saved = false},
        NewCase{.name = "cancelled settings keep the drawing", .modified = 1, .answer = Answer::no,
                .blockSave = false, .settingsOk = false, .asked = true, .settingsShown = true,
                .cleared = false, .saved = false}));
// clang-format on

struct ExitCase {
    const char* name;
    int modified;
    Answer answer;
    bool asked;
    bool closes;
    bool saved;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitQuestionTest : public DocumentTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitQuestionTest, UnsavedChangesAreOfferedForSavingAndCancelKeepsTheEditor) {
    const ExitCase& c = GetParam();
    host.fileAnswers = {q(at("plan.map"))};
    // The file starts without figures, so finding "late" in it later can only come from the save
    // at exit.
    canvas.fileSaveAs();  // an empty drawing can be saved at exit
    addNamed("late");
    CCanvasBuilder(canvas).modified(c.modified);
    host.yesNoCancelAnswers = {c.answer};
    // The result tells whether the editor may close: true without changes, after a no, and after a
    // yes whose save succeeded.
    EXPECT_EQ(canvas.confirmClose(), c.closes);

    ASSERT_EQ(host.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(host.questions[0].caption, QString::fromUtf8(texts::kNoticeCaption));
        EXPECT_EQ(host.questions[0].text, QString::fromUtf8(texts::kAskSaveModified));
        EXPECT_EQ(host.questions[0].icon, MessageIcon::error);
    }
    EXPECT_EQ(namesInFile(at("plan.map")), c.saved ? std::vector<std::string>{"late"} : std::vector<std::string>{});
    // A no lets the editor close but does not clear the flag; only a save does.
    EXPECT_EQ(canvas.document().modified(), c.modified && !c.saved ? 1 : 0);
}

// The last argument turns the case names into test names. These may hold only letters, digits and
// underscores, which is why the names here have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, ExitQuestionTest,
    // clang-format off
                         ::testing::Values(
                             ExitCase{.name = "Unchanged", .modified = 0, .answer = Answer::yes, .asked = false,
                                      .closes = true, .saved = false},
                             ExitCase{.name = "ChangedNo", .modified = 1, .answer = Answer::no, .asked = true,
                                      .closes = true, .saved = false},
                             ExitCase{.name = "ChangedYes", .modified = 1, .answer = Answer::yes, .asked = true,
                                      .closes = true, .saved = true},
                             ExitCase{.name = "ChangedCancel", .modified = 1, .answer = Answer::cancel, .asked = true,
                                      .closes = false, .saved = false}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// Save and Save As are offered while there is something to save: figures, or
// a change such as deleting the last of them.
TEST_F(DocumentTest, AnEmptiedDrawingCanBeSaved) {
    // No figures and no change: there is nothing to save.
    EXPECT_FALSE(canvas.canSave());
    CCanvasBuilder(canvas).currentFigure() = addNamed("last");
    // A figure is enough, even though the flag has not been set by the test.
    EXPECT_TRUE(canvas.canSave());
    host.fileAnswers = {q(at("plan.map"))};
    canvas.fileSaveAs();
    canvas.deleteCurrentFigure();
    ASSERT_TRUE(canvas.document().drawing().isEmpty());
    // The deletion sets the flag again after the save cleared it, and this alone keeps Save
    // available for the empty drawing.
    EXPECT_EQ(canvas.document().modified(), 1);
    EXPECT_TRUE(canvas.canSave());
    canvas.fileSave();
    // The earlier save had put "last" into the file, so the empty list shows that it was
    // overwritten.
    EXPECT_EQ(namesInFile(at("plan.map")), std::vector<std::string>{});
    EXPECT_EQ(canvas.document().modified(), 0);
    // Back to the state at the start, now with a file.
    EXPECT_FALSE(canvas.canSave());
}

TEST_F(DocumentTest, FailedSaveIsReportedAndKeepsTheChanges) {
    // The folder "missing" is never created, so the file cannot be either.
    const std::string unwritable = at("missing/plan.map");
    addNamed("work");
    host.fileAnswers = {q(unwritable)};
    CCanvasBuilder(canvas).unsaved();
    canvas.fileSaveAs();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].text.contains(q(unwritable)));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::error);
    // The flag may be cleared only after a successful write; otherwise the work could be dropped
    // without a question.
    EXPECT_EQ(canvas.document().modified(), 1);

    canvas.fileSave();
    // No further file answer was prepared, and a cancelled dialog gives no message. The second
    // message therefore shows that the chosen path was kept and tried again.
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(canvas.document().modified(), 1);

    // At exit Yes tries the file again; it fails, and the editor stays open
    // so that the work can go somewhere else.
    host.yesNoCancelAnswers = {Answer::yes};
    // A yes whose save fails counts like a cancel.
    EXPECT_FALSE(canvas.confirmClose());
    EXPECT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(canvas.document().modified(), 1);
    EXPECT_EQ(names(), std::vector<std::string>{"work"});
}

TEST_F(DocumentTest, SaveAsAsksBeforeReplacingAFileTheDialogNeverNamed) {
    const std::string existing = makeMapFile("plan.map", "old");
    addNamed("new");
    CCanvasBuilder(canvas).unsaved();
    // "plan" becomes plan.map, which exists: No shows the dialog again.
    host.fileAnswers = {q(at("plan")), q(at("plan"))};
    host.yesNoAnswers = {false, true};
    canvas.fileSaveAs();
    ASSERT_EQ(host.fileDialogs, (std::vector<FileDialogKind>{FileDialogKind::saveMap, FileDialogKind::saveMap}));
    ASSERT_EQ(host.questions.size(), 2u);
    // The question must name the file that would be replaced, not the "plan" that was typed.
    EXPECT_TRUE(host.questions[0].text.contains(QStringLiteral("plan.map")));
    EXPECT_EQ(namesInFile(existing), std::vector<std::string>{"new"});
    EXPECT_EQ(canvas.document().modified(), 0);

    // The dialog has asked about the name it returns itself: no second question.
    addNamed("newer");
    host.fileAnswers = {q(existing)};
    // If a question did come, this no would stop the save and the checks below would fail.
    host.yesNoAnswers = {false};
    CCanvasBuilder(canvas).unsaved();
    canvas.fileSaveAs();
    EXPECT_EQ(host.questions.size(), 2u);
    // The first replacement kept only "new", and the figure added since then follows it.
    EXPECT_EQ(namesInFile(existing), (std::vector<std::string>{"new", "newer"}));
    EXPECT_EQ(canvas.document().modified(), 0);
}

struct DiskChangeCase {
    const char* name;
    // Called between the open and the save with the path of the file.
    std::function<void(const std::string& path)> change;  // what something else does to the file
    bool asked;
};

void PrintTo(const DiskChangeCase& c, std::ostream* os) { *os << c.name; }

class DiskChangeTest : public DocumentTest, public ::testing::WithParamInterface<DiskChangeCase> {};

// Each of identity, size and time alone tells of a change; No writes nothing
// and keeps the work unsaved, Yes overwrites, and after that the file is ours
// again.
TEST_P(DiskChangeTest, SavingOverAFileChangedSinceItWasOpenedAsksFirst) {
    const DiskChangeCase& c = GetParam();
    const std::string file = makeMapFile("plan.map", "theirs");
    host.fileAnswers = {q(file)};
    canvas.fileOpen();
    addNamed("mine");
    CCanvasBuilder(canvas).unsaved();
    c.change(file);
    // In the deletion case there is nothing left to read.
    const std::string changed = fs::exists(file) ? readBytes(file) : std::string();
    // The first save is refused and the second allowed. Where no question comes, both answers stay
    // unused.
    host.yesNoAnswers = {false, true};

    canvas.fileSave();
    // Deletion brings no question, since there is no file left to overwrite.
    ASSERT_EQ(host.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(host.questions[0].text, QStringLiteral("文件“%1”已在磁盘上被修改，是否覆盖？").arg(q(file)));
        EXPECT_EQ(readBytes(file), changed);
        // The refusal must not pass for a save.
        EXPECT_EQ(canvas.document().modified(), 1);
        canvas.fileSave();
        // The no settled nothing: the file still differs from the one opened, so the next save
        // asks again.
        EXPECT_EQ(host.questions.size(), 2u);
    }
    EXPECT_EQ(canvas.document().modified(), 0);
    EXPECT_EQ(namesInFile(file), (std::vector<std::string>{"theirs", "mine"}));
    addNamed("more");
    CCanvasBuilder(canvas).unsaved();
    // A save has to record the state of the file it has just written, or the editor would take its
    // own write for someone else's.
    canvas.fileSave();  // its own save is no change to ask about
    EXPECT_EQ(host.questions.size(), c.asked ? 2u : 0u);
    EXPECT_EQ(canvas.document().modified(), 0);
}

// The file's time moved on by a few seconds.
void touchLater(const std::string& path) {
    // Five seconds are enough to show even where file times are stored coarsely. Adding to the old
    // time, not to the clock, guarantees a difference.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Changes, DiskChangeTest,
    ::testing::Values(
        DiskChangeCase{"untouched", [](const std::string&) {}, false},
        DiskChangeCase{"rewritten with as many bytes",
                       [](const std::string& path) {
                           std::string bytes = readBytes(path);
                           // Exchanges the last byte for one that is sure to differ while the
                           // length stays the same. The file is rewritten in place, so only its
                           // time gives the change away.
                           bytes.back() = bytes.back() == ' ' ? '\t' : ' ';
                           writeBytes(path, bytes);
                           touchLater(path);
                       },
                       true},
        DiskChangeCase{"grown, its time set back",
                       [](const std::string& path) {
                           const auto time = fs::last_write_time(path);
                           // Two more bytes change the size.
                           writeBytes(path, readBytes(path) + "\r\n");
                           // Writing moved the time on; putting it back leaves the size as the
                           // only sign.
                           fs::last_write_time(path, time);
                       },
                       true},
        DiskChangeCase{"replaced by a file of the same size and time",
                       [](const std::string& path) {
                           const auto time = fs::last_write_time(path);
                           // The copy is made while the original still exists, so the two cannot
                           // share an identity on disk.
                           writeBytes(path + ".new", readBytes(path));
                           fs::last_write_time(path + ".new", time);
                           // The rename puts the copy in the original's place with equal bytes,
                           // size and time, leaving identity as the only difference.
                           fs::rename(path + ".new", path);
                       },
                       true},
        DiskChangeCase{"deleted", [](const std::string& path) { fs::remove(path); }, false}));
// clang-format on

// A drawing started under a new name finds a file made there meanwhile.
TEST_F(DocumentTest, AFileMadeUnderANewDrawingsNameIsAskedAbout) {
    // No file of that name exists yet, so the drawing starts empty but already has its path.
    canvas.openAtStart(q(at("new.map")));
    addNamed("mine");
    CCanvasBuilder(canvas).unsaved();
    // The file appears after the start, so the save must notice that a place it knew as empty is
    // now taken.
    writeBytes(at("new.map"), "someone else's");
    canvas.fileSave();
    ASSERT_EQ(host.questions.size(), 1u);
    // No answer was prepared for the question, and the file must keep its bytes.
    EXPECT_EQ(readBytes(at("new.map")), "someone else's");
    EXPECT_EQ(canvas.document().modified(), 1);
}

// Whatever changes what the file holds counts as an unsaved change, so that
// Open and the questions keep it.
TEST_F(DocumentTest, EveryChangeOfTheDrawingIsAnUnsavedChange) {
    // Each change runs on a freshly built drawing, so the cases do not depend on their order.
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"paste", [&] { canvas.copyCurrentFigure(); canvas.pasteCopiedFigure(); }},
        {"delete", [&] { canvas.deleteCurrentFigure(); }},
        {"to bottom", [&] { canvas.sendToBottom(); }},
        {"to top", [&] { canvas.bringToTop(); }},
        {"align tops", [&] { canvas.alignFirstPointsTop(); }},
        {"align lefts", [&] { canvas.alignFirstPointsLeft(); }},
        {"same size", [&] { canvas.makeQuadrilateralsSameSize(); }},
        {"no fill", [&] { canvas.removeFill(); }},
        {"line colour", [&] { host.colorAnswers = {0x0000FF}; canvas.pickLineColor(); }},
        {"fill colour", [&] { host.colorAnswers = {0x0000FF}; canvas.pickFillColor(); }},
        {"text colour", [&] { host.colorAnswers = {0x0000FF}; canvas.pickTextColor(); }},
        {"properties", [&] { host.propertiesAnswers = {PropertiesValues{"门", 2, 12}}; canvas.editProperties(); }},
        {"arrow key", [&] { canvas.onKeyDown(vkRight); }},
        {"settings", [&] { host.settingsAnswers = {SettingsValues{"新标题", 900, 600}}; canvas.editSettings(); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The figures go, and the current figure still refers to one of them until it is set again
        // just below.
        CCanvasBuilder(canvas).drawing().clearFigures();
        // Two quadrilaterals of different size and position give the aligning and same-size
        // commands something to change: 100 by 100 here, 200 by 100 for the current one.
        addFigure(Quadrilateral, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 1);
        CCanvasBuilder(canvas).currentFigure() =
            addFigure(Quadrilateral, {{300, 300}, {500, 300}, {500, 400}, {300, 400}}, 1);
        // With a neighbour on either side, both the move to the bottom and the move to the top
        // change the order.
        addFigure(Line, {{600, 600}, {700, 700}}, 1);  // the current figure is in the middle of the list
        // The paste case has to bring its own copy and not use one left by an earlier round.
        CCanvasBuilder(canvas).copiedFigures().clear();
        // Comes last in the preparation, so that a flag found set afterwards is the work of the
        // change alone.
        CCanvasBuilder(canvas).saved();
        c.change();
        EXPECT_EQ(canvas.document().modified(), 1);
    }
}

}  // namespace
