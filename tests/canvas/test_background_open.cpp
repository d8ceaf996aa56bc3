// Opening a large file on a worker: the drawing being edited stays as it was
// until the file is in, whatever the user does meanwhile, and a cancelled open
// leaves it byte for byte.
#include <filesystem>
#include <fstream>
#include <functional>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "FileContent.h"
#include "canvas/DrawingLoad.h"
#include "model/Texts.h"

namespace {

// fromStdString reads the bytes as UTF-8, which matches the toStdString in at(), so a path comes
// back unchanged from the round trip.
QString q(const std::string& s) { return QString::fromStdString(s); }

// What a cancelled open must leave as it was.
struct EditorState {
    std::string bytes;  // what a save would write
    std::string filePath;
    int modified = 0;
    std::string undoStep;
    // Being defaulted, the comparison takes in each member declared here, so a member added later
    // is compared without further work.
    bool operator==(const EditorState&) const = default;
};

// undoStepName may return null when there is nothing to undo, and a std::string must not be built
// from null, so that case becomes the empty string.
EditorState stateOf(CChildView& canvas) {
    const char* step = canvas.undoStepName();
    return {canvas.document().snapshot(), canvas.document().filePath(), canvas.document().modified(), step ? step : ""};
}

class BackgroundOpenTest : public FolderFixture {
protected:
    std::string at(const std::string& name) const {
        return (std::filesystem::path(folder.path().toStdString()) / name).string();
    }

    // A file of its own with three figures the canvas does not hold.
    std::string makeFile() {
        // The second canvas has its own host, so its questions, messages and queued answers do not
        // mix with those of the canvas under test. The file is written by the editor's own save,
        // so it has whatever format the editor reads.
        ScriptedHost otherHost;
        CChildView other(otherHost);
        for (const char* name : {"a", "b", "c"}) {
            Figure* f = CCanvasBuilder(other).drawing().makeFigure();
            f->type = Quadrilateral;
            f->name = name;
            for (Point p : {Point{10, 20}, Point{300, 20}, Point{300, 400}, Point{10, 400}})
                CCanvasBuilder(other).appendVertex(f, p.x, p.y);
            CCanvasBuilder(other).drawing().appendFigure(f);
        }
        // An uncommon zoom, so that a test finding 7 in the view after an open knows it came from
        // this file.
        CCanvasBuilder(other).view().zoomPercent = 7;
        otherHost.fileAnswers = {q(at("other.map"))};
        other.fileSaveAs();
        return at("other.map");
    }

    // A drawing with a file, and a change since it was saved with its undo step.
    static void edit(CChildView& view, ScriptedHost& viewHost, const std::string& path) {
        // The order matters: the figure is laid on the sheet before the save and so belongs to the
        // saved drawing, while the settings change comes after it. That leaves the drawing
        // modified with a step whose undo brings back the default title. View and host are
        // parameters because one test prepares two canvases alike.
        Figure* f = CCanvasBuilder(view).drawing().makeFigure();
        f->type = Line;
        f->name = "mine";
        CCanvasBuilder(view).appendVertex(f, 1, 2);
        CCanvasBuilder(view).appendVertex(f, 3, 4);
        CCanvasBuilder(view).drawing().appendFigure(f);
        viewHost.fileAnswers = {q(path)};
        view.fileSaveAs();
        viewHost.settingsAnswers = {SettingsValues{"改过", 500, 300}};
        view.editSettings();
        // A failed ASSERT leaves only this helper, not the test that called it; the same holds for
        // the one in startOpen.
        ASSERT_EQ(view.document().modified(), 1);
    }

    // The open starts on a worker that waits until the test lets it run.
    void startOpen(const std::string& path) {
        // With the limit at zero even the tiny test file goes to the worker; at the default limit
        // a file of this size is read at once.
        canvas.backgroundOpenBytes = 0;
        host.deferBackgroundWork = true;
        host.yesNoCancelAnswers = {Answer::no};  // the unsaved change may go
        canvas.openFile(q(path));
        ASSERT_TRUE(canvas.opening());
        // Drops the question about the unsaved change, so that a test can count just the questions
        // asked while the open is under way.
        host.questions.clear();
    }

    // The names tell which drawing the canvas holds: "mine" is the one being edited, "a", "b", "c"
    // the one from makeFile.
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (Figure* f = canvas.document().drawing().firstFigure; f; f = f->next) list.push_back(f->name);
        return list;
    }
};

struct CancelCase {
    const char* name;
    bool readFirst;  // the worker has finished, its result not yet taken
    // Takes the host as well as the canvas, since some ways of cancelling go through what the
    // canvas handed to its host.
    std::function<void(CChildView&, ScriptedHost&)> cancel;
};

class CancelOpenTest : public BackgroundOpenTest, public ::testing::WithParamInterface<CancelCase> {};

