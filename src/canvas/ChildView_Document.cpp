// New, Open, Save, Save As and the question at exit. A drawing always has
// somewhere to go: without a chosen file the default file "VemoData.map" in the
// working directory takes its place.
#include <filesystem>
#include <system_error>

#include "canvas/ChildView.h"
#include "files/FileAccess.h"
#include "model/Texts.h"

namespace {

const std::string kDefaultFile = texts::kDefaultMapFile;

bool isSameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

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
    copiedFigure = nullptr;
    grabbedVertex = nullptr;
}

bool CChildView::saveTo(const std::string& path) {
    if (drawing.saveToFile(path)) return true;
    const QString cause = QString::fromStdString(describeFileError(drawing.lastFileError()));
    host.showMessage(QString(),
                     QStringLiteral("文件“%1”无法保存（%2），图形仍未保存。").arg(QString::fromStdString(path), cause),
                     MessageIcon::error);
    return false;
}

bool CChildView::loadFrom(const std::string& path) {
    try {
        drawing.loadFromFile(path);
    } catch (const CArchiveException&) {
        // The drawing is untouched: a bad first line is found before anything is read.
        host.showMessage(QString(), utf8(texts::kUnexpectedFormat), MessageIcon::error);
        return false;
    }
    const MapLoadReport& report = drawing.lastLoadReport();
    if (report.clearedFigures) forgetFigureReferences();
    if (report.illegalData) host.showMessage(QString(), utf8(texts::kIllegalData), MessageIcon::warning);
    return true;
}

void CChildView::fileNew() {
    // Unsaved figures would be gone for good, so New asks as the exit does;
    // when they cannot be saved, the drawing stays.
    if (modified && hasFigures() &&
        host.askYesNo(utf8(texts::kNoticeCaption), utf8(texts::kAskSaveModified), MessageIcon::error)) {
        fileSave();
        if (modified) return;
    }
    editSettings();  // confirmed or not, the drawing is cleared
    drawing.clearFigures();
    forgetFigureReferences();
    filePath.clear();
    host.requestRepaint();
}

void CChildView::fileOpen() {
    const std::optional<QString> chosen = host.chooseFile(FileDialogKind::map);
    const std::string previousPath = filePath;
    if (chosen) {
        const std::string path = chosen->toStdString();
        copyIn();
        // The current drawing is kept before another replaces it; when it cannot
        // be kept, it stays open. An empty, unchanged drawing holds nothing worth
        // writing over the default file.
        if (!filePath.empty()) {
            if (!saveTo(filePath)) return;
        } else if (!isSameFile(path, kDefaultFile) && (modified || hasFigures())) {
            if (!saveTo(kDefaultFile)) return;
        }
        filePath = path;
    } else if (filePath.empty()) {
        filePath = kDefaultFile;  // cancelling reloads the current or the default file
    }
    // A file of another format keeps the drawing, and its path is not taken on,
    // so a later Save cannot overwrite that file with this drawing.
    if (!loadFrom(filePath)) {
        filePath = previousPath;
        return;
    }
    copyOut();
    host.requestRepaint();
}

void CChildView::openAtStart(const QString& path) {
    filePath = path.toStdString();
    if (!loadFrom(filePath)) {
        filePath.clear();
        return;
    }
    copyOut();
    host.requestRepaint();
}

void CChildView::fileSave() {
    copyIn();
    if (!filePath.empty()) {
        if (saveTo(filePath)) modified = 0;
        return;
    }
    fileSaveAs();
    if (filePath.empty() && saveTo(kDefaultFile)) modified = 0;
}

void CChildView::fileSaveAs() {
    const std::optional<QString> chosen = host.chooseFile(FileDialogKind::map);
    if (!chosen) return;
    copyIn();
    filePath = withMapExtension(chosen->toStdString());
    if (saveTo(filePath)) modified = 0;
}

// Exit cannot be cancelled. After a save that failed the question comes again,
// and Yes then offers another file, so the work is lost only when the user says No.
void CChildView::onDestroy() {
    bool firstTry = true;
    while (modified && host.askYesNo(utf8(texts::kNoticeCaption), utf8(texts::kAskSaveModified),
                                     MessageIcon::error)) {
        if (firstTry) fileSave();
        else fileSaveAs();
        firstTry = false;
    }
}
