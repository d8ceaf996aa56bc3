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

private:
    void store(const QStringList& paths);
};
