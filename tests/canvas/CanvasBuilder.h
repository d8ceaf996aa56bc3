#pragma once
#include <string>
#include <utility>
#include <vector>

#include "canvas/ChildView.h"

// Puts a canvas into the state a test starts from, without the gestures and
// dialogs that would lead there: figures laid on the sheet as a file would
// bring them, a sheet, a file, a drawing marked saved or unsaved. Only tests
// and benchmarks build state this way; the editor changes its state through
// its operations, and tests read it through the canvas's accessors.
class CCanvasBuilder {
public:
    explicit CCanvasBuilder(CChildView& canvas) : canvas_(canvas) {}

    // The drawing's figure list, to lay figures on directly.
    CDrawMap& drawing() { return document().drawing_; }
    // A vertex made at (x, y) and put after f's last.
    CCanvasBuilder& appendVertex(Figure* f, int x, int y) {
        drawing().appendPoint(f, drawing().makePoint(x, y));
        return *this;
    }

    CCanvasBuilder& sheetWidth(int width) {
        Sheet sheet = document().sheet_;
        sheet.width = width;
        document().setSheet(sheet);
        return *this;
    }
    CCanvasBuilder& sheetHeight(int height) {
        Sheet sheet = document().sheet_;
        sheet.height = height;
        document().setSheet(sheet);
        return *this;
    }
    CCanvasBuilder& title(std::string gbk) {
        Sheet sheet = document().sheet_;
        sheet.title = std::move(gbk);
        document().setSheet(sheet);
        return *this;
    }
    // The drawing's file, as if it had been opened from there.
    CCanvasBuilder& filePath(std::string path) {
        document().setFilePath(path);
        return *this;
    }
    // As last saved, where the history stands now.
    CCanvasBuilder& saved() {
        document().history_.markSaved();
        return *this;
    }
    // With a change to save that no step accounts for.
    CCanvasBuilder& unsaved() {
        document().history_.markUnsaved();
        return *this;
    }
    CCanvasBuilder& modified(int isModified) { return isModified ? unsaved() : saved(); }

    // The editor's own state, to set as it would stand after some gestures.
    ViewTransform& view() { return canvas_.view_; }
    CFigureRenderer& renderer() { return canvas_.renderer_; }
    Figure*& currentFigure() { return canvas_.currentFigure_; }
    FigurePoint*& grabbedVertex() { return canvas_.grabbedVertex_; }
    std::string& copiedFigures() { return canvas_.copiedFigures_; }
    int& currentLineColor() { return canvas_.currentLineColor_; }
    int& currentFillColor() { return canvas_.currentFillColor_; }
    int& currentTextColor() { return canvas_.currentTextColor_; }
    int& currentLineWidth() { return canvas_.currentLineWidth_; }
    int& currentTextSize() { return canvas_.currentTextSize_; }
    Point& pressPoint() { return canvas_.pressPoint_; }
    Point& lastPoint() { return canvas_.lastPoint_; }
    std::vector<Point>& polylinePoints() { return canvas_.polylinePoints_; }
    int& backgroundColor() { return canvas_.backgroundColor_; }
    QImage& backgroundPicture() { return canvas_.backgroundPicture_; }
    int& showGrid() { return canvas_.showGrid_; }
    int& showBackgroundPicture() { return canvas_.showBackgroundPicture_; }
    int& drawingEnabled() { return canvas_.drawingEnabled_; }
    int& pointerOutside() { return canvas_.pointerOutside_; }
    int& exportPending() { return canvas_.exportPending_; }

private:
    CDocument& document() { return canvas_.document_; }
    CChildView& canvas_;
};
