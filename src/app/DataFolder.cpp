#include "app/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

QString programDataFolderFor(const QString& xdgDataHome, const QString& home, const QString& passwordHome) {
    const QString name = QStringLiteral("/vemo");
    if (QDir::isAbsolutePath(xdgDataHome)) return QDir::cleanPath(xdgDataHome) + name;  // a relative one is ignored
    const QString homeFolder = QDir::cleanPath(home.isEmpty() ? passwordHome : home);
    // Without a home of its own, root's editor would make the folder in /.
    if (!QDir::isAbsolutePath(homeFolder) || homeFolder == QStringLiteral("/")) return {};
    return homeFolder + QStringLiteral("/.local/share") + name;
}

QString programDataFolder() {
    const struct passwd* user = ::getpwuid(::geteuid());
    return programDataFolderFor(
        qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"),
        user != nullptr && user->pw_dir != nullptr ? QFile::decodeName(user->pw_dir) : QString());
}
