// New, Open, Save, Save As and the question at exit. Only a file the user
// chose is ever written: a drawing without one stays unsaved until Save As
// gives it one (its recovery copy keeps it meanwhile).
#include <filesystem>
#include <optional>
#include <system_error>

#include "canvas/ChildView.h"
#include "canvas/DrawingLoad.h"
#include "files/FileAccess.h"
#include "model/Texts.h"

namespace {

// ".map" anywhere after the first character counts as the extension, case
// sensitive, folders included; otherwise it is appended.
std::string withMapExtension(std::string path) {
    if (path.find(".map", 1) == std::string::npos) path += ".map";
    return path;
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

void CChildView::copyIn() {
    drawing.canvasWidth = canvasWidth;
    drawing.canvasHeight = canvasHeight;
    drawing.title = title;
}

void CChildView::copyOut() {
    canvasWidth = drawing.canvasWidth;
    canvasHeight = drawing.canvasHeight;
    // A drawing that no save or load has touched yet has no title of its own.
    title = drawing.title.empty() ? std::string(texts::kDefaultTitle) : drawing.title;
}

void CChildView::forgetFigureReferences() {
    currentFigure = nullptr;
    grabbedVertex = nullptr;
}

// A save in place that could not keep the previous version beside the file
// says where it is; a failed one that left the file damaged says where its
// whole previous content is.
bool CChildView::saveTo(const std::string& path) {
    const bool saved = drawing.saveToFile(path);
    const PreviousCopy& copy = drawing.lastPreviousCopy();
    const QString copyPath = QString::fromStdString(copy.path);
    if (saved) {
        noteFileOnDisk(path);
        if (!copy.path.empty() && !copy.besideFile)
            host.setStatusText(QStringLiteral("上一版本保存在“%1”。").arg(copyPath));
        host.drawingSettled();
        return true;
    }
    const QString cause = QString::fromStdString(describeFileError(drawing.lastFileError()));
    QString text = QStringLiteral("文件“%1”无法保存（%2），图形仍未保存。").arg(QString::fromStdString(path), cause);
    if (copy.fileDamaged) text += QStringLiteral("\n文件可能已不完整，原来的内容保存在“%1”。").arg(copyPath);
    host.showMessage(QString(), text, MessageIcon::error);
    return false;
}

// Errors are told as a plain read in place tells them; the drawing is never
// touched by one, as the file was read into a drawing of its own.
bool CChildView::takeOver(CDrawingLoad& load) {
    const QString path = QString::fromStdString(load.path());
    switch (load.outcome()) {
    case CDrawingLoad::Outcome::opened: break;
    case CDrawingLoad::Outcome::badFormat:
        host.showMessage(QString(), utf8(texts::kUnexpectedFormat), MessageIcon::error);
        return false;
    case CDrawingLoad::Outcome::unreadable: {
        const QString cause = QString::fromStdString(describeFileError(load.fileError(), FileUse::reading));
        host.showMessage(QString(), QStringLiteral("文件“%1”无法打开（%2）。").arg(path, cause), MessageIcon::error);
        return false;
    }
    case CDrawingLoad::Outcome::illegalData:
        host.showMessage(QString(),
                         QStringLiteral("%1\n文件“%2”的第二行不是图纸的大小、视图和标题，没有打开。")
                             .arg(utf8(texts::kIllegalData), path),
                         MessageIcon::warning);
        return false;
    case CDrawingLoad::Outcome::pending:
    case CDrawingLoad::Outcome::stopped: return false;
    }
    // The history's steps name figures of the drawing that goes; they go first.
    forgetFigureReferences();
    clearHistory();
    drawing.exchangeContents(load.drawing);
    view.zoomPercent = load.view.zoomPercent;
    view.worldOrigin = load.view.worldOrigin;
    return true;
}

namespace {

QString openingText(int percent) { return QStringLiteral("正在打开… %1%").arg(percent); }

}  // namespace

void CChildView::openDrawing(const std::string& path, std::function<void()> opened) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < backgroundOpenBytes) {  // one that cannot be sized says why when it is read
        CDrawingLoad load(path);
        load.read();
        if (takeOver(load)) opened();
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
    if (!takeOver(*load)) return;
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

// Yes saves the changes (a failed or cancelled save keeps them, as Cancel
// does), No lets them go, Cancel keeps the drawing as it is. True when the
// caller may go on.
bool CChildView::settleUnsavedChanges() {
    endDragStep();  // a drag still held down has moved figures: that counts too
    if (!modified) return true;
    switch (host.askYesNoCancel(utf8(texts::kNoticeCaption), utf8(texts::kAskSaveModified), MessageIcon::error)) {
    case Answer::yes: fileSave(); return !modified;
    case Answer::no: return true;
    case Answer::cancel: return false;
    }
    return false;
}

void CChildView::fileNew() {
    if (!settleUnsavedChanges() || !runSettings()) return;  // cancelling either cancels New
    clearHistory();
    drawing.clearFigures();
    forgetFigureReferences();
    filePath.clear();
    markSaved();
    host.drawingSettled();
    host.requestRepaint();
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
    openDrawing(path, [this, path] {
        filePath = path;
        noteFileOnDisk(path);
        copyOut();
        markSaved();  // the drawing is the file's, with a history of its own
        host.drawingSettled();
        host.requestRepaint();
    });
}

// A name that does not exist yet starts a drawing that Save will create.
void CChildView::openAtStart(const QString& path) {
    std::error_code error;
    if (!std::filesystem::exists(path.toStdString(), error)) {
        filePath = path.toStdString();
        noteFileOnDisk(filePath);  // one made meanwhile by someone else is asked about
        return;
    }
    openDrawing(path.toStdString(), [this, file = path.toStdString()] {
        filePath = file;
        noteFileOnDisk(filePath);
        copyOut();
        host.drawingSettled();
        host.requestRepaint();
    });
}

// Without a file Save is Save As; cancelling it leaves the drawing unsaved.
void CChildView::fileSave() {
    if (filePath.empty()) {
        fileSaveAs();
        return;
    }
    copyIn();
    if (mayOverwrite() && saveTo(filePath)) markSaved();
}

// As text editors do: a file that something else wrote or replaced since this
// drawing last read or wrote it is overwritten only when the user says so. A
// file that has gone is simply made again.
bool CChildView::mayOverwrite() {
    if (knownFile_.path != filePath) return true;  // never seen here: nothing to compare with
    const std::optional<FileStamp> now = stampOf(filePath);
    if (!now || now == knownFile_.stamp) return true;
    return host.askYesNo(utf8(texts::kNoticeCaption),
                         QStringLiteral("文件“%1”已在磁盘上被修改，是否覆盖？").arg(QString::fromStdString(filePath)),
                         MessageIcon::warning);
}

bool mayWriteCompletedName(EditorHost& host, const QString& caption, const QString& chosen,
                           const QString& completed) {
    std::error_code error;
    if (completed == chosen || !std::filesystem::exists(completed.toStdString(), error)) return true;
    const QString name = QString::fromStdString(std::filesystem::path(completed.toStdString()).filename().string());
    return host.askYesNo(caption, QStringLiteral("“%1”已经存在。\n要替换它吗？").arg(name), MessageIcon::warning);
}

// The extension rule can name a file the dialog never saw; that one is asked
// about here. No shows the dialog again.
std::optional<std::string> CChildView::chooseSaveAsPath() {
    for (;;) {
        const std::optional<QString> chosen = host.chooseFile(FileDialogKind::saveMap);
        if (!chosen) return std::nullopt;
        const std::string path = withMapExtension(chosen->toStdString());
        if (mayWriteCompletedName(host, QStringLiteral("另存为"), *chosen, QString::fromStdString(path))) return path;
    }
}

void CChildView::fileSaveAs() {
    const std::optional<std::string> path = chooseSaveAsPath();
    if (!path) return;
    copyIn();
    filePath = *path;
    if (saveTo(filePath)) markSaved();
}

// A file still being read is given up: the drawing it would replace is the
// one whose changes are asked about.
bool CChildView::confirmClose() {
    cancelOpen();
    return settleUnsavedChanges();
}
