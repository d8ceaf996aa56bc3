// Build step: writes the application icon as PNG files for the desktop,
// "vemo-make-icon FOLDER SIZE...", one FOLDER/SIZExSIZE/apps/vemo.png per size.
#include <QDir>
#include <QImage>

#include "app/Cursors.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        if (size <= 0) return 2;
        const QString sub = QStringLiteral("%1x%1/apps").arg(size);
        if (!folder.mkpath(sub)) return 1;
        if (!appIconImage(size).save(folder.filePath(sub + QStringLiteral("/vemo.png")), "PNG")) return 1;
    }
    return 0;
}
