// Every row of the command table, run as a click on its menu item runs it, on a
// drawing prepared for it: each row must have the effect that is its own, and
// each expected effect must be one that no other row's operation produces.
//
// A new row needs an entry in kEffects (or its id added to the entry of the
// operation it shares); a row without one fails the first test by name.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include "CanvasBuilder.h"
#include "ScriptedHost.h"
#include "app/CommandIds.h"
#include "app/CommandTable.h"
#include "app/Menus.h"
#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

// Must differ from kSceneFill and from the colours the scene's figures start with: picksColor
// takes a figure without this value as one the row left alone.
constexpr int kChosenColor = 0x123456;
constexpr int kSceneFill = 0x00FF00;

// The canvas on a scripted host in a fresh working folder, with the frame's own
// commands counted, holding a drawing that every row can act on: quadrilaterals
// "A" and "B" (both selected, B current) and line "C" (copied), from plan.map.
class Bench : public CommandTarget {
public:
    Bench() {
        // The export picture row gets no path from the bench, and its effect looks for the file
        // inside this folder, so the process has to work here. The old folder is kept for the
        // destructor.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder.path().toStdString());
        // A is 2000 by 1000 and B 4000 by 3000, with no edge in common, so aligning tops, aligning
        // left sides and taking B's size each give A different vertices.
        add(Quadrilateral, "A", {{1000, 1000}, {3000, 1000}, {3000, 2000}, {1000, 2000}}, 1);
        Figure* b = add(Quadrilateral, "B", {{5000, 4000}, {9000, 4000}, {9000, 7000}, {5000, 7000}}, 1);
        // C is current just long enough to be copied and stays unselected. The copy then reads
        // "C", so copying the selection, which gives "AB", shows as a change.
        CCanvasBuilder(canvas).currentFigure() = add(Line, "C", {{20000, 3000}, {25000, 5000}}, 0);
        canvas.copyCurrentFigure();
        CCanvasBuilder(canvas).currentFigure() = b;
        CCanvasBuilder(canvas).drawingEnabled() = 1;
        CCanvasBuilder(canvas).filePath(at("plan.map"));
    }
    // The current folder belongs to the whole process, so the next bench or test must not inherit
    // this one. The body runs before the members go, so the process has left the temporary folder
    // by the time it is removed.
    ~Bench() override { std::filesystem::current_path(previous_); }

    CChildView& view() override { return canvas; }
    const CChildView& view() const override { return canvas; }
    void showAbout() override { ++abouts; }
    void showManual() override { ++manuals; }
    void exitApplication() override { ++exits; }
    void toggleStatusBar() override { statusBar = !statusBar; }
    bool statusBarShown() const override { return statusBar; }
    void toggleToolBar() override { toolBar = !toolBar; }
    bool toolBarShown() const override { return toolBar; }

    std::string at(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }

    // An undoable step: B is renamed "moved" through its properties.
    void renameCurrent() {
        // Width 1 and text size 15 are what add gave B, so the name is the single value that
        // changes. order() goes from "ABC" to "AmovedC".
        host.propertiesAnswers = {PropertiesValues{QStringLiteral("moved"), 1, 15}};
        canvas.editProperties();
    }

    // The figures' names from bottom to top.
    std::string order() const {
        std::string names;
        for (const Figure* f = canvas.document().drawing().firstFigure; f; f = f->next) names += f->name;
        return names;
    }
    // The figure of that name, or an empty one when it is gone.
    const Figure& figure(const char* name) const {
        // Static, so the reference returned outlives the call. A check that something did not
        // change must also look at the name, or a deleted figure could pass as an untouched one;
        // picksColor does so for C.
        static const Figure missing;
        for (const Figure* f = canvas.document().drawing().firstFigure; f; f = f->next)
            if (f->name == name) return *f;
        return missing;
    }
    // The names of the figures a paste would bring, bottom to top.
    std::string copiedNames() const {
        // The canvas gives its copy as map text, which is read into a scratch drawing so that the
        // canvas's own figures are not touched. Text that cannot be read gives an empty string,
        // which matches none of the expected copies.
        ViewTransform view;
        CDrawMap copied{view};
        std::string names;
        if (copied.readMapText(canvas.copiedFigures()))
            for (const Figure* f = copied.firstFigure; f; f = f->next) names += f->name;
        return names;
    }
    static std::vector<Point> vertices(const Figure& f) {
        std::vector<Point> list;
        for (const FigurePoint* p = f.points; p; p = p->next) list.push_back({p->x, p->y});
        return list;
    }
    std::string summary() const {
        return "figures " + order() + ", current " + (canvas.currentFigure() ? canvas.currentFigure()->name : "none") +
               ", copied " + copiedNames() + ", tool " + std::to_string(static_cast<int>(canvas.tool())) + ", file " +
               canvas.document().filePath();
    }

