#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "canvas/Document.h"
#include "canvas/EditorHost.h"
#include "canvas/History.h"
#include "canvas/PaintPlan.h"
#include "canvas/SteadyChange.h"
#include "canvas/tools/ToolKind.h"
#include "files/FileAccess.h"
#include "model/DrawMap.h"
#include "model/Figure.h"
#include "model/ViewTransform.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"

enum class PictureFormat;  // render/SheetFiles.h
class CTool;               // canvas/tools/Tool.h
class CDrawingLoad;        // canvas/DrawingLoad.h

// Windows virtual-key codes of the keys the canvas handles itself.
enum VirtualKey : int { vkEscape = 27, vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40 };

// The canvas: the document it edits, the editor's own state, every event
// handler and command. It reaches the window system only through its EditorHost.
//
// The handlers live in one file per concern:
//   ChildView.cpp           construction, pointer tracking, the current tool, events
//   ChildView_Paint.cpp     painting the window, again only where it changed
//   ChildView_Select.cpp    picking and the rubber band
//   ChildView_Create.cpp    the attributes of new figures and the step that adds them
//   ChildView_Reshape.cpp   dragging figures and vertices, vertex insertion
//   ChildView_View.cpp      zoom, wheel, pan, measure
//   ChildView_Edit.cpp      copy, cut, paste, delete, stacking, alignment
//   ChildView_Keys.cpp      arrow keys
//   ChildView_Figure.cpp    right button, context menu, properties, colours
//   ChildView_Document.cpp  New, Open, Save, Save As, the question at exit, a copy of
//                           unsaved work brought back (the document, Document.cpp, reads
//                           and writes the file)
//   ChildView_Sheet.cpp     settings, grid, background picture and colour
//   ChildView_Export.cpp    the picture export
//   ChildView_History.cpp   undo and redo: the steps every change of the drawing is made of
// What each tool makes of the mouse lives in its class in tools/ (Tools.h).
class CChildView {
public:
    explicit CChildView(EditorHost& host);
    ~CChildView();
    CChildView(const CChildView&) = delete;
    CChildView& operator=(const CChildView&) = delete;

    // ---- state ----
    // The drawing, its sheet and file, its history and saved state.
    CDocument& document() { return document_; }
    const CDocument& document() const { return document_; }
    // The editor's own state: the view, the current figure and grabbed vertex,
    // the attributes of new figures, the gesture and the sheet's look.
    const ViewTransform& view() const { return view_; }
    Figure* currentFigure() const { return currentFigure_; }
    FigurePoint* grabbedVertex() const { return grabbedVertex_; }
    // What Copy took, as the text of a .map file: the figures as they were
    // then, whatever becomes of them. Empty when nothing was copied.
    const std::string& copiedFigures() const { return copiedFigures_; }
    int currentLineColor() const { return currentLineColor_; }
    int currentFillColor() const { return currentFillColor_; }
    int currentTextColor() const { return currentTextColor_; }
    int currentLineWidth() const { return currentLineWidth_; }
    int currentTextSize() const { return currentTextSize_; }
    Point pressPoint() const { return pressPoint_; }  // x == -1: no press in progress
    Point lastPoint() const { return lastPoint_; }
    const std::vector<Point>& polylinePoints() const { return polylinePoints_; }
    int backgroundColor() const { return backgroundColor_; }
    const QImage& backgroundPicture() const { return backgroundPicture_; }  // null when none is loaded
    int showGrid() const { return showGrid_; }
    int showBackgroundPicture() const { return showBackgroundPicture_; }
    int drawingEnabled() const { return drawingEnabled_; }
    int pointerOutside() const { return pointerOutside_; }
    int exportPending() const { return exportPending_; }  // the export waits for the next paint
    const CFigureRenderer& renderer() const { return renderer_; }

    // ---- events (canvas pixels; onContextMenu takes a global screen point) ----
    void onLeftButtonDown(Point p);
    void onLeftButtonUp(Point p);
    void onMouseMove(Point p);
    void onLeftButtonDoubleClick(Point p);
    void onMouseWheel(int delta, Point p);
    void onRightButtonDown(Point p);
    void onContextMenu(Point screenPosition);
    void onKeyDown(int virtualKey);
    CursorShape cursorShape() const;
    // Paints the client area into window (Format_RGB32, the window's size).
    // When window still holds the last paint at the same view, only where the
    // drawing or the preview changed is painted again. A window picture with a
    // device pixel ratio above 1 is painted at that many pixels per window
    // point; updateRect is in its pixels.
    void onPaint(QImage& window, const QRect& updateRect);
    // The whole client area painted afresh, as onPaint paints it at first.
    void paintAfresh(QImage& window);
    // The window is about to close: asks about unsaved changes (Yes saves);
    // false keeps the editor open (Cancel, or a save that failed).
    bool confirmClose();

    // ---- enable rules ----
    bool hasFigures() const { return document_.hasFigures(); }
    bool hasCurrentFigure() const { return currentFigure_ != nullptr; }
    // Something to paste: a copy made here, or figures on the system clipboard.
    bool hasCopiedFigure() const;
    bool canSave() const { return document_.canSave(); }
    bool toolCommandEnabled(ToolKind code) const;

