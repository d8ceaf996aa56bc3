#pragma once
#include <memory>
#include <vector>

#include <QPointer>

#include "canvas/EditorHost.h"

// Our own clipboard type: copied figures as the text of a .map file.
inline constexpr char kFiguresMimeType[] = "application/x-vemo-figures";

class QLabel;
class QMenu;
class QPushButton;
class QThread;
class QWidget;
class CommandTarget;

// The editor's requests answered with Qt widgets: message boxes, the colour and
// file dialogs (the desktop's own where the platform offers them, else Qt's),
// the settings and properties dialogs, the quick menu and the worker threads of
// the picture export.
class QtEditorHost : public EditorHost {
public:
    QtEditorHost(QWidget& window, CommandTarget& commands);
    ~QtEditorHost() override;

    // The frame hands these over once it has made them.
    void setCanvas(QWidget* canvas);
    void setMessagePane(QLabel* pane);
    // Told of changes and saves from now on; nullptr stops that.

    // The popup "快速操作", built from the command table (not yet shown).
    QMenu* buildContextMenu();
    // Message boxes asked for while the window was not yet shown (the frame
    // calls this once it is) or while a dialog was open.
    void showWaitingMessages();

    void requestRepaint() override;
    void setStatusText(const QString& text) override;
    QSize canvasWindowSize() const override;
    void showMessage(const QString& caption, const QString& text, MessageIcon icon) override;
    bool askYesNo(const QString& caption, const QString& text, MessageIcon icon) override;
    Answer askYesNoCancel(const QString& caption, const QString& text, MessageIcon icon) override;
    Answer askWithAnswers(const QString& caption, const QString& text, MessageIcon icon,
                          const AnswerTexts& answers) override;
    std::optional<int> chooseColor() override;
    std::optional<QString> chooseFile(FileDialogKind kind) override;
    bool runSettingsDialog(SettingsValues& values) override;
    bool runPropertiesDialog(PropertiesValues& values) override;
    void showContextMenu(Point screenPosition) override;
    void runInBackground(std::function<void()> work, std::function<void()> done) override;
    void repeatWhile(std::function<bool()> tick) override;
    void showProgress(const QString& text, std::function<void()> cancel) override;
    void endProgress() override;
    void print(const PrintJob& job, bool preview) override;
    int displayColorDepth() override;
    void offerToClipboard(const ClipboardOffer& offer) override;
    std::string figuresOnClipboard() override;
    bool clipboardHoldsFigures() override;

private:
    std::optional<QString> choosePictureFile();
    void showWaitingMessagesAfter(QWidget& dialog);

    struct WaitingMessage {
        QString caption;
        QString text;
        MessageIcon icon;
    };

    QWidget& window_;
    std::vector<WaitingMessage> waitingMessages_;
    CommandTarget& commands_;
    QPointer<QWidget> canvas_;
    QPointer<QLabel> messagePane_;
    std::unique_ptr<QObject> threadReceiver_;  // delivers the done calls on the GUI thread
    std::vector<QThread*> workers_;
    // The 取消 button beside the status line, while work shows its progress.
    QPointer<QPushButton> cancelButton_;
    std::function<void()> cancel_;
};