    // Order matters: canvas is built on host, so host comes first and is destroyed after it, and
    // folder outlives both.
    QTemporaryDir folder;
    ScriptedHost host;
    CChildView canvas{host};
    int abouts = 0;
    int manuals = 0;
    int exits = 0;
    bool statusBar = true;
    bool toolBar = true;

private:
    Figure* add(int type, const char* name, std::vector<Point> points, int selected) {
        Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
        f->type = type;
        f->name = name;
        f->fillColor = kSceneFill;
        f->lineWidth = 1;
        f->textSize = 15;
        f->selected = selected;
        for (Point p : points) CCanvasBuilder(canvas).appendVertex(f, p.x, p.y);
        f->pointCount = static_cast<int>(points.size());
        CCanvasBuilder(canvas).drawing().appendFigure(f);
        return f;
    }

    std::filesystem::path previous_;
};

// The names of the figures a drawing file holds, bottom to top.
std::string namesInFile(const std::string& path) {
    ViewTransform view;
    CDrawMap drawing(view);
    std::string names;
    if (std::filesystem::exists(path) && drawing.loadFromFile(path))
        for (const Figure* f = drawing.firstFigure; f; f = f->next) names += f->name;
    drawing.clearFigures();
    return names;
}

// A drawing file holding the one line "D".
void writeOtherDrawing(const std::string& path) {
    ViewTransform view;
    CDrawMap drawing(view);
    Figure* f = drawing.makeFigure();
    f->type = Line;
    f->name = "D";
    drawing.appendPoint(f, drawing.makePoint(10, 20));
    drawing.appendPoint(f, drawing.makePoint(30, 40));
    f->pointCount = 2;
    drawing.appendFigure(f);
    EXPECT_TRUE(drawing.saveToFile(path));
    drawing.clearFigures();
}

// Passes when every fact holds; otherwise names the first that does not.
::testing::AssertionResult facts(std::initializer_list<std::pair<const char*, bool>> list) {
    // The caller's conditions are all worked out before this loop starts, so an earlier fact does
    // not shield a later one: a null or size check has to stand in the same condition as the
    // access it guards.
    for (const auto& [what, holds] : list)
        if (!holds) return ::testing::AssertionFailure() << "not so: " << what;
    return ::testing::AssertionSuccess();
}

// One operation of the editor: the rows that run it, what its drawing needs
// beyond the common one (dialog answers above all), and its effect there.
struct Effect {
    const char* what;
    // Needs at least one id: the second test takes the first as the operation's representative and
    // runs that row's operation.
    std::vector<int> rows;
    std::function<void(Bench&)> prepare;
    std::function<::testing::AssertionResult(Bench&)> holds;  // null: the rows run nothing
};

Effect choosesTool(const char* what, int row, ToolKind code) {
    // The canvas starts on a tool other than the row's, otherwise the check could pass without the
    // row doing anything: the select row starts from pan, the pan row and the others from select.
    // This also lets a row's check mark move.
    return {what,
            {row},
            [code](Bench& b) { b.canvas.setTool(code == ToolKind::select ? ToolKind::pan : ToolKind::select); },
            [code](Bench& b) {
                return facts({{"the tool is the row's", b.canvas.tool() == code}});
            }};
}

