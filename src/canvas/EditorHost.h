#pragma once
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include "model/Geometry.h"

class QPainter;

// Pointer shapes of the canvas, one per tool plus the "no" pointer.
enum class CursorShape {
    arrow,
    forbidden,
    pencil,
    linePencil,
    trianglePencil,
    rectanglePencil,
    circlePencil,
    pin,
    hand,
    zoomIn,
    zoomOut,
    ruler,
};

enum class MessageIcon { information, warning, error };

enum class FileDialogKind {
    openMap,            // Open: an existing drawing file
    saveMap,            // Save As: any name; the caller adds ".map" where it is missing
    backgroundPicture,  // "(*.bmp)": change background picture
    picture,            // 导出图片: PNG, SVG, PDF or BMP; the path ends with the format's extension
};

// What a printed page shows: paintPage draws it into page, the printable area
// in the painter's units.
struct PrintJob {
    QString title;
    // The PDF file printing to a file proposes: the drawing's folder and name;
    // empty for a drawing without a file, where the dialog's own proposal stands.
    QString pdfFileName;
    bool landscape = true;  // the sheet is wider than high
    std::function<void(QPainter& painter, const QRectF& page)> paintPage;
};

// What Copy puts on the system clipboard: the figures as the text of a .map
// file, which another editor window pastes, and pictures of them as drawn for
// other programs (null or empty when they could not be made).
struct ClipboardOffer {
    std::string figures;
    QImage picture;
    QByteArray svg;
};

// The answer to a Yes/No/Cancel question; closing the box is Cancel.
enum class Answer { yes, no, cancel };

// The texts of a three-way question's buttons, where yes and no would not say
// what the answers do.
struct AnswerTexts {
    QString yes;
    QString no;
    QString cancel;
};

// Values of the settings dialog (151), in hundreds of world units.
// The settings dialog counts the sheet's extent in units of this many world units.
constexpr int kWorldUnitsPerDialogUnit = 100;

struct SettingsValues {
    QString title;
    int length = 0;  // canvasWidth / kWorldUnitsPerDialogUnit
    int width = 0;   // canvasHeight / kWorldUnitsPerDialogUnit
};

// Values of the figure properties dialog (149).
struct PropertiesValues {
    QString name;
    int lineWidth = 0;
    int textSize = 0;
};

// Why the dialogs refuse values (Chinese, for the user); empty when acceptable.
// The dialogs keep themselves open while these return a problem.
QString settingsProblem(const SettingsValues& values);
QString propertiesProblem(const PropertiesValues& values);

// The number in an integer field of a dialog: an optional sign and decimal
// digits within 32 bits, blanks around them allowed; nullopt for anything else.
std::optional<int> parseDialogInteger(const QString& text);
// Shown when an integer field holds something else; the dialog stays open.
QString notAnIntegerMessage();

class EditorHost;

// Whether a save dialog's choice, completed to the name that is really written
// (an extension added), may be written. The dialog asked about its own choice;
// a completed name it never saw is asked about here, once, when that file
// exists. False for No: the caller shows the dialog again.
bool mayWriteCompletedName(EditorHost& host, const QString& caption, const QString& chosen, const QString& completed);

// Everything the canvas asks of the window system. The application implements
// it with Qt widgets; tests implement it with scripted answers.
class EditorHost {
public:
    virtual ~EditorHost() = default;

    virtual void requestRepaint() = 0;
    virtual void setStatusText(const QString& text) = 0;
    // The canvas window's size in pixels; empty while it is not shown, when the
    // view commands that fit the window leave the view alone.
    virtual QSize canvasWindowSize() const { return {}; }
    // Message box; an empty caption means the application's name "Vemo".
    virtual void showMessage(const QString& caption, const QString& text, MessageIcon icon) = 0;
    // Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& caption, const QString& text, MessageIcon icon) = 0;
    // Yes/No/Cancel question; Escape and the box's close button mean Cancel.
    virtual Answer askYesNoCancel(const QString& caption, const QString& text, MessageIcon icon) = 0;
    // The same with buttons that carry texts of their own. The answer means what
    // it means to askYesNoCancel, so hosts that show no buttons answer it so.
    virtual Answer askWithAnswers(const QString& caption, const QString& text, MessageIcon icon,
                                  const AnswerTexts& answers) {
        static_cast<void>(answers);
        return askYesNoCancel(caption, text, icon);
    }
    // The standard colour dialog, preset black; nullopt when cancelled.
    virtual std::optional<int> chooseColor() = 0;
    // The file dialog of the kind; the chosen absolute path, or nullopt. A save
    // dialog has asked before the file it returns is replaced, as the desktop's
    // dialogs always do.
    virtual std::optional<QString> chooseFile(FileDialogKind kind) = 0;
    // Modal dialogs; true on OK with the values updated.
    virtual bool runSettingsDialog(SettingsValues& values) = 0;
    virtual bool runPropertiesDialog(PropertiesValues& values) = 0;
    // The popup "快速操作" at a global screen position; the chosen command is run
    // on the canvas by the host.
    virtual void showContextMenu(Point screenPosition) = 0;
    // Runs work on a worker thread, then done on the user-interface thread.
    // done never runs once the host is gone: its destructor waits for the work
    // and drops the done calls still due. The host is destroyed right after its
    // canvas, with no events handled between, so done may use the canvas.
    virtual void runInBackground(std::function<void()> work, std::function<void()> done) = 0;
    // Calls tick on the user-interface thread about ten times a second until it
    // returns false: how the progress of background work is shown.
    virtual void repeatWhile(std::function<bool()> tick) { static_cast<void>(tick); }
    // The status line of work under way, with a way to stop it beside it (a
    // button, and Escape) that calls cancel; called again, it shows the new
    // text. endProgress takes the way to stop it away again.
    virtual void showProgress(const QString& text, std::function<void()> cancel) {
        static_cast<void>(cancel);
        setStatusText(text);
    }
    virtual void endProgress() {}
    // The print dialog, or the print preview (which prints from its own
    // button); the job's page is painted for each page printed or shown.
    virtual void print(const PrintJob& job, bool preview) = 0;
    // Bits per pixel of the display (depth times planes), which sets the depth of
    // an exported picture.
    virtual int displayColorDepth() { return 32; }
    // Puts the offer on the system clipboard, in place of what it held.
    virtual void offerToClipboard(const ClipboardOffer& offer) { static_cast<void>(offer); }
    // The figures (.map text) on the system clipboard, copied in this window or
    // another; empty when it holds none.
    virtual std::string figuresOnClipboard() { return {}; }
    // Whether it holds such figures, asked without taking them.
    virtual bool clipboardHoldsFigures() { return !figuresOnClipboard().empty(); }
};
