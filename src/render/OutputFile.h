#pragma once
#include <QIODevice>
#include <QImage>
#include <QString>

#include "files/SafeSave.h"

// A file the exports write, as a device: the bytes go to a temporary file
// beside path, which commit renames over it (ReplacingFile). Every failure is
// told in Chinese and names the file and the cause in words: "无法创建文件“…”：没有写入权限",
// "写入文件“…”失败：磁盘空间不足".
class COutputFile : public QIODevice {
public:
    explicit COutputFile(const QString& path);
    ~COutputFile() override;

    // Creates the temporary file and opens the device for writing.
    bool create(QString* error = nullptr);
    // Every byte on the disk under path; false with the message.
    bool commit(QString* error = nullptr);
    // Gives the file up: path keeps what it held.
    void discard();
    // The message of the first failure, empty while there is none.
    QString failure() const;
    const QString& path() const { return path_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 count) override;

private:
    bool failed(QString* error);
    QString path_;
    ReplacingFile file_;
    bool created_ = false;
};

// The message for a file that could not be made or written: the path and the
// cause of the errno (or kNotARegularFile) in words.
QString fileFailureText(const QString& path, int error, bool creating);

// A picture file whose rows a Stream (CBmpRowStream, CPngRowStream) writes as
// they come into a COutputFile, so a picture can be painted into it a band at
// a time; commit renames it over path. Messages are Chinese and name the file.
template <class Stream>
class CRowFile {
public:
    // streamArgs: the stream's after its device (width, height, …).
    template <class... StreamArgs>
    explicit CRowFile(const QString& path, StreamArgs... streamArgs)
        : path_(path), file_(path), stream_(file_, streamArgs...) {}
    // Creates the temporary file and writes the file's head.
    bool open(QString* error = nullptr) {
        if (!file_.create(error)) return false;
        QString why;
        return stream_.begin(&why) || failed(error, why);
    }
    // The rows of band the stream takes next (see its putRows).
    bool putRows(const QImage& band, int count, QString* error = nullptr) {
        QString why;
        return stream_.putRows(band, count, &why) || failed(error, why);
    }
    // Refuses a file not every row of which was put; may run on another
    // thread than the rows did.
    bool commit(QString* error = nullptr) {
        if (!stream_.complete()) return failed(error, QStringLiteral("图片没有写完。"));
        return file_.commit(error);
    }

private:
    bool failed(QString* error, const QString& why) {
        // The file's own failures name it and their cause; the stream's refusals get the name here.
        const QString message =
            file_.failure().isEmpty() ? QStringLiteral("写入文件“%1”失败：%2").arg(path_, why) : file_.failure();
        file_.discard();
        if (error) *error = message;
        return false;
    }
    QString path_;
    COutputFile file_;
    Stream stream_;
};

// Writes a whole picture as a File (a CRowFile), its stream's arguments after
// the size; false with the message.
template <class File, class... StreamArgs>
bool writePictureFile(const QImage& source, const QString& path, QString* error, StreamArgs... streamArgs) {
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    File file(path, picture.width(), picture.height(), streamArgs...);
    return file.open(error) && file.putRows(picture, picture.height(), error) && file.commit(error);
}