Effect picksColor(const char* what, std::vector<int> rows, int Figure::*field, int (CChildView::*current)() const) {
    return {what, std::move(rows), [](Bench& b) { b.host.colorAnswers = {kChosenColor}; },
            [field, current](Bench& b) {
                // field says which colour of a figure to read, and current which of the canvas's
                // colours goes with it. C's name is tested because figure() returns an empty
                // figure for a missing one, whose colour could also differ from the chosen one.
                return facts({{"both selected figures take the colour",
                               b.figure("A").*field == kChosenColor && b.figure("B").*field == kChosenColor},
                              {"the unselected one keeps its own",
                               b.figure("C").*field != kChosenColor && !b.figure("C").name.empty()},
                              {"new figures take it", (b.canvas.*current)() == kChosenColor}});
            }};
}

// Figure A, selected beside the current B, ends with these vertices.
Effect reshapesA(const char* what, int row, const char* fact, std::vector<Point> expected) {
    // B is the model. Aligning tops brings A's first point from y 1000 to 4000, and 3000 is added
    // to the other points' y as well; aligning left sides adds 4000 to each x. Taking B's size
    // keeps the first point at (1000, 1000) and turns 2000 by 1000 into 4000 by 3000.
    return {what, {row}, nullptr, [fact, expected](Bench& b) {
                return facts({{fact, Bench::vertices(b.figure("A")) == expected}});
            }};
}

// A fit that did nothing would leave the zoom at its maximum, not at the 1 or 9 that the two fit
// rows expect.
void startsZoomedIn(Bench& b) { CCanvasBuilder(b.canvas).view().zoomPercent = ViewTransform::kMaxZoomPercent; }
void atZoom100(Bench& b) {
    // A round starting zoom makes the tool's step easy to read, 110 or 90, and the zero origin
    // fixes which world point lies at the window's centre.
    CCanvasBuilder(b.canvas).view().zoomPercent = 100;
    CCanvasBuilder(b.canvas).view().worldOrigin = {0, 0};
}
// Whether the world point shows at the scripted window's centre pixel, within a pixel.
bool centredAt(const Bench& b, Point world) {
    // Going from world to screen uses both zoom and origin, so both have to be right. Halving an
    // odd window side and placing points on whole pixels both round, hence the pixel of leeway.
    const Point s = b.canvas.view().worldToScreen(world);
    const QSize window = b.host.canvasWindowSize();
    return std::abs(s.x - window.width() / 2) <= 1 && std::abs(s.y - window.height() / 2) <= 1;
}

