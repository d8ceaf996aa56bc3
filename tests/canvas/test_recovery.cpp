// The drawing as bytes in memory, for copies of unsaved work, and the way back
// from them; the host learns when unsaved work is no longer there to copy.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CanvasBuilder.h"
#include "EditFixture.h"

namespace {

// Binary mode keeps the "\r\n" line ends as they are on disk, so the result can be compared byte
// for byte with a snapshot. A file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RecoverySnapshotTest : public FolderFixture {
protected:
    // Full path of a name inside the test's own folder, as the std::string the document works
    // with.
    std::string at(const std::string& name) const {
        return folder.filePath(QString::fromStdString(name)).toStdString();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (Figure* f : figures()) list.push_back(f->name);
        return list;
    }

    // The vertices are arbitrary; the tests that use this helper recognise the figure by its name.
    Figure* addNamed(const std::string& name) {
        Figure* f = addFigure(Line, {{1, 2}, {300, 40}});
        f->name = name;
        return f;
    }
};

TEST_F(RecoverySnapshotTest, IsWhatASaveWritesAndLeavesTheDrawingsOwnSheetAlone) {
    addNamed("a");
    addFigure(Circle, {{50, 60}, {70, 80}})->name = "b";
    CCanvasBuilder(canvas).title("plan");
    CCanvasBuilder(canvas).sheetWidth(5000);
    CCanvasBuilder(canvas).view().zoomPercent = 250;
    // Taken before the document gets a file path, so the comparison below also shows that the path
    // does not enter the bytes.
    const std::string copy = canvas.document().snapshot();
    // What a failed Open copies out later must not depend on when copies were taken.
    EXPECT_EQ(canvas.document().drawing().canvasWidth, 101900);
    // The title and width set above belong to the document's sheet. Taking the snapshot must not
    // write them through to the drawing, whose own title stays empty.
    EXPECT_TRUE(canvas.document().drawing().title.empty());

    CCanvasBuilder(canvas).filePath(at("plan.map"));
    canvas.fileSave();
    EXPECT_EQ(readBytes(at("plan.map")), copy);
}

TEST_F(RecoverySnapshotTest, RestoresTheSameDrawingAsUnsavedWorkForItsOwnFile) {
    // A second view with its own host, so the copy comes from a drawing that shares no figures
    // with the one it is restored into.
    ScriptedHost sourceHost;
    CChildView source(sourceHost);
    for (const char* name : {"a", "b", "c"}) {
        Figure* f = CCanvasBuilder(source).drawing().makeFigure();
        f->type = Quadrilateral;
        f->name = name;
        for (Point v : {Point{1, 1}, Point{90, 1}, Point{90, 50}, Point{1, 50}})
            CCanvasBuilder(source).appendVertex(f, v.x, v.y);
        CCanvasBuilder(source).drawing().appendFigure(f);
    }
    CCanvasBuilder(source).title("plan");
    CCanvasBuilder(source).sheetHeight(4000);
    CCanvasBuilder(source).view().worldOrigin = {120, -30};
    const std::string copy = source.document().snapshot();

    // The current figure, the selection and an undo step all refer to "replaced" before the
    // restore. Each of them would be left pointing at a figure that is gone if the restore swapped
    // only the figures.
    CCanvasBuilder(canvas).currentFigure() = addNamed("replaced");
    canvas.chooseTool(ToolKind::select);
    CCanvasBuilder(canvas).drawing().setSelected(canvas.currentFigure(), 1);
    canvas.onKeyDown(vkRight);  // a step that names the figure about to go
    ASSERT_TRUE(canvas.canUndo());
    // Reset here so that the count checked below comes from the restore and not from the key
    // press.
    host.repaints = 0;
    ASSERT_TRUE(canvas.restoreRecoverySnapshot(copy, "/elsewhere/plan.map"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(referencesValid());
    EXPECT_FALSE(canvas.canUndo());
    EXPECT_EQ(canvas.document().sheet().title, "plan");
    EXPECT_EQ(canvas.document().sheet().height, 4000);
    EXPECT_EQ(canvas.view().worldOrigin, (Point{120, -30}));
    EXPECT_EQ(canvas.document().filePath(), "/elsewhere/plan.map");
    // The restored work counts as modified although it has a file path, because nothing has been
    // written to that file yet.
    EXPECT_EQ(canvas.document().modified(), 1);
    EXPECT_GT(host.repaints, 0);
    // The same body; the header's data-set name reads back as its first word,
    // as after any save and load.
    const auto body = [](const std::string& bytes) { return bytes.substr(bytes.find("\r\n")); };
    // The body runs from the first "\r\n" on, so the header line is left out of the comparison.
    EXPECT_EQ(body(canvas.document().snapshot()), body(copy));
}

TEST_F(RecoverySnapshotTest, BytesThatAreNoDrawingAreReportedAndChangeNothing) {
    addNamed("kept");
    CCanvasBuilder(canvas).filePath(at("kept.map"));
    // Nothing at all, a line that is no header, and a header line with nothing after it.
    for (const std::string bytes : {"", "not a drawing\r\n", "Vemo 2 Vemo\r\n"}) {
        // Cleared in each round, so exactly one message must come from this one attempt.
        host.messages.clear();
        EXPECT_FALSE(canvas.restoreRecoverySnapshot(bytes, at("other.map"))) << bytes;
        EXPECT_EQ(names(), std::vector<std::string>{"kept"});
        EXPECT_EQ(canvas.document().filePath(), at("kept.map"));
        EXPECT_EQ(canvas.document().modified(), 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].icon, MessageIcon::error);
    }
}

TEST_F(RecoverySnapshotTest, SavesNewAndOpenSettleTheDrawingAndAFailedSaveDoesNot) {
    // Runs the action and tells whether the settled counter rose. Comparing with the count before
    // it keeps the steps independent, although they share one fixture.
    auto settles = [this](auto action) {
        const int before = settled;
        action();
        return settled > before;
    };
    addNamed("a");
    CCanvasBuilder(canvas).unsaved();
    EXPECT_TRUE(settles([&] {
        host.fileAnswers = {QString::fromStdString(at("plan.map"))};
        canvas.fileSaveAs();
    }));
    // The folder "missing" does not exist, so the save cannot write its file and the unsaved work
    // must still count as there to copy.
    EXPECT_FALSE(settles([&] {
        CCanvasBuilder(canvas).filePath(at("missing/plan.map"));
        canvas.fileSave();
    }));
    CCanvasBuilder(canvas).filePath(at("plan.map"));
    EXPECT_TRUE(settles([&] { canvas.fileSave(); }));
    // Opens the file that the saves above have written, so this step depends on their order.
    EXPECT_TRUE(settles([&] {
        host.fileAnswers = {QString::fromStdString(at("plan.map"))};
        canvas.fileOpen();
    }));
    EXPECT_TRUE(settles([&] {
        host.settingsAnswers = {SettingsValues{QStringLiteral("新图"), 1019, 668}};
        canvas.fileNew();
    }));
}

}  // namespace
