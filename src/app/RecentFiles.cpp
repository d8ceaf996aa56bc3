/*
 * Keeps a short list of file paths, newest first, in the user's settings file. Adding and removing
 * read the stored list through paths(), which cleans it, then write the whole list back; nothing
 * is cached between calls.
 */
#include "app/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("recentFiles");

// ~/.config/Vemo/Vemo.conf, or under $XDG_CONFIG_HOME.
QSettings userSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vemo"), QStringLiteral("Vemo"));
}

}  // namespace

QStringList CRecentFiles::paths() const {
    QStringList paths = userSettings().value(kKey).toStringList();
    paths.removeAll(QString());
    paths.removeDuplicates();
    return paths.mid(0, kLimit);  // a hand-edited file may hold more
}

void CRecentFiles::add(const QString& path) {
    QStringList list = paths();
    // Taking the path out first moves a known one instead of doubling it; a new path on a full
    // list makes 9 entries, and the ninth is cut.
    list.removeAll(path);
    list.prepend(path);
    store(list.mid(0, kLimit));
}

void CRecentFiles::remove(const QString& path) {
    QStringList list = paths();
    list.removeAll(path);
    store(list);
}

void CRecentFiles::store(const QStringList& paths) {
    QSettings settings = userSettings();
    settings.setValue(kKey, paths);
}

QStringList CRecentFiles::shownNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    QStringList shown;
    for (int i = 0; i < paths.size(); ++i) {
        // Names are counted over the whole list, so two files called a.map both get their folder.
        if (names.count(names[i]) == 1) shown << names[i];
        else shown << QStringLiteral("%1 — %2").arg(names[i], QDir::toNativeSeparators(QFileInfo(paths[i]).path()));
    }
    return shown;
}
