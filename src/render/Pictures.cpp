#include "render/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "model/Gbk.h"

QString picturePathFromName(const std::string& gbkName) {
    QString path = QString::fromStdString(gbk::toUtf8(gbkName));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString findPictureFile(const QString& path) {
    if (path.isEmpty() || QFileInfo::exists(path)) return path;
    // Names written on Windows may differ from the files in letter case only.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QDir dir(absolute ? QStringLiteral("/") : QStringLiteral("."));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString found = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString match;
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            match = part;
        } else {
            const QDir::Filters filter = i + 1 < parts.size() ? QDir::Dirs : QDir::Files;
            for (const QString& entry : dir.entryList(filter | QDir::Hidden | QDir::System)) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
            }
        }
        if (match.isEmpty()) return path;
        found += (found.isEmpty() || found.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + match;
        if (i + 1 < parts.size() && !dir.cd(match)) return path;
    }
    return found;
}

QImage loadBmpPicture(const QString& path) {
    QImageReader reader(findPictureFile(path), "bmp");
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return QImage();
    const QSize declared = reader.size();
    if (!declared.isValid() || static_cast<long long>(declared.width()) * declared.height() > kMaxPicturePixels)
        return QImage();
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) return QImage();
    return picture.convertToFormat(QImage::Format_RGB32);
}
