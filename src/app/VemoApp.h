#pragma once
#include <memory>

#include <QApplication>
#include <QString>
#include <QTranslator>

class CMainFrame;

// The application: Chinese texts for Qt's own widgets, fonts that hold Chinese,
// and the one main window, shown maximized.
class CVemoApp {
public:
    CVemoApp();
    ~CVemoApp();

    // Settings that must be made before the QApplication exists.
    static void prepareProcess();
    // Start-up; fileToOpen (may be empty) is opened as Open would.
    void initInstance(const QString& fileToOpen = QString());
    CMainFrame* mainFrame() const { return frame_.get(); }

    // Loads Qt's Chinese translations; false when they are not installed.
    bool loadQtTranslations();

private:
    QTranslator qtTranslator_;
    std::unique_ptr<CMainFrame> frame_;
};
