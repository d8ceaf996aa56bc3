#pragma once
#include <memory>

#include <QApplication>
#include <QString>
#include <QTranslator>

class CMainFrame;
class CRecoveryKeeper;
class CRecoveryStore;

// The application: Chinese texts for Qt's own widgets, fonts that hold Chinese,
// the one main window, shown maximized, and the recovery copies of its work.
class CVemoApp {
public:
    CVemoApp();
    ~CVemoApp();

    // Settings that must be made before the QApplication exists.
    static void prepareProcess();
    // Start-up; offers the work that editors no longer running left unsaved,
    // and unless some is restored opens fileToOpen (may be empty) as Open would.
    void initInstance(const QString& fileToOpen = QString());
    // The process is asked to end (a signal): the unsaved work is copied first.
    void keepUnsavedWork();
    // The main window was closed: its questions are answered, no copy stays.
    void endCleanly();
    CMainFrame* mainFrame() const { return frame_.get(); }

    // Loads Qt's Chinese translations; false when they are not installed.
    bool loadQtTranslations();

private:
    QTranslator qtTranslator_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CRecoveryStore> recoveryStore_;
    std::unique_ptr<CRecoveryKeeper> recoveryKeeper_;  // watches the frame's document: goes first
};
