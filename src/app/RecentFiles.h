#pragma once
#include <QStringList>

// The drawings opened or saved last, newest first, kept in the user's
// configuration folder so that they outlive the program.
class CRecentFiles {
public:
    static constexpr int kLimit = 8;

    QStringList paths() const;
    // Puts an absolute path first; the oldest beyond the limit is dropped.
    void add(const QString& path);
    void remove(const QString& path);

    // How the menu names each path: its file name, followed by its folder
    // ("large.map — /plans/a") where another path of the list has that name.
    static QStringList shownNames(const QStringList& paths);

private:
    void store(const QStringList& paths);
};
