#include "canvas/DrawingLoad.h"

#include <utility>

CDrawingLoad::CDrawingLoad(std::string path) : path_(std::move(path)) { drawing.reportReadingTo(&progress_); }

void CDrawingLoad::read() {
    try {
        if (!drawing.loadFromFile(path_)) {
            outcome_ = Outcome::unreadable;
            fileError_ = drawing.lastFileError();
            return;
        }
    } catch (const CArchiveException&) {
        outcome_ = progress_.stop ? Outcome::stopped : Outcome::badFormat;
        return;
    }
    if (progress_.stop) {
        outcome_ = Outcome::stopped;
    } else if (drawing.lastLoadReport().illegalData) {
        outcome_ = Outcome::illegalData;
    } else {
        outcome_ = Outcome::opened;
        // Built here, the index is one thing less for the first paint to wait for.
        drawing.prepareFigureIndex();
    }
}
