/*
 * Passes what is written to the device on to a ReplacingFile and turns its error numbers into
 * messages. create comes first, then writes, then commit or discard; each failing step leaves its
 * message in the device's error string.
 */
#include "render/OutputFile.h"

#include <QFile>

#include "files/FileAccess.h"

QString fileFailureText(const QString& path, int error, bool creating) {
    const QString cause = QString::fromStdString(describeFileError(error, FileUse::writing));
    return creating ? QStringLiteral("无法创建文件“%1”：%2").arg(path, cause)
                    : QStringLiteral("写入文件“%1”失败：%2").arg(path, cause);
}

COutputFile::COutputFile(const QString& path) : path_(path), file_(QFile::encodeName(path).toStdString()) {}

COutputFile::~COutputFile() = default;

bool COutputFile::failed(QString* error) {
    const QString message = failure();
    setErrorString(message);
    if (error) *error = message;
    return false;
}

QString COutputFile::failure() const {
    if (file_.failure() == 0) return QString();
    // Until create has succeeded the message speaks of creating the file, afterwards of writing
    // it.
    return fileFailureText(path_, file_.failure(), !created_);
}

bool COutputFile::create(QString* error) {
    if (file_.open() != 0) return failed(error);
    created_ = true;
    return QIODevice::open(QIODevice::WriteOnly) || failed(error);
}

qint64 COutputFile::writeData(const char* data, qint64 count) {
    if (file_.write(data, std::size_t(count)) != 0) {
        setErrorString(failure());
        return -1;
    }
    return count;
}

bool COutputFile::commit(QString* error) {
    if (file_.commit() != 0) return failed(error);
    // The device closes only after the file's commit succeeded; after a failure it stays open
    // until discard.
    QIODevice::close();
    return true;
}

void COutputFile::discard() {
    file_.discard();
    QIODevice::close();
}
