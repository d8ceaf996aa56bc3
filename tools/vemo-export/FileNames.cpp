/*
 * Works on file names as raw bytes and bridges them to Qt, which takes only names that survive its
 * own decoding and encoding. spelledByQt makes that test, and both the text shown in messages and
 * the way a file is written depend on it. writeUnderName passes such a name straight to the
 * writer; for others it follows links, has a temporary file written in the target folder and
 * renames it with system calls that take bytes.
 */
#include "FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include <QDir>
#include <QFile>

#include "files/FileAccess.h"
#include "files/SafeSave.h"

namespace {

bool spelledByQt(const QByteArray& name) { return QFile::encodeName(QFile::decodeName(name)) == name; }

// "plan.map" gives ".", "/plan.map" gives "/" and "a/plan.map" gives "a".
QByteArray folderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

QByteArray leafOf(const QByteArray& name) { return name.mid(name.lastIndexOf('/') + 1); }

// The file a name leads to through links, existing or not: Qt writes
// through links, to the file at their end.
QByteArray throughLinks(QByteArray name) {
    constexpr int kMostLinks = 40;  // as the system follows them
    for (int step = 0; step < kMostLinks; ++step) {
        struct stat info {};
        if (lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        // One byte more than the link's reported length: a target that fills the buffer has grown
        // since lstat and may be cut short, so it is not followed.
        std::string target(std::size_t(info.st_size) + 1, '\0');
        const ssize_t length = readlink(name.constData(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size()) break;
        const QByteArray to(target.data(), length);
        // A relative target counts from the link's own folder: "a/x.map" pointing to "../b/y.map"
        // becomes "a/../b/y.map".
        name = to.startsWith('/') ? to : folderOf(name) + '/' + to;
    }
    return name;
}

QString causeOf(int error) { return QString::fromStdString(describeFileError(error, FileUse::writing)); }

}  // namespace

QString shownName(const QByteArray& name) {
    const bool utf8 = spelledByQt(name);
    QByteArray shown;
    for (const char c : name) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and break the
        // comparisons below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && !utf8))
            shown += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else shown += c;
    }
    return QString::fromUtf8(shown);
}

QByteArray cleanAbsolutePath(const QByteArray& name) {
    QByteArray path = name;
    if (!path.startsWith('/')) {
        std::string here(4096, '\0');
        while (!getcwd(here.data(), here.size()) && errno == ERANGE) here.resize(here.size() * 2);
        path = QByteArray(here.c_str()) + '/' + path;
    }
    // Each byte as one character: cleaning looks at '/' and '.' only, and the
    // other bytes come back as they were.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

QByteArray baseNameOf(const QByteArray& name) {
    const QByteArray leaf = leafOf(name);
    const qsizetype dot = leaf.lastIndexOf('.');
    return dot < 0 ? leaf : leaf.left(dot);
}

int makeFolders(const QByteArray& folder) {
    // The search starts at 1 so that a leading slash is not taken for a folder: "/a/b" makes "/a",
    // then "/a/b".
    for (qsizetype end = folder.indexOf('/', 1);; end = folder.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? folder : folder.left(end);
        if (mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return errno;
        if (end < 0) break;
    }
    // mkdir reports EEXIST for a plain file as well, so the last part is checked to be a folder.
    struct stat info {};
    if (stat(folder.constData(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool writeUnderName(const QByteArray& given, const QtPathWriter& write, QString* error) {
    if (spelledByQt(given)) return write(QFile::decodeName(given), error);
    const QByteArray name = throughLinks(given);
    // A link with a name Qt cannot spell may still lead to a file whose name it can.
    if (name != given && spelledByQt(name)) return write(QFile::decodeName(name), error);
    const QByteArray folder = folderOf(name);
    const int folderFd = open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        *error = QStringLiteral("无法创建文件“%1”：%2").arg(shownName(name), causeOf(errno));
        return false;
    }
    // A folder Qt cannot spell either is reached through the descriptor.
    static std::atomic<unsigned> serial{0};
    // The process id keeps processes apart and the atomic counter keeps threads apart, so
    // conversions running together never share a temporary file.
    const QByteArray staged = ".vemo-export-" + QByteArray::number(getpid()) + '-' + QByteArray::number(serial++);
    const QString folderForQt =
        spelledByQt(folder) ? QFile::decodeName(folder) : QStringLiteral("/proc/self/fd/%1").arg(folderFd);
    const QString stagedPath = folderForQt + QLatin1Char('/') + QString::fromLatin1(staged);
    bool written = write(stagedPath, error);
    const QByteArray leaf = leafOf(name);
    // A file written over keeps its permissions, as Qt keeps them for the names it spells.
    if (struct stat old{}; written && fstatat(folderFd, leaf.constData(), &old, 0) == 0)
        fchmodat(folderFd, staged.constData(), old.st_mode & 07777, 0);
    if (!written) {
        // The writer knows only the temporary path, so its message is changed to name the file the
        // user asked for.
        error->replace(stagedPath, shownName(name));
    } else if (renameat(folderFd, staged.constData(), folderFd, leaf.constData()) != 0) {
        *error = QStringLiteral("无法写入文件“%1”：%2").arg(shownName(name), causeOf(errno));
        unlinkat(folderFd, staged.constData(), 0);
        written = false;
    } else {
        syncFolderOf(name.toStdString());
    }
    // Closed last: the calls above use the descriptor, and a /proc/self/fd path works only while
    // it is open.
    close(folderFd);
    return written;
}
