#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/DocumentChange.h"
#include "canvas/History.h"
#include "files/FileAccess.h"
#include "model/DrawMap.h"
#include "model/Texts.h"

class CDrawingLoad;
class EditorHost;
class ViewTransform;

// The sheet the figures are drawn on: its extent in world units and its title
// (GBK), which travel with the file.
struct Sheet {
    int width = CDrawMap::kDefaultCanvasWidth;
    int height = CDrawMap::kDefaultCanvasHeight;
    std::string title = texts::kDefaultTitle;
    bool operator==(const Sheet&) const = default;
};

// The document: the drawing, its sheet, the file it belongs to, the history of
// its changes and whether it is as last saved. Its steps change it (they are
// made by the canvas and kept by the history); the file commands read and
// write it. After every change it tells its listeners what changed — the
// canvas, the window's title and tool bar, and the keeper of recovery copies.
class CDocument {
public:
    using Listener = std::function<void(const DocumentChange&)>;

    // The view is the canvas's; the drawing shares it. Messages and questions
    // of the file commands go to host.
    CDocument(ViewTransform& view, EditorHost& host);
    ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // ---- state ----
    const CDrawMap& drawing() const { return drawing_; }
    CDrawMap& drawing() { return drawing_; }  // for the steps and the canvas's gestures
    const Sheet& sheet() const { return sheet_; }
    const std::string& filePath() const { return filePath_; }  // UTF-8; empty = no file yet
    bool modified() const { return !history_.atSavedState(); }
    bool hasFigures() const { return !drawing_.isEmpty(); }
    // Save and Save As: an emptied drawing has a change to save too.
    bool canSave() const { return hasFigures() || modified(); }
    const CHistory& history() const { return history_; }
    CHistory& history() { return history_; }

    // Listeners are told in the order they started listening. One that goes
    // before the document stops listening with the number listen gave it.
    int listen(Listener listener);
    void stopListening(int id);

    // ---- changes ----
    // The sheet as a step sets it; the history tells of it once the step is
    // kept, undone or redone.
    void setSheet(const Sheet& sheet) { sheet_ = sheet; }
    // New: an empty drawing without a file, as saved. The sheet stays.
    void startNew();
    // Open: the drawing load read in place of this one; false (and reported)
    // when nothing was read or the file is not a drawing, and then the document
    // is as it was.
    bool takeOver(CDrawingLoad& load);
    // The drawing just read belongs to path and is as that file holds it, with
    // a history of its own.
    void takeOpenedFile(const std::string& path);
    // A drawing named at start whose file does not exist yet: Save makes it.
    void takeNewFile(const std::string& path);

    // ---- the file commands ----
    // Save: into the drawing's file, or through Save As when it has none. True
    // when the drawing is saved afterwards.
    bool save();
    // Save As: into a file the user chooses; cancelled, nothing is written.
    bool saveAs();
    // The question before changes could be lost: Yes saves them (a failed or
    // cancelled save keeps them, as Cancel does), No lets them go, Cancel
    // keeps the document as it is. True when the caller may go on.
    bool settleUnsavedChanges();

    // ---- copies of unsaved work ----
    // The bytes a save would write now, taken without touching any file; empty
    // when they could not be made.
    std::string snapshot();
    // Replaces the drawing with such bytes as unsaved work that Save writes to
    // originalPath; false (and reported) when they are not a drawing.
    bool restoreSnapshot(const std::string& bytes, const std::string& originalPath);

private:
    friend class CCanvasBuilder;  // tests/canvas/CanvasBuilder.h: the state tests start from
    void tell(const DocumentChange& change);
    void copyIn();                          // the sheet into the drawing, as the file writes it
    void copyOut();                         // the sheet from the drawing, as the file read it
    bool writeTo(const std::string& path);  // reports a failure to the user
    std::optional<std::string> chooseSaveAsPath();
    bool mayOverwrite();  // asks when the drawing's file changed on disk
    void setFilePath(const std::string& path);
    // The file as this drawing last read or wrote it, so that a Save can tell
    // whether something else has written it since.
    struct KnownFile {
        std::string path;
        std::optional<FileStamp> stamp;
    };
    void noteFileOnDisk(const std::string& path) { knownFile_ = {path, stampOf(path)}; }

    EditorHost& host_;
    ViewTransform& view_;
    CDrawMap drawing_;
    Sheet sheet_;
    std::string filePath_;
    KnownFile knownFile_;
    CHistory history_;  // after drawing_: its steps may own figures taken out of it
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 0;
};
