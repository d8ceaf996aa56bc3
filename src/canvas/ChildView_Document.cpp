// New, Open, Save, Save As and the question at exit. Only a file the user
// chose is ever written: a drawing without one stays unsaved until Save As
// gives it one (its recovery copy keeps it meanwhile).
#include <filesystem>
#include <optional>
#include <system_error>

#include "canvas/ChildView.h"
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

bool CChildView::loadFrom(const std::string& path) {
    // A second line that does not scan leaves what it read of the sheet and the
    // view in the drawing; they are put back, so that the drawing stays as it was.
    const int keptWidth = drawing.canvasWidth;
    const int keptHeight = drawing.canvasHeight;
    const ViewTransform keptView = view;
    bool opened = false;
    try {
        opened = drawing.loadFromFile(path);
    } catch (const CArchiveException&) {
        // The drawing is untouched: a bad first line is found before anything is read.
        host.showMessage(QString(), utf8(texts::kUnexpectedFormat), MessageIcon::error);
        return false;
    }
    if (!opened) {  // missing, unreadable or not a regular file: nothing was read
        const QString cause =
            QString::fromStdString(describeFileError(drawing.lastFileError(), FileUse::reading));
        host.showMessage(QString(),
                         QStringLiteral("文件“%1”无法打开（%2）。").arg(QString::fromStdString(path), cause),
                         MessageIcon::error);
        return false;
    }
    const MapLoadReport& report = drawing.lastLoadReport();
    if (report.illegalData) {
        drawing.canvasWidth = keptWidth;
        drawing.canvasHeight = keptHeight;
        view = keptView;
        host.showMessage(QString(),
                         QStringLiteral("%1\n文件“%2”的第二行不是图纸的大小、视图和标题，没有打开。")
                             .arg(utf8(texts::kIllegalData), QString::fromStdString(path)),
                         MessageIcon::warning);
        return false;
    }
    if (report.clearedFigures) {
        forgetFigureReferences();
        clearHistory();  // its steps named the figures that are gone
    }
    return true;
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
    // Unsaved changes are asked about as before New. A file that cannot be read
    // keeps the drawing, and its path is not taken on, so a later Save cannot
    // overwrite that file with this drawing.
    if (!settleUnsavedChanges() || !loadFrom(path)) return;
    filePath = path;
    noteFileOnDisk(path);
    copyOut();
    markSaved();  // the drawing is the file's, with a history of its own
    host.drawingSettled();
    host.requestRepaint();
}

// A name that does not exist yet starts a drawing that Save will create.
void CChildView::openAtStart(const QString& path) {
    std::error_code error;
    if (!std::filesystem::exists(path.toStdString(), error)) {
        filePath = path.toStdString();
        noteFileOnDisk(filePath);  // one made meanwhile by someone else is asked about
        return;
    }
    if (!loadFrom(path.toStdString())) return;
    filePath = path.toStdString();
    noteFileOnDisk(filePath);
    copyOut();
    host.drawingSettled();
    host.requestRepaint();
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

bool CChildView::confirmClose() { return settleUnsavedChanges(); }
