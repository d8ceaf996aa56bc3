// New, Open, Save, Save As, the question at exit and the way back from a copy
// of unsaved work: the canvas's side of them. The document reads and writes the
// file (Document.cpp); here a gesture still held down is ended first, so that
// what it moved counts, and New asks for the sheet's settings.
#include <filesystem>
#include <system_error>

#include "canvas/ChildView.h"

void CChildView::forgetFigureReferences() {
    currentFigure_ = nullptr;
    grabbedVertex_ = nullptr;
}

bool CChildView::settleUnsavedChanges() {
    endDragStep();  // a drag still held down has moved figures: that counts too
    return document_.settleUnsavedChanges();
}

void CChildView::fileNew() {
    if (!settleUnsavedChanges() || !runSettings()) return;  // cancelling either cancels New
    document_.startNew();
}

void CChildView::fileOpen() {
    const std::optional<QString> chosen = host.chooseFile(FileDialogKind::openMap);
    if (chosen) openFile(*chosen);  // cancelled: nothing is read, nothing is written
}

void CChildView::openFile(const QString& chosen) {
    const std::string path = chosen.toStdString();
    // Unsaved changes are asked about as before New. A file that cannot be read
    // keeps the drawing, and its path is not taken on, so a later Save cannot
    // overwrite that file with this drawing.
    if (!settleUnsavedChanges() || !document_.read(path)) return;
    document_.takeOpenedFile(path);
}

// A name that does not exist yet starts a drawing that Save will create.
void CChildView::openAtStart(const QString& path) {
    std::error_code error;
    if (!std::filesystem::exists(path.toStdString(), error)) {
        document_.takeNewFile(path.toStdString());
        return;
    }
    if (document_.read(path.toStdString())) document_.takeOpenedFile(path.toStdString());
}

void CChildView::fileSave() {
    endDragStep();
    document_.save();
}

void CChildView::fileSaveAs() {
    endDragStep();
    document_.saveAs();
}

bool CChildView::confirmClose() { return settleUnsavedChanges(); }

bool CChildView::restoreRecoverySnapshot(const std::string& bytes, const std::string& originalPath) {
    return document_.restoreSnapshot(bytes, originalPath);
}
