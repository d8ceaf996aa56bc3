// What the document tells its listeners: one notification per change, saying
// what changed, whoever made the change.
#include <filesystem>
#include <string>
#include <vector>

#include "CanvasBuilder.h"
#include "EditFixture.h"

namespace fs = std::filesystem;

namespace {

// A change as letters: f figures, h sheet, s saved state turned, p path,
// r replaced, k settled.
std::string letters(const DocumentChange& c) {
    std::string out;
    if (c.figures) out += 'f';
    if (c.sheet) out += 'h';
    if (c.savedState) out += 's';
    if (c.path) out += 'p';
    if (c.replaced) out += 'r';
    if (c.settled) out += 'k';
    return out;
}

class DocumentChangeTest : public FolderFixture {
protected:
    DocumentChangeTest() {
        canvas.document().listen(
            [this](const DocumentChange& change) { told += (told.empty() ? "" : " ") + letters(change); });
    }
    std::string at(const std::string& name) const { return (fs::path(folder.path().toStdString()) / name).string(); }
    // What the document told while action ran.
    template <class Action>
    std::string tellsOf(Action action) {
        told.clear();
        action();
        return told;
    }
    // The current figure, below another one.
    Figure* addCurrent() {
        addFigure(Line, {{100, 300}, {900, 300}}, 0);
        Figure* f = addFigure(Line, {{100, 100}, {900, 100}}, 1);
        CCanvasBuilder(canvas).currentFigure() = f;
        return f;
    }

    std::string told;
};

// Steps tell what they changed, and the first change away from the saved
// drawing, or back to it, tells that the saved state turned.
TEST_F(DocumentChangeTest, StepsUndoAndRedoTellWhatTheyChanged) {
    addCurrent();
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* tells;
    };
    const std::vector<Case> cases = {
        {"a figure's step, away from the saved drawing", [&] { canvas.sendToBottom(); }, "fs"},
        {"another one", [&] { canvas.bringToTop(); }, "f"},
        {"the sheet's step",
         [&] {
             host.settingsAnswers = {SettingsValues{"plan", 900, 600}};
             canvas.editSettings();
         },
         "h"},
        {"undoing the sheet's step", [&] { canvas.undo(); }, "h"},
        {"undoing back to the saved drawing",
         [&] {
             canvas.undo();
             canvas.undo();
         },
         "f fs"},
        {"redoing", [&] { canvas.redo(); }, "fs"},
        {"restacking a figure where it is: no step", [&] { canvas.sendToBottom(); }, ""},
        {"a cancelled dialog", [&] { canvas.editProperties(); }, ""},
        {"choosing a tool",
         [&] {
             canvas.chooseTool(ToolKind::zoomIn);
             canvas.chooseTool(ToolKind::select);
         },
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tellsOf(c.action), c.tells) << c.what;
}

// The file commands tell of the path, the saved state and the settled drawing;
// a cancelled one tells nothing.
TEST_F(DocumentChangeTest, FileCommandsTellOfThePathAndTheSavedState) {
    addCurrent();
    canvas.deleteCurrentFigure();
    EXPECT_EQ(tellsOf([&] { canvas.fileSaveAs(); }), "") << "cancelled";

    host.fileAnswers = {QString::fromStdString(at("one.map"))};
    EXPECT_EQ(tellsOf([&] { canvas.fileSaveAs(); }), "p s k");
    EXPECT_EQ(tellsOf([&] { canvas.fileSave(); }), "k") << "saved again: nothing turned";

    host.settingsAnswers = {SettingsValues{"new", 900, 600}};
    EXPECT_EQ(tellsOf([&] { canvas.fileNew(); }), "hs p s frk") << "the settings' step, then the new drawing";

    host.fileAnswers = {QString::fromStdString(at("one.map"))};
    EXPECT_EQ(tellsOf([&] { canvas.fileOpen(); }), "fr p fhk");
    EXPECT_EQ(canvas.document().filePath(), at("one.map"));
}

// A copy of unsaved work replaces the drawing unsaved, under its own file.
TEST_F(DocumentChangeTest, ARestoredCopyIsReplacedUnsavedWork) {
    addCurrent();
    const std::string copy = canvas.document().snapshot();
    EXPECT_EQ(tellsOf([&] { canvas.restoreRecoverySnapshot(copy, at("kept.map")); }), "p s fhr");
    EXPECT_TRUE(canvas.document().modified());
    EXPECT_EQ(tellsOf([&] { canvas.restoreRecoverySnapshot("not a drawing", at("x.map")); }), "");
}

// The canvas repaints for the changes it did not make itself and forgets the
// figures a replaced drawing took with it; its own steps repaint once, with
// the command that made them.
TEST_F(DocumentChangeTest, TheCanvasRepaintsForChangesItDidNotMake) {
    addCurrent();
    host.repaints = 0;
    canvas.sendToBottom();
    EXPECT_EQ(host.repaints, 1);

    const std::string copy = canvas.document().snapshot();
    host.repaints = 0;
    ASSERT_TRUE(canvas.restoreRecoverySnapshot(copy, at("kept.map")));
    EXPECT_EQ(host.repaints, 1);
    EXPECT_FALSE(canvas.hasCurrentFigure());
    EXPECT_TRUE(referencesValid());
}

// A listener that goes first stops listening and hears nothing after.
TEST_F(DocumentChangeTest, AListenerThatStoppedHearsNothing) {
    int heard = 0;
    const int id = canvas.document().listen([&](const DocumentChange&) { ++heard; });
    addCurrent();
    canvas.sendToBottom();
    EXPECT_EQ(heard, 1);
    canvas.document().stopListening(id);
    canvas.bringToTop();
    EXPECT_EQ(heard, 1);
}

}  // namespace
