// New, Open, Save, Save As, the question at exit and the way back from a copy
// of unsaved work: the canvas's side of them. The document reads and writes the
// file (Document.cpp); here a gesture still held down is ended first, so that
// what it moved counts, New asks for the sheet's settings, and a large file is
// read on a worker while the window goes on answering.
#include <filesystem>
#include <system_error>

#include "canvas/ChildView.h"
#include "canvas/DrawingLoad.h"
#include "model/Texts.h"

namespace {

QString utf8(const char* text) { return QString::fromUtf8(text); }

QString openingText(int percent) { return QStringLiteral("正在打开… %1%").arg(percent); }

}  // namespace

void CChildView::forgetFigureReferences() {
    currentFigure_ = nullptr;
    grabbedVertex_ = nullptr;
}

void CChildView::openDrawing(const std::string& path, std::function<void()> opened) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < backgroundOpenBytes) {  // one that cannot be sized says why when it is read
        CDrawingLoad load(path);
        load.read();
        if (document_.takeOver(load)) opened();
        return;
    }
    auto load = std::make_shared<CDrawingLoad>(path);
    opening_ = load;
    host.showProgress(openingText(0), [this] { cancelOpen(); });
    host.repeatWhile([this, load] {
        if (opening_ != load) return false;
        host.showProgress(openingText(load->percent()), [this] { cancelOpen(); });
        return true;
    });
    host.runInBackground([load] { load->read(); },
                         [this, load, opened = std::move(opened)] { finishOpen(load, opened); });
}

void CChildView::finishOpen(const std::shared_ptr<CDrawingLoad>& load, const std::function<void()>& opened) {
    if (opening_ != load) return;  // cancelled: the drawing was never touched
    opening_.reset();
    host.endProgress();
    host.setStatusText(utf8(texts::kReady));
    if (!document_.takeOver(*load)) return;
    opened();
    // The drawing that was replaced is freed on the worker: at a million
    // figures that is time the first paint would otherwise wait for.
    host.runInBackground([load] { load->drawing.clearFigures(); }, nullptr);
}

void CChildView::cancelOpen() {
    if (!opening_) return;
    opening_->stop();
    opening_.reset();
    host.endProgress();
    host.setStatusText(QStringLiteral("已取消打开，图形没有改变。"));
}

bool CChildView::stopOpenIfAsked() {
    if (!opening_) return false;
    const QString path = QString::fromStdString(opening_->path());
    if (!host.askYesNo(utf8(texts::kNoticeCaption),
                       QStringLiteral("正在打开“%1”，打开完成之前不能修改图形。\n要取消打开吗？").arg(path),
                       MessageIcon::information))
        return false;
    cancelOpen();
    return true;
}

bool CChildView::holdForOpen() {
    if (!opening_) return false;
    stopOpenIfAsked();
    return true;  // the input is not carried out either way: the user has been told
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
    // A file still being read is stopped first, if the user says so.
    if (opening_ && !stopOpenIfAsked()) return;
    // Unsaved changes are asked about as before New. A file that cannot be read
    // keeps the drawing, and its path is not taken on, so a later Save cannot
    // overwrite that file with this drawing.
    if (!settleUnsavedChanges()) return;
    openDrawing(path, [this, path] { document_.takeOpenedFile(path); });
}

// A name that does not exist yet starts a drawing that Save will create.
void CChildView::openAtStart(const QString& path) {
    const std::string file = path.toStdString();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        document_.takeNewFile(file);
        return;
    }
    openDrawing(file, [this, file] { document_.takeOpenedFile(file); });
}

void CChildView::fileSave() {
    endDragStep();
    document_.save();
}

void CChildView::fileSaveAs() {
    endDragStep();
    document_.saveAs();
}

// A file still being read is given up: the drawing it would replace is the
// one whose changes are asked about.
bool CChildView::confirmClose() {
    cancelOpen();
    return settleUnsavedChanges();
}

bool CChildView::restoreRecoverySnapshot(const std::string& bytes, const std::string& originalPath) {
    return document_.restoreSnapshot(bytes, originalPath);
}
