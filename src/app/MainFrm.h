#pragma once
#include <memory>

#include <QMainWindow>

#include "app/CommandTable.h"
#include "app/LockKeys.h"
#include "app/RecentFiles.h"

class QLabel;
class QToolBar;
class CCanvasWidget;
class CChildView;
class CHelpWindow;
class QtEditorHost;

// The main window: the menu bar, tool bar and accelerators built from the
// command table, the status bar, and the canvas, which receives the keyboard
// focus and every command first. The title names the drawing's file.
class CMainFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    CChildView& view() override { return *view_; }
    const CChildView& view() const override { return *view_; }
    void showAbout() override;
    void showManual() override;
    void exitApplication() override;
    void toggleStatusBar() override;
    bool statusBarShown() const override;
    void toggleToolBar() override;
    bool toolBarShown() const override;
    void commandDone() override { updateFromEditor(); }

    // Brings the tool bar's buttons and the title up to date with the editor.
    void updateFromEditor();

    CCanvasWidget* canvas() const { return canvas_; }
    QtEditorHost& host() { return *host_; }
    QLabel* messagePane() const { return messagePane_; }
    QToolBar* toolBar() const { return toolBar_; }
    // The entries of the recent drawings in "文件(&F)", their separator last.
    const QList<QAction*>& recentFileActions() const { return recentActions_; }
    CHelpWindow* helpWindow() const { return help_; }

    // The three lock-key panes ("大写", "数字", "滚动") for a state; hidden when
    // the window system cannot tell.
    void showLockKeys(const std::optional<LockKeyState>& state);
    QLabel* capsPane() const { return capsPane_; }
    QLabel* numPane() const { return numPane_; }
    QLabel* scrollPane() const { return scrollPane_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createStatusBar();
    void createCanvas();
    void createMenus();
    void createToolBar();
    // MainFrm_Document.cpp
    void showDocumentTitle();
    void noteCurrentFile();
    void showRecentFiles();
    void openRecentFile(const QString& path);
    void createAccelerators();
    void showReady();

    std::unique_ptr<QtEditorHost> host_;
    std::unique_ptr<CChildView> view_;  // after the host: it is built with it and goes first
    CCanvasWidget* canvas_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* capsPane_ = nullptr;
    QLabel* numPane_ = nullptr;
    QLabel* scrollPane_ = nullptr;
    CHelpWindow* help_ = nullptr;
    bool canvasDestroyed_ = false;
    CRecentFiles recent_;
    QList<QAction*> recentActions_;
    QString notedFile_;  // the drawing's file as last put on the recent list
};
