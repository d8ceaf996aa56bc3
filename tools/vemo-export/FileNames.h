#pragma once
// File names as the system keeps them: bytes, in whatever encoding the file
// was named with (a Windows archive unpacks GBK names). Qt spells names in
// UTF-8 and loses any other byte, so vemo-export keeps names as bytes and
// hands Qt only names it spells back unchanged.
#include <functional>

#include <QByteArray>
#include <QString>

// The name for messages: as it is when it is UTF-8; otherwise, and for control
// characters, every byte beyond printable ASCII as \xNN.
QString shownName(const QByteArray& name);

// The absolute path of name, with "." and ".." and repeated slashes resolved
// in its text; the file system is not asked beyond the current folder.
QByteArray cleanAbsolutePath(const QByteArray& name);

// The name's last part without its last extension ("a/plan.v2.map": "plan.v2").
QByteArray baseNameOf(const QByteArray& name);

// Makes the folder and the folders above it that are missing; 0 or the errno.
int makeFolders(const QByteArray& folder);

// Writes the file name through write, which opens a path with Qt: the name
// itself when Qt spells it unchanged, else a temporary file in the same
// folder that is renamed to name once write succeeded, so the file appears
// under exactly those bytes and never half-written. Messages name the file
// by shownName. False with the message in *error on failure.
using QtPathWriter = std::function<bool(const QString& path, QString* error)>;
bool writeUnderName(const QByteArray& name, const QtPathWriter& write, QString* error);