    // ---- commands ----
    // The tool's command: a fresh start with it, when its enable rule allows.
    void chooseTool(ToolKind code);
    // Makes code the current tool as things stand, without the command's
    // enable rule or fresh start (so the right button drops back to select).
    void setTool(ToolKind code);
    ToolKind tool() const;
    // What the current tool draws over the picture, as the paint takes it.
    ToolPreview toolPreview() const;
    void toggleDrawing();

    // Copies the selection, in stacking order, when the current figure is part
    // of it, or else the current figure alone.
    void copyCurrentFigure();
    // Copies as Copy does, then deletes what was copied, as one step.
    void cutCurrentFigure();
    // Pastes the figures on the system clipboard, or else the last copy made
    // here, as one step; the pasted figures are the selection.
    void pasteCopiedFigure();
    void deleteCurrentFigure();
    void sendToBottom();
    void bringToTop();
    void alignFirstPointsTop();
    void alignFirstPointsLeft();
    void makeQuadrilateralsSameSize();

    void pickLineColor();
    void pickFillColor();
    void pickTextColor();
    void removeFill();
    void editProperties();

    void fileNew();
    void fileOpen();
    void fileSave();
    void fileSaveAs();
    // Opens a drawing named on the command line, as Open does with a chosen file.
    void openAtStart(const QString& path);
    // Open's steps for a file chosen elsewhere (the recent drawings, a drop).
    void openFile(const QString& path);
    // Files from this size on are read on a worker while the window goes on
    // answering; smaller ones are read at once.
    std::uintmax_t backgroundOpenBytes = 1u << 20;
    // A file is being read in the background: until it is in, input that would
    // change the drawing is held (holdForOpen).
    bool opening() const { return opening_ != nullptr; }
    // Stops the file being read; the drawing stays as it was before the open.
    void cancelOpen();
    // What input that would change the drawing asks first: while a file is
    // being read, whether to stop reading it. True when the input must not go
    // on, which is while a file is being read.
    bool holdForOpen();

    void editSettings();
    void toggleGrid();
    void toggleBackgroundPicture();
    void changeBackgroundPicture();
    void changeBackgroundColor();

    // The view commands (ChildView_View.cpp): the whole sheet or the selection
    // as large as it fits the window, centred; one zoom step about the window's
    // centre, the step of the zoom tools.
    void zoomToSheet();
    void zoomToSelection();
    void zoomInStep();
    void zoomOutStep();

    void exportPicture();
    // 导出图片: the whole sheet at the current zoom in the format the chosen file
    // names, painted now and written by a worker.
    void exportPictureFile();
    void printSheet();
    void previewPrint();

    // Undo and redo; the prompts name the step, as in "撤消：移动". A figure
    // the tool has half made is what undo drops first.
    bool canUndo() const;
    bool canRedo() const { return document_.history().toRedo() != nullptr; }
    QString undoPrompt() const;
    QString redoPrompt() const;
    // The names of the steps undo and redo would take (UTF-8); nullptr for none.
    const char* undoStepName() const;
    const char* redoStepName() const;
    void undo();
    void redo();

    // Replaces the drawing with a copy of unsaved work (CDocument::snapshot)
    // that Save writes to originalPath; false (and reported) when it is not a drawing.
    bool restoreRecoverySnapshot(const std::string& bytes, const std::string& originalPath);

    // ---- the steps the tools (tools/) are made of ----
    void requestRepaint() { host.requestRepaint(); }
    // selection (ChildView_Select.cpp)
    void pickAt(Point p);
    void selectInRubberBand(Point release);
    // creation (ChildView_Create.cpp)
    Figure* newFigure(int type);  // attributes of every new figure, not yet linked
    void addNewFigure(Figure* f);
    // moving and reshaping (ChildView_Reshape.cpp, ChildView_Keys.cpp)
    void dragStep(Point s);
    bool insertVertexAt(Point p);
    void nudgeSelection(int virtualKey);
    // view gestures (ChildView_View.cpp)
    void zoomInAt(Point c);
    void zoomOutAt(Point c);
    void wheelZoomIn(Point c);
    void wheelScroll(int delta);
    void panRelease();

private:
    // The tools (tools/) work on the gesture state through their base.
    friend class CTool;
    friend class CCanvasBuilder;  // tests/canvas/CanvasBuilder.h: the state tests start from

    ViewTransform view_;
    CDocument document_;                      // shares view_
    CDrawMap& drawing = document_.drawing();  // the document's, as the handlers name it
    CFigureRenderer renderer_;
    Figure* currentFigure_ = nullptr;  // not owning
    std::string copiedFigures_;
    FigurePoint* grabbedVertex_ = nullptr;  // not owning
    int backgroundColor_ = kDefaultBackgroundColor;
    int currentLineColor_ = 0;
    int currentFillColor_ = 0xFFFFFF;
    int currentTextColor_ = 0;
    int currentLineWidth_ = 1;
    int currentTextSize_ = 15;
    Point pressPoint_{-1, 0};
    Point lastPoint_{0, 0};
    std::vector<Point> polylinePoints_;
    int showGrid_ = 0;
    int showBackgroundPicture_ = 0;
    int drawingEnabled_ = 0;
    int pointerOutside_ = 0;
    QImage backgroundPicture_;
    int exportPending_ = 0;

