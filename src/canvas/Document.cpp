// The document and its file commands. Only a file the user chose is ever
// written: a drawing without one stays unsaved until Save As gives it one (its
// recovery copy keeps it meanwhile).
#include "canvas/Document.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QString>

#include "canvas/DrawingLoad.h"
#include "canvas/EditorHost.h"

namespace {

// ".map" anywhere after the first character counts as the extension, case
// sensitive, folders included; otherwise it is appended.
std::string withMapExtension(std::string path) {
    if (path.find(".map", 1) == std::string::npos) path += ".map";
    return path;
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

CDocument::CDocument(ViewTransform& view, EditorHost& host) : host_(host), view_(view), drawing_(view) {
    history_.setListener([this](const DocumentChange& change) { tell(change); });
}

// Nobody is told of the end: the listeners may be gone already.
CDocument::~CDocument() {
    listeners_.clear();
    history_.clear(true);
    drawing_.clearFigures();
}

int CDocument::listen(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void CDocument::stopListening(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void CDocument::tell(const DocumentChange& change) {
    for (const auto& entry : listeners_) entry.second(change);
}

// ---- the sheet as the file holds it ----

void CDocument::copyIn() {
    drawing_.canvasWidth = sheet_.width;
    drawing_.canvasHeight = sheet_.height;
    drawing_.title = sheet_.title;
}

void CDocument::copyOut() {
    // A drawing that no save or load has touched yet has no title of its own.
    sheet_ = {drawing_.canvasWidth, drawing_.canvasHeight,
              drawing_.title.empty() ? std::string(texts::kDefaultTitle) : drawing_.title};
}

void CDocument::setFilePath(const std::string& path) {
    if (path == filePath_) return;
    filePath_ = path;
    tell({.path = true});
}

// ---- New and Open ----

void CDocument::startNew() {
    history_.clear(!modified());
    drawing_.clearFigures();
    setFilePath({});
    history_.markSaved();
    tell({.figures = true, .replaced = true, .settled = true});
}

// Errors are told as a plain read in place tells them; the drawing is never
// touched by one, as the file was read into a drawing of its own.
bool CDocument::takeOver(CDrawingLoad& load) {
    const QString path = QString::fromStdString(load.path());
    switch (load.outcome()) {
    case CDrawingLoad::Outcome::opened: break;
    case CDrawingLoad::Outcome::badFormat:
        host_.showMessage(QString(), utf8(texts::kUnexpectedFormat), MessageIcon::error);
        return false;
    case CDrawingLoad::Outcome::unreadable: {
        const QString cause = QString::fromStdString(describeFileError(load.fileError(), FileUse::reading));
        host_.showMessage(QString(), QStringLiteral("文件“%1”无法打开（%2）。").arg(path, cause), MessageIcon::error);
        return false;
    }
    case CDrawingLoad::Outcome::illegalData:
        host_.showMessage(QString(),
                          QStringLiteral("%1\n文件“%2”的第二行不是图纸的大小、视图和标题，没有打开。")
                              .arg(utf8(texts::kIllegalData), path),
                          MessageIcon::warning);
        return false;
    case CDrawingLoad::Outcome::pending:
    case CDrawingLoad::Outcome::stopped: return false;
    }
    // The history's steps name figures of the drawing that goes; they go first.
    history_.clear(!modified());
    drawing_.exchangeContents(load.drawing);
    view_.zoomPercent = load.view.zoomPercent;
    view_.worldOrigin = load.view.worldOrigin;
    tell({.figures = true, .replaced = true});
    return true;
}

void CDocument::takeOpenedFile(const std::string& path) {
    setFilePath(path);
    noteFileOnDisk(path);
    copyOut();
    history_.markSaved();
    tell({.figures = true, .sheet = true, .settled = true});
}

void CDocument::takeNewFile(const std::string& path) {
    setFilePath(path);
    noteFileOnDisk(path);  // one made meanwhile by someone else is asked about
}

// ---- Save and Save As ----

// A save in place that could not keep the previous version beside the file
// says where it is; a failed one that left the file damaged says where its
// whole previous content is.
bool CDocument::writeTo(const std::string& path) {
    const bool saved = drawing_.saveToFile(path);
    const PreviousCopy& copy = drawing_.lastPreviousCopy();
    const QString copyPath = QString::fromStdString(copy.path);
    if (saved) {
        noteFileOnDisk(path);
        if (!copy.path.empty() && !copy.besideFile)
            host_.setStatusText(QStringLiteral("上一版本保存在“%1”。").arg(copyPath));
        history_.markSaved();
        tell({.settled = true});
        return true;
    }
    const QString cause = QString::fromStdString(describeFileError(drawing_.lastFileError()));
    QString text = QStringLiteral("文件“%1”无法保存（%2），图形仍未保存。").arg(QString::fromStdString(path), cause);
    if (copy.fileDamaged) text += QStringLiteral("\n文件可能已不完整，原来的内容保存在“%1”。").arg(copyPath);
    host_.showMessage(QString(), text, MessageIcon::error);
    return false;
}

bool CDocument::save() {
    if (filePath_.empty()) return saveAs();  // cancelling it leaves the drawing unsaved
    copyIn();
    return mayOverwrite() && writeTo(filePath_);
}

// As text editors do: a file that something else wrote or replaced since this
// drawing last read or wrote it is overwritten only when the user says so. A
// file that has gone is simply made again.
bool CDocument::mayOverwrite() {
    if (knownFile_.path != filePath_) return true;  // never seen here: nothing to compare with
    const std::optional<FileStamp> now = stampOf(filePath_);
    if (!now || now == knownFile_.stamp) return true;
    return host_.askYesNo(utf8(texts::kNoticeCaption),
                          QStringLiteral("文件“%1”已在磁盘上被修改，是否覆盖？").arg(QString::fromStdString(filePath_)),
                          MessageIcon::warning);
}

bool mayWriteCompletedName(EditorHost& host, const QString& caption, const QString& chosen, const QString& completed) {
    std::error_code error;
    if (completed == chosen || !std::filesystem::exists(completed.toStdString(), error)) return true;
    const QString name = QString::fromStdString(std::filesystem::path(completed.toStdString()).filename().string());
    return host.askYesNo(caption, QStringLiteral("“%1”已经存在。\n要替换它吗？").arg(name), MessageIcon::warning);
}

// The extension rule can name a file the dialog never saw; that one is asked
// about here. No shows the dialog again.
std::optional<std::string> CDocument::chooseSaveAsPath() {
    for (;;) {
        const std::optional<QString> chosen = host_.chooseFile(FileDialogKind::saveMap);
        if (!chosen) return std::nullopt;
        const std::string path = withMapExtension(chosen->toStdString());
        if (mayWriteCompletedName(host_, QStringLiteral("另存为"), *chosen, QString::fromStdString(path))) return path;
    }
}

bool CDocument::saveAs() {
    const std::optional<std::string> path = chooseSaveAsPath();
    if (!path) return false;
    copyIn();
    setFilePath(*path);
    return writeTo(filePath_);
}

bool CDocument::settleUnsavedChanges() {
    if (!modified()) return true;
    switch (host_.askYesNoCancel(utf8(texts::kNoticeCaption), utf8(texts::kAskSaveModified), MessageIcon::error)) {
    case Answer::yes: save(); return !modified();
    case Answer::no: return true;
    case Answer::cancel: return false;
    }
    return false;
}

// ---- copies of unsaved work ----

// The drawing's own extent and title stay as the last save or load left them:
// a later Open whose file breaks off after its first line copies them out, as
// after any save.
std::string CDocument::snapshot() {
    const Sheet kept{drawing_.canvasWidth, drawing_.canvasHeight, drawing_.title};
    copyIn();
    std::string bytes = drawing_.toMapText();
    drawing_.canvasWidth = kept.width;
    drawing_.canvasHeight = kept.height;
    drawing_.title = kept.title;
    return bytes;
}

bool CDocument::restoreSnapshot(const std::string& bytes, const std::string& originalPath) {
    if (!drawing_.readMapText(bytes)) {
        host_.showMessage(QString(), utf8(texts::kUnexpectedFormat), MessageIcon::error);
        return false;
    }
    copyOut();
    // The work is unsaved, and Save writes it where the user meant it to go.
    setFilePath(originalPath);
    noteFileOnDisk(filePath_);
    history_.clear(false);  // its steps named the figures that are gone
    tell({.figures = true, .sheet = true, .replaced = true});
    return true;
}