// clang-format off
const std::vector<Effect> kEffects = {
    // 文件(&F)
    {"new drawing", {cmd::fileNew},
     [](Bench& b) { b.host.settingsAnswers = {SettingsValues{QStringLiteral("plan2"), 500, 400}}; },
     [](Bench& b) {
         return facts({{"the figures are gone", b.order().empty()},
                       {"no file any more", b.canvas.document().filePath().empty()}});
     }},
    {"open", {cmd::fileOpen},
     [](Bench& b) {
         writeOtherDrawing(b.at("other.map"));
         b.host.fileAnswers = {QString::fromStdString(b.at("other.map"))};
     },
     [](Bench& b) {
         return facts({{"the chosen file's figures are shown", b.order() == "D"},
                       {"the chosen file is the drawing's", b.canvas.document().filePath() == b.at("other.map")}});
     }},
    {"save", {cmd::fileSave}, [](Bench& b) { CCanvasBuilder(b.canvas).unsaved(); },
     [](Bench& b) {
         // The drawing is marked as changed beforehand, so the zero is the work of the save. An
         // empty dialog list tells this row from save as.
         return facts({{"the drawing's own file holds it", namesInFile(b.at("plan.map")) == "ABC"},
                       {"no file was asked for", b.host.fileDialogs.empty()},
                       {"the changes count as saved", b.canvas.document().modified() == 0}});
     }},
    {"save as", {cmd::fileSaveAs},
     [](Bench& b) { b.host.fileAnswers = {QString::fromStdString(b.at("copy"))}; },
     [](Bench& b) {
         // The dialog's answer is "copy" without an ending, and the command adds .map: both the
         // file written and the drawing's path must have it.
         return facts({{"the chosen file holds the drawing", namesInFile(b.at("copy.map")) == "ABC"},
                       {"the chosen file is the drawing's", b.canvas.document().filePath() == b.at("copy.map")}});
     }},
    {"export picture", {cmd::exportPicture}, nullptr,
     [](Bench& b) {
         // Since the check itself paints, the second test paints after the other operations too,
         // and the file must then still be absent.
         QImage window(400, 300, QImage::Format_RGB32);
         b.canvas.onPaint(window, window.rect());  // the export is written at the next paint
         return facts({{"the picture file is written",
                        std::filesystem::is_regular_file(b.at(texts::kExportFile))}});
     }},
    {"settings", {cmd::settings},
     [](Bench& b) { b.host.settingsAnswers = {SettingsValues{QStringLiteral("plan2"), 500, 400}}; },
     [](Bench& b) {
         // The entered 500 by 400 become 50000 by 40000 in the sheet, a factor of 100. The figures
         // must stay, which tells this from a new drawing.
         return facts({{"the title is the entered one", b.canvas.document().sheet().title == "plan2"},
                       {"the sheet has the entered size",
                        b.canvas.document().sheet().width == 50000 && b.canvas.document().sheet().height == 40000},
                       {"the figures stay", b.order() == "ABC"}});
     }},
    {"export a picture file", {cmd::exportPictureFile},
     [](Bench& b) { b.host.fileAnswers = {QString::fromStdString(b.at("sheet.svg"))}; },
     [](Bench& b) {
         return facts({{"a picture file was asked for",
                        !b.host.fileDialogs.empty() && b.host.fileDialogs.back() == FileDialogKind::picture},
                       {"the chosen file is written", std::filesystem::is_regular_file(b.at("sheet.svg"))}});
     }},
    {"print", {cmd::filePrint}, nullptr,
     [](Bench& b) {
         // Print and preview both end in printJobs; the flag in second is false for one and true
         // for the other, and it alone separates the two rows.
         return facts({{"the sheet went to the print dialog",
                        b.host.printJobs.size() == 1 && !b.host.printJobs[0].second}});
     }},
    {"print preview", {cmd::filePrintPreview}, nullptr,
     [](Bench& b) {
         return facts({{"the sheet went to the print preview",
                        b.host.printJobs.size() == 1 && b.host.printJobs[0].second}});
     }},
    {"exit", {cmd::appExit}, nullptr, [](Bench& b) { return facts({{"the frame was told to exit", b.exits == 1}}); }},

    // 编辑(&E), the accelerators nothing handles, and the quick menu's copies of them
    {"cut the selection", {cmd::editCut}, nullptr,
     [](Bench& b) {
         // Cut takes both selected figures and leaves "C"; delete takes the current B alone and
         // leaves "AC". The undo prompt must name the cut as the latest step.
         return facts({{"the selection is gone, the others stay", b.order() == "C"},
                       {"the selection is the copy", b.copiedNames() == "AB"},
                       {"one step undoes it", b.canvas.undoPrompt() == QStringLiteral("撤消：剪切")}});
     }},
    {"delete the current figure", {cmd::editDelete, cmd::ctxDelete}, nullptr,
     [](Bench& b) {
         return facts({{"the current figure is gone, the others stay", b.order() == "AC"},
                       {"the copy stays as it was", b.copiedNames() == "C"}});
     }},
    {"copy the selection", {cmd::editCopy, cmd::ctxCopy}, nullptr,
     [](Bench& b) {
         return facts({{"the selection is the copy", b.copiedNames() == "AB"},
                       {"the figures stay", b.order() == "ABC"}});
     }},
    {"paste the copied figure", {cmd::editPaste, cmd::ctxPaste}, nullptr,
     [](Bench& b) {
         // lastFigure is the top of the pile. C ran from (20000, 3000) to (25000, 5000), so the
         // copy is 1000 further along both axes, which is ten pixels at this view's zoom.
         const Figure* top = b.canvas.document().drawing().lastFigure;
         return facts({{"a copy of the copied figure is on top", b.order() == "ABCC"},
                       {"the copy is current", b.canvas.currentFigure() == top},
                       {"the copy lies ten pixels off",
                        top && Bench::vertices(*top) == std::vector<Point>{{21000, 4000}, {26000, 6000}}}});
     }},
    {"undo", {cmd::editUndo}, [](Bench& b) { b.renameCurrent(); },
     [](Bench& b) {
         return facts({{"the renamed figure has its old name", b.order() == "ABC"},
                       {"the renaming can be redone", b.canvas.canRedo()}});
     }},
    {"redo", {cmd::editRedo},
     [](Bench& b) {
         b.renameCurrent();
         b.canvas.undo();
     },
     [](Bench& b) { return facts({{"the figure is renamed again", b.order() == "AmovedC"}}); }},
    {"nothing", {cmd::nextPane, cmd::prevPane}, nullptr, nullptr},

    // 查看(&V)
    {"status bar switch", {cmd::viewStatusBar}, nullptr,
     [](Bench& b) { return facts({{"the status bar is hidden", !b.statusBar}}); }},
    {"tool bar switch", {cmd::viewToolBar}, nullptr,
     [](Bench& b) { return facts({{"the tool bar is hidden", !b.toolBar}}); }},
    {"grid switch", {cmd::toggleGrid}, nullptr,
     [](Bench& b) { return facts({{"the grid is shown", b.canvas.showGrid() == 1}}); }},
    {"background picture switch", {cmd::toggleBackgroundPicture}, nullptr,
     [](Bench& b) { return facts({{"the background picture is shown", b.canvas.showBackgroundPicture() == 1}}); }},
    {"change background picture", {cmd::changeBackgroundPicture},
     [](Bench& b) {
         QImage picture(6, 4, QImage::Format_RGB32);
         picture.fill(Qt::red);
         EXPECT_TRUE(picture.save(QString::fromStdString(b.at("back.bmp")), "BMP"));
         b.host.fileAnswers = {QString::fromStdString(b.at("back.bmp"))};
     },
     [](Bench& b) {
         return facts({{"the chosen picture is loaded", b.canvas.backgroundPicture().size() == QSize(6, 4)}});
     }},
    {"change background colour", {cmd::changeBackgroundColor},
     [](Bench& b) { b.host.colorAnswers = {kChosenColor}; },
     [](Bench& b) { return facts({{"the sheet takes the colour", b.canvas.backgroundColor() == kChosenColor}}); }},
    {"fit the sheet", {cmd::zoomToSheet}, startsZoomedIn,
     [](Bench& b) {
         // The sheet is 101900 by 66800 units, so (50950, 33400) must lie at the window's centre;
         // this catches a fit that sets the zoom but not the origin.
         return facts({{"the default sheet is too wide at 2", b.canvas.view().zoomPercent == 1},
                       {"its centre is in the window's", centredAt(b, {101900 / 2, 66800 / 2})}});
     }},
    {"fit the selection", {cmd::zoomToSelection}, startsZoomedIn,
     [](Bench& b) {
         // A and B together reach from (1000, 1000) to (9000, 7000), which is 8000 by 6000 about
         // (5000, 4000). C lies outside and must not count.
         return facts({{"A and B fit at 9", b.canvas.view().zoomPercent == 9},
                       {"their centre is in the window's", centredAt(b, {5000, 4000})}});
     }},
    {"zoom step in", {cmd::zoomInStep}, atZoom100,
     [](Bench& b) {
         return facts({{"the zoom tool's step", b.canvas.view().zoomPercent == 110},
                       {"about the window's centre", centredAt(b, {400, 300})}});
     }},
    {"zoom step out", {cmd::zoomOutStep}, atZoom100,
     [](Bench& b) {
         return facts({{"the zoom tool's step", b.canvas.view().zoomPercent == 90},
                       {"about the window's centre", centredAt(b, {400, 300})}});
     }},

    // 基本图形绘制
    {"drawing switch", {cmd::toggleDrawing}, nullptr,
     [](Bench& b) { return facts({{"drawing is switched off", b.canvas.drawingEnabled() == 0}}); }},
    choosesTool("line tool", cmd::toolLine, ToolKind::line),
    choosesTool("triangle tool", cmd::toolTriangle, ToolKind::triangle),
    choosesTool("quadrilateral tool", cmd::toolQuadrilateral, ToolKind::quadrilateral),
    choosesTool("polyline tool", cmd::toolPolyline, ToolKind::polyline),
    choosesTool("circle tool", cmd::toolCircle, ToolKind::circle),
    choosesTool("point tool", cmd::toolPoint, ToolKind::point),
    choosesTool("bitmap tool", cmd::toolBitmap, ToolKind::bitmap),

    // 基本图形编辑 and the quick menu
    choosesTool("select tool", cmd::toolSelect, ToolKind::select),
    picksColor("line colour", {cmd::pickLineColor, cmd::ctxLineColor}, &Figure::lineColor,
               &CChildView::currentLineColor),
    picksColor("fill colour", {cmd::pickFillColor, cmd::ctxFillColor}, &Figure::fillColor,
               &CChildView::currentFillColor),
    picksColor("text colour", {cmd::pickTextColor, cmd::ctxTextColor}, &Figure::textColor,
               &CChildView::currentTextColor),
    {"remove fill", {cmd::removeFill, cmd::ctxRemoveFill}, nullptr,
     [](Bench& b) {
         // Unlike the colour rows, which paint both selected figures, this one acts on the current
         // figure alone, so A's fill must still be the scene's.
         return facts({{"the current figure has no fill", b.figure("B").fillColor == kNoFill},
                       {"the other selected one keeps its fill", b.figure("A").fillColor == kSceneFill}});
     }},
    reshapesA("align first points' tops", cmd::alignTop, "the first points' tops are equal",
              {{1000, 4000}, {3000, 4000}, {3000, 5000}, {1000, 5000}}),
    reshapesA("align first points' left sides", cmd::alignLeft, "the first points' left sides are equal",
              {{5000, 1000}, {7000, 1000}, {7000, 2000}, {5000, 2000}}),
    reshapesA("same size", cmd::sameSize, "A takes B's size from its own first point",
              {{1000, 1000}, {5000, 1000}, {5000, 4000}, {1000, 4000}}),

    // 基本操作
    choosesTool("pan tool", cmd::toolPan, ToolKind::pan),
    choosesTool("zoom-in tool", cmd::toolZoomIn, ToolKind::zoomIn),
    choosesTool("zoom-out tool", cmd::toolZoomOut, ToolKind::zoomOut),
    choosesTool("measure tool", cmd::toolMeasure, ToolKind::measure),

    // 帮助(&H)
    {"about", {cmd::appAbout}, nullptr, [](Bench& b) { return facts({{"the about box was shown", b.abouts == 1}}); }},
    {"manual", {cmd::manual}, nullptr, [](Bench& b) { return facts({{"the manual was shown", b.manuals == 1}}); }},

    // the rest of the quick menu
    {"send to bottom", {cmd::ctxToBottom}, nullptr,
     [](Bench& b) { return facts({{"the current figure went to the bottom", b.order() == "BAC"}}); }},
    {"bring to top", {cmd::ctxToTop}, nullptr,
     [](Bench& b) { return facts({{"the current figure came to the top", b.order() == "ACB"}}); }},
    {"properties", {cmd::ctxProperties},
     [](Bench& b) { b.host.propertiesAnswers = {PropertiesValues{QStringLiteral("door"), 3, 20}}; },
     [](Bench& b) {
         const Figure* f = b.canvas.currentFigure();
         return facts({{"the current figure takes the entered values",
                        f != nullptr && f->name == "door" && f->lineWidth == 3 && f->textSize == 20}});
     }},
};
// clang-format on