    // pointer tracking: clamps to the sheet, sets pointerOutside, shows the status
    Point trackPointer(Point p);
    SheetLook sheetLook() const;
    int sheetWidth() const { return document_.sheet().width; }
    int sheetHeight() const { return document_.sheet().height; }
    // What the canvas does when the document changes: it forgets figures that
    // are gone, and repaints for changes that its own steps did not make (their
    // gestures and commands repaint themselves, the selection with them).
    void documentChanged(const DocumentChange& change);
    bool makingStep_ = false;  // a step of the canvas is being kept, undone or redone
    // What the last paint left in the window, to repaint only what changed.
    std::optional<PaintedWindow> painted_;
    WindowAreaPictures areaPictures_;  // what repaints of parts of the window start from
    CSteadyChange steadyChange_;       // what a drag changes frame after frame

    // moving and reshaping (ChildView_Reshape.cpp)
    void moveSelection(Point s);
    void moveVertex(Point s);

    // view gestures (ChildView_View.cpp)
    void stepZoomBy(int step, Point c);
    void fitInWindow(WorldBox box);
    Point windowCentre() const;

    // settings (ChildView_Sheet.cpp): false when cancelled or refused
    bool runSettings();

    // export (ChildView_Export.cpp): called by onPaint after the window is painted
    void exportIfPending();
    // Paints a copy of the sheet into path on a worker, the selection's marks
    // as asked; finished runs on this thread before the closing message
    // (doneText, or failedText and the cause).
    void exportInBackground(PictureFormat format, SelectionMarks marks, const QString& path, const QString& doneText,
                            const QString& failedText, std::function<void()> finished);
    PrintJob printJob();

    // colours (ChildView_Figure.cpp)
    void applyChosenColor(int& currentColor, int Figure::*field, const char* stepName);

    // documents (ChildView_Document.cpp)
    // Reads path in place of the drawing, on a worker when it is large, then
    // runs opened; a failure is reported and leaves the drawing as it was.
    void openDrawing(const std::string& path, std::function<void()> opened);
    void finishOpen(const std::shared_ptr<CDrawingLoad>& load, const std::function<void()>& opened);
    // Whether the user stopped the file being read, when one is (asked).
    bool stopOpenIfAsked();
    std::shared_ptr<CDrawingLoad> opening_;  // the file being read in the background
    bool settleUnsavedChanges();             // the question before changes could be lost
    void forgetFigureReferences();
    void forgetReferencesTo(const Figure* f);

    // editing (ChildView_Edit.cpp)
    void removeCurrentFigure(const char* stepName);
    std::vector<Figure*> figuresToCopy() const;  // what Copy and Cut take
    void copyFigures(const std::vector<Figure*>& figures);

    // history (ChildView_History.cpp). Nothing else changes the figure list or
    // a figure in it: list changes are steps that apply themselves, and edits of
    // figures run inside a step that keeps what they changed.
    enum class Relink { outside, top, bottom };
    enum class Edit { vertices, attributes, nudge };
    void addFigureStep(Figure* f, const char* name);  // links f on top
    void relinkStep(Figure* f, Relink where, const char* name);
    void editFigures(Edit kind, const char* name, const std::vector<Figure*>& figures,
                     const std::function<void()>& change);
    void editSheet(const Sheet& sheet);  // extent and title
    // A drag changes the figures at every pointer move and is one step from the
    // press to the release: a move of the selection, or of one vertex.
    enum class Drag { selection, vertex };
    void beginDragStep(const char* name, const std::vector<Figure*>& figures, Drag kind = Drag::selection);
    void endDragStep();
    void record(std::unique_ptr<CStep> step);
    // The steps make records are one step named name (a single one stays as it
    // is): a command that changes many figures is undone at once. current is
    // the figure made current after an undo or a redo; null: the last step's.
    void groupSteps(const char* name, Figure* current, const std::function<void()>& make);
    std::vector<std::unique_ptr<CStep>>* gathering_ = nullptr;  // where record puts steps meanwhile
    void settleAfter(const CStep& step);
    // Undoes or redoes step on the document, as the history then notes.
    void replay(CStep& step, bool back);
    std::vector<Figure*> selectedFigures() const;
    std::unique_ptr<CStep> openDrag;  // the drag in progress, kept at its release
    std::vector<Figure*> dragged;     // the figures openDrag records, which its steps move
    // The last right press finished a figure (ChildView_Figure.cpp).
    bool finishedByRightPress_ = false;
    // One export is written at a time (GUI thread only).
    bool exportRunning = false;

    EditorHost& host;
    std::unique_ptr<CTool> tool_;  // never null
};
