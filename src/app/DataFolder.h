#pragma once
#include <QString>

// The program's own folder among the user's data: DATA/vemo, DATA being
// xdgDataHome when it is an absolute path, else HOME/.local/share, HOME being
// home or, when that is empty, the password database's home. Empty when no
// home is known or it is the file system's root: nothing of the program's is
// ever kept there. Recovery copies and the copies a save in place keeps live
// below it.
QString programDataFolderFor(const QString& xdgDataHome, const QString& home, const QString& passwordHome);
// The same from the environment and the password database.
QString programDataFolder();
