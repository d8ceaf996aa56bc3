// The drawing as the bytes a save would write, kept in memory, and the way back
// from them. Where and when such copies go is the application's concern; the
// user's own file is never touched here.
#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

// The extent and title the drawing had before a copy was taken: a later Open
// whose file breaks off after its first line copies them out, as after any save.
struct DrawingSheet {
    int width;
    int height;
    std::string title;
};

}  // namespace

std::string CChildView::recoverySnapshot() {
    const DrawingSheet kept{drawing.canvasWidth, drawing.canvasHeight, drawing.title};
    copyIn();
    std::string bytes = drawing.toMapText();
    drawing.canvasWidth = kept.width;
    drawing.canvasHeight = kept.height;
    drawing.title = kept.title;
    return bytes;
}

bool CChildView::restoreRecoverySnapshot(const std::string& bytes, const std::string& originalPath) {
    const bool read = drawing.readMapText(bytes);
    if (!read) {
        host.showMessage(QString(), QString::fromUtf8(texts::kUnexpectedFormat), MessageIcon::error);
        return false;
    }
    forgetFigureReferences();
    copyOut();
    // The work is unsaved, and Save writes it where the user meant it to go.
    filePath = originalPath;
    noteFileOnDisk(filePath);
    modified = 1;
    clearHistory();  // its steps named the figures that are gone
    host.requestRepaint();
    return true;
}