// The state is taken before the open starts and compared after the late result has been delivered,
// so a done call that still replaced the drawing would show. With readFirst the work has already
// run and been cleared, and runPendingWork then makes only the done call; otherwise the work
// itself runs after the cancel.
TEST_P(CancelOpenTest, LeavesTheDrawingItsHistoryAndItsSavedStateAsTheyWere) {
    const std::string other = makeFile();
    edit(canvas, host, at("mine.map"));
    const EditorState before = stateOf(canvas);
    startOpen(other);
    if (GetParam().readFirst) host.runPendingWorkOnly();

    GetParam().cancel(canvas, host);
    EXPECT_FALSE(canvas.opening());
    host.runPendingWork();  // the result arrives after all
    host.tick();

    EXPECT_EQ(stateOf(canvas), before);
    // The host drops a tick once it returns false, so an empty list means the progress timer has
    // ended along with the open.
    EXPECT_TRUE(host.ticks.empty());
    EXPECT_EQ(names(), std::vector<std::string>{"mine"});
    // A save writes those bytes, and the history still leads back to the saved drawing.
    host.fileAnswers = {q(at("after.map"))};
    canvas.fileSaveAs();
    EXPECT_EQ(contentOf(q(at("after.map"))).toStdString(), before.bytes);
    canvas.undo();
    EXPECT_EQ(canvas.document().sheet().title, std::string(texts::kDefaultTitle));
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelOpenTest,
                         ::testing::Values(CancelCase{"Escape", false,
                                                      [](CChildView& c, ScriptedHost&) { c.onKeyDown(vkEscape); }},
                                           CancelCase{"EscapeAfterTheRead", true,
                                                      [](CChildView& c, ScriptedHost&) { c.onKeyDown(vkEscape); }},
                                           CancelCase{"ButtonBesideTheProgress", false,
                                                      [](CChildView&, ScriptedHost& h) { h.progressCancel(); }},
                                           CancelCase{"YesWhenPressing", true,
                                                      [](CChildView& c, ScriptedHost& h) {
                                                          h.yesNoAnswers = {true};
                                                          c.onLeftButtonDown({40, 40});
                                                          // The release arrives after the press has already
                                                          // stopped the open, and it too must leave the
                                                          // drawing as it was.
                                                          c.onLeftButtonUp({40, 40});
                                                      }},
                                           CancelCase{"ClosingTheWindow", false,
                                                      [](CChildView& c, ScriptedHost& h) {
                                                          // Cancel keeps the window, hence the false from
                                                          // confirmClose, yet the test still expects the open
                                                          // to have ended.
                                                          h.yesNoCancelAnswers = {Answer::cancel};
                                                          EXPECT_FALSE(c.confirmClose());
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct InputCase {
    const char* name;
    std::function<void(CChildView&)> act;
};

class InputDuringOpenTest : public BackgroundOpenTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputDuringOpenTest, AsksWhetherToStopAndDoesNotReachEitherDrawing) {
    const std::string other = makeFile();
    edit(canvas, host, at("mine.map"));
    canvas.chooseTool(ToolKind::line);  // a press would start a line
    const EditorState before = stateOf(canvas);
    startOpen(other);

    host.yesNoAnswers = {false};  // go on opening
    GetParam().act(canvas);

    // Exactly one question, even for the cases that send several events: in "Press" the move and
    // the release after the refused press must not ask again.
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_TRUE(host.questions[0].text.contains(q(other)));
    EXPECT_TRUE(canvas.opening());
    EXPECT_EQ(stateOf(canvas), before);
    host.runPendingWork();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    // The finished open shows an unmodified drawing without an undo step, so the input was not
    // kept back and applied to the new figures either.
    EXPECT_EQ(canvas.document().modified(), 0);
    EXPECT_FALSE(canvas.canUndo());
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputDuringOpenTest,
                         ::testing::Values(InputCase{"Press",
                                                     [](CChildView& c) {
                                                         c.onLeftButtonDown({40, 40});
                                                         c.onMouseMove({90, 90});
                                                         c.onLeftButtonUp({90, 90});
                                                     }},
                                           InputCase{"DoubleClick",
                                                     [](CChildView& c) {
                                                         c.onLeftButtonDoubleClick({40, 40});
                                                     }},
                                           InputCase{"RightPress",
                                                     [](CChildView& c) {
                                                         c.onRightButtonDown({40, 40});
                                                         c.onContextMenu({40, 40});
                                                     }},
                                           InputCase{"ArrowKey", [](CChildView& c) { c.onKeyDown(vkLeft); }},
                                           InputCase{"Wheel",
                                                     [](CChildView& c) {
                                                         c.onMouseWheel(120, {40, 40});
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same file opened at once and in the background ends in the same editor:
// the drawing, its file and its state, or the same message and no change.
class SameAsPlainOpenTest : public BackgroundOpenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SameAsPlainOpenTest, EndsAsAnOpenAtOnceEnds) {
    std::string path = makeFile();
    std::string bytes = contentOf(q(path)).toStdString();
    const std::size_t lineEnd = bytes.find('\n');
    // The parameter is a const char*, so it is made a string to compare text and not pointers. The
    // replacement swaps the second line and keeps both line ends: in "AB\nCD\nE" lineEnd is 2 and
    // the next line end 5, so 2 characters from index 3 are replaced.
    if (std::string(GetParam()) == "IllegalSecondLine")
        bytes.replace(lineEnd + 1, bytes.find('\n', lineEnd + 1) - lineEnd - 1, "100 200 7 8");
    if (std::string(GetParam()) == "AnotherFormat") bytes = "shopping list\nmilk\n";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before either canvas opens it. Binary mode keeps the line ends as they are.
    std::ofstream(path, std::ios::binary) << bytes;

    ScriptedHost plainHost;
    CChildView plain(plainHost);
    int plainSettled = 0;  // counted as the fixture counts the canvas's
    // Attached before edit, as the fixture's listener is, so both counters see the same sequence
    // of changes.
    plain.document().listen([&](const DocumentChange& change) { plainSettled += change.settled ? 1 : 0; });
    plainHost.messages.clear();  // the start-up notice about the background picture
    edit(plain, plainHost, at("plain.map"));
    // Were this open to use a worker after all, the job would stay in pendingWork, where the check
    // below finds it.
    plainHost.deferBackgroundWork = true;
    plainHost.yesNoCancelAnswers = {Answer::no};
    plain.openFile(q(path));
    EXPECT_FALSE(plain.opening());  // a small file is read at once, as it always was
    EXPECT_TRUE(plainHost.pendingWork.empty());

    // Saved under the same path as the plain canvas, because stateOf includes the path and a
    // refused file leaves the old one in place.
    edit(canvas, host, at("plain.map"));
    host.messages.clear();
    startOpen(path);
    EXPECT_TRUE(host.messages.empty());
    host.runPendingWork();

    EXPECT_FALSE(canvas.opening());
    EXPECT_EQ(stateOf(canvas), stateOf(plain));
    EXPECT_EQ(canvas.canUndo(), plain.canUndo());
    EXPECT_EQ(canvas.document().sheet().title, plain.document().sheet().title);
    EXPECT_EQ(canvas.document().sheet().width, plain.document().sheet().width);
    EXPECT_EQ(canvas.view().zoomPercent, plain.view().zoomPercent);
    // Stops the test when the counts differ, so the loop below cannot index past the shorter list.
    ASSERT_EQ(host.messages.size(), plainHost.messages.size());
    for (std::size_t i = 0; i < host.messages.size(); ++i) EXPECT_EQ(host.messages[i].text, plainHost.messages[i].text);
    EXPECT_EQ(settled, plainSettled);
}

// "Drawing" matches neither branch in the test, so that file stays as makeFile saved it.
INSTANTIATE_TEST_SUITE_P(Files, SameAsPlainOpenTest,
                         ::testing::Values("Drawing", "IllegalSecondLine", "AnotherFormat"));

TEST_F(BackgroundOpenTest, TheStatusLineShowsHowFarTheReadHasGot) {
    const std::string other = makeFile();
    startOpen(other);
    EXPECT_EQ(host.statusText, QStringLiteral("正在打开… 0%"));
    EXPECT_TRUE(host.progressCancel);

    host.runPendingWorkOnly();
    // The work is done but its done call is still pending; the tick is what brings the new
    // percentage to the status line.
    host.tick();
    EXPECT_EQ(host.statusText, QStringLiteral("正在打开… 100%"));

    host.runPendingWork();
    EXPECT_FALSE(host.progressCancel);
    EXPECT_EQ(host.statusText, QString::fromUtf8(texts::kReady));
    host.tick();
    EXPECT_TRUE(host.ticks.empty());
}

// Uses the loader directly, without canvas or host. The stop comes before the read on the same
// thread, so the result does not depend on timing.
TEST_F(BackgroundOpenTest, AStoppedReadEndsWithoutReadingTheFile) {
    CDrawingLoad load(makeFile());
    load.stop();
    load.read();
    EXPECT_EQ(load.outcome(), CDrawingLoad::Outcome::stopped);
    EXPECT_EQ(load.percent(), 0);
    EXPECT_TRUE(load.drawing.isEmpty());
}

TEST_F(BackgroundOpenTest, TheCommandLinesFileIsReadInTheBackgroundToo) {
    const std::string other = makeFile();
    canvas.backgroundOpenBytes = 0;
    host.deferBackgroundWork = true;
    canvas.openAtStart(q(other));
    EXPECT_TRUE(canvas.opening());
    // The drawing stays empty until the done call hands over the figures.
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
    host.runPendingWork();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(canvas.document().filePath(), other);
    EXPECT_EQ(canvas.view().zoomPercent, 7);
}

}  // namespace