std::vector<const Effect*> effectsOf(int id) {
    // An id listed twice is found twice, even within one entry, so the caller can insist on
    // exactly one. The pointers go into kEffects, which lasts for the whole run.
    std::vector<const Effect*> found;
    for (const Effect& e : kEffects)
        for (int row : e.rows)
            if (row == id) found.push_back(&e);
    return found;
}

std::string nameOf(const Command& row) {
    const char* text = *row.text ? row.text : row.keys;
    return "command " + std::to_string(row.id) + " “" + text + "”";
}

// The window's menus and the quick menu, built on a bench as the frame builds them.
class Menus {
public:
    explicit Menus(CommandTarget& target) {
        for (const MenuLayout& layout : menuBarLayout()) menus_.emplace_back(buildMenu(layout, nullptr, target));
        // The quick menu goes last, so find prefers the window's menu when an id is on both.
        menus_.emplace_back(buildMenu(contextMenuLayout(), nullptr, target));
    }
    QAction* find(int id) const {
        for (const auto& menu : menus_)
            if (QAction* item = findAction(*menu, id)) return item;
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<QMenu>> menus_;
};

// Opens the menu that holds the item, which asks its enable rules and check
// marks again; whether the item is checked then.
bool openMenuOf(QAction& item) {
    // The menus are not put on screen here, so the signal is sent by hand. The cast is unchecked:
    // the item's parent must be the QMenu it sits in.
    emit static_cast<QMenu*>(item.parent())->aboutToShow();
    return item.isChecked();
}

struct Click {
    bool ran = false;
    bool markMoved = false;
};

// A click on the row's menu item after its menu opened. A row on no menu runs
// as its accelerator runs it.
Click click(Bench& bench, const Menus& menus, int id) {
    QAction* item = menus.find(id);
    // A row off the menus has no mark to move, so a row with a check rule has to be on a menu or
    // the first test fails.
    if (item == nullptr) return {runCommand(id, bench), false};
    const bool markBefore = openMenuOf(*item);
    if (!item->isEnabled()) return {};
    item->trigger();
    // A checkable action flips its own mark when triggered, so the menu is opened again first: the
    // mark then follows the command's check rule and not just the click.
    return {true, openMenuOf(*item) != markBefore};
}

}  // namespace

