#pragma once
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh folder made the working folder for as long as the object lives, so
// that the files the program reads and writes by default are the test's own.
// The previous working folder comes back when it goes.
class WorkingFolder {
public:
    WorkingFolder() : previous_(QDir::currentPath()) {
        entered_ = folder_.isValid() && QDir::setCurrent(folder_.path());
    }
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // Whether the folder was made and is the working folder.
    bool isValid() const { return entered_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QString previous_;
    bool entered_ = false;
};