TEST(CommandTable, EveryRowHasItsOwnEffectWhenItsMenuItemIsClicked) {
    for (const Command& row : commandTable()) {
        SCOPED_TRACE(nameOf(row));
        const std::vector<const Effect*> found = effectsOf(row.id);
        // Neither a row without an effect nor one with two can be judged; the failure is noted and
        // the loop goes on, so one run reports every such row.
        if (found.size() != 1) {
            ADD_FAILURE() << found.size() << " expected effects for this row: list its id in one entry of kEffects";
            continue;
        }
        const Effect& effect = *found.front();
        // A fresh bench for each row keeps one row's changes out of the next. It is declared
        // before the menus, which act on it, and so is destroyed after them.
        Bench bench;
        if (effect.prepare) effect.prepare(bench);
        const Menus menus(bench);
        const Click c = click(bench, menus, row.id);
        if (!effect.holds) {
            EXPECT_FALSE(c.ran) << "runs something where nothing was expected: give it its own entry in kEffects";
            continue;
        }
        if (!c.ran) {
            ADD_FAILURE() << "disabled on the drawing prepared for it";
            continue;
        }
        EXPECT_TRUE(effect.holds(bench)) << "expected “" << effect.what << "”; " << bench.summary();
        if (row.checked) {
            EXPECT_TRUE(c.markMoved) << "its check mark did not move";
        }
    }
    // The other direction: an id left in kEffects after its row went from the table is reported
    // with the effect's name.
    for (const Effect& effect : kEffects)
        for (int id : effect.rows) EXPECT_NE(findCommand(id), nullptr) << effect.what << ": no row " << id;
}

// What makes the first test fail when a row runs another row's operation: on
// the drawing prepared for one effect, every other operation misses it.
TEST(CommandTable, NoOtherOperationHasARowsEffect) {
    for (const Effect& own : kEffects) {
        if (!own.holds) continue;
        for (const Effect& other : kEffects) {
            const Command* row = findCommand(other.rows.front());
            // Skips the effect's own operation, entries that run nothing and ids with no operation
            // to call; the first test reports ids with no row.
            if (&other == &own || !other.holds || row == nullptr || row->run == nullptr) continue;
            Bench bench;
            if (own.prepare) own.prepare(bench);
            // Called directly, past the menu's enable rules, and with the dialog answers prepared
            // for the other effect, so an operation may find answers meant for another row or none
            // at all.
            row->run(bench);
            EXPECT_FALSE(own.holds(bench)) << "“" << other.what << "” has the effect of “" << own.what << "”";
        }
    }
}
