// A picture file that cannot be written is told by its name and the cause in
// words, in every format, and leaves the old file as it was and nothing else
// behind: a full disk (a small file system, where one can be mounted), a
// folder closed to the user, a folder in the file's place when it is renamed.
// One that is written keeps the old file's permissions and the link to it.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "FileContent.h"
#include "model/DrawMap.h"
#include "model/Figure.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"
#include "render/OutputFile.h"
#include "render/SheetFiles.h"

namespace {

// A small sheet with a filled, labelled figure, painted and written as the
// editor's 导出图片 and vemo-export do.
struct Sheet {
    ViewTransform view;
    CDrawMap drawing{view};
    CFigureRenderer renderer;
    SheetLook look;

    Sheet() {
        look.canvasWidth = 20000;
        look.canvasHeight = 10000;
        view.zoomPercent = 3;
        Figure* f = drawing.makeFigure();
        f->type = Quadrilateral;
        f->name = "room";
        f->fillColor = 0x00FFFF;
        for (Point p : {Point{1000, 1000}, Point{9000, 1000}, Point{9000, 6000}, Point{1000, 6000}})
            drawing.appendPoint(f, drawing.makePoint(p.x, p.y));
        drawing.appendFigure(f);
    }
    ~Sheet() { drawing.clearFigures(); }

    // The message of a failed export to path; empty when it was written.
    QString exportTo(const QString& path) {
        const std::optional<PictureFormat> format = pictureFormatOf(path);
        PaintedSheet painted;
        QString problem, error;
        if (!format || !paintSheetFor(*format, look, drawing, renderer, path, painted, &problem))
            return QStringLiteral("not painted: ") + problem;
        return writeSheetFile(painted, path, &error) ? QString() : error;
    }
};

const char* const kFormats[] = {"png", "svg", "pdf", "bmp"};

// A file system of 64 kB mounted on a folder of its own for the test, filled
// to the last byte after the old files are in it.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        disk = folder.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(disk));
        if (mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "no small file system to fill: mounting one failed (" << std::strerror(errno)
                         << "); it needs root";
        mounted = true;
        for (const char* ext : kFormats) {
            QFile old(oldFile(ext));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(previous);
        }
        std::ofstream filler(QFile::encodeName(disk + "/filler").toStdString(), std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {}
        filler.close();  // the last block does not fit
        entries = QDir(disk).entryList(QDir::Files | QDir::Hidden);
    }
    void TearDown() override {
        if (mounted) umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    }

    QString oldFile(const char* ext) const { return disk + "/old." + ext; }

    // The old files keep their bytes, and nothing else was left.
    void expectOldFilesAlone() {
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), entries);
        for (const char* ext : kFormats) EXPECT_EQ(contentOf(oldFile(ext)), previous) << ext;
    }

    const QByteArray previous = "old picture";
    QTemporaryDir folder;
    QString disk;
    bool mounted = false;
    QStringList entries;
};

}  // namespace

TEST_F(FullDisk, EveryFormatNamesTheFileAndSaysTheDiskIsFull) {
    Sheet sheet;
    for (const char* ext : kFormats) {
        for (const QString& path : {oldFile(ext), disk + "/new." + ext}) {
            SCOPED_TRACE(path.toStdString());
            const QString error = sheet.exportTo(path);
            EXPECT_EQ(error, QStringLiteral("写入文件“%1”失败：磁盘空间不足").arg(path));
        }
    }
    expectOldFilesAlone();
}

TEST_F(FullDisk, VemoExportSaysSoToo) {
    const QString drawing = folder.filePath(QStringLiteral("plan.map"));
    {
        Sheet sheet;
        ASSERT_TRUE(sheet.drawing.saveToFile(QFile::encodeName(drawing).toStdString()));
    }
    for (const char* ext : kFormats) {
        SCOPED_TRACE(ext);
        QProcess run;
        run.start(QStringLiteral(VEMO_EXPORT_PROGRAM), {drawing, oldFile(ext)});
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_NE(run.exitCode(), 0);
        const QString said = QString::fromUtf8(run.readAllStandardError());
        EXPECT_TRUE(said.contains(oldFile(ext)) && said.contains(QStringLiteral("磁盘空间不足"))) << said.toStdString();
    }
    expectOldFilesAlone();
}

TEST(ExportFaults, AFolderClosedToTheUserIsTold) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // As the unprivileged user nobody, in a folder of root's: root writes anywhere.
    if (geteuid() != 0) GTEST_SKIP() << "the test takes another user's identity, which needs root";
    ASSERT_TRUE(QFile::setPermissions(
        folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QString path = folder.filePath(QStringLiteral("a.png"));
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        QString error;
        const bool said = !writeFileAtomically("bytes", path, &error) &&
                          error == QStringLiteral("无法创建文件“%1”：没有写入权限").arg(path);
        _exit(said ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ExportFaults, AFolderPutInTheFilesPlaceIsToldAtTheRename) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("a.png"));
    COutputFile file(path);
    ASSERT_TRUE(file.create());
    EXPECT_EQ(file.write("bytes"), 5);
    ASSERT_TRUE(QDir().mkdir(path));
    QDir(path).mkdir(QStringLiteral("inside"));  // a folder that is not empty is never replaced
    QString error;
    EXPECT_FALSE(file.commit(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("写入文件“%1”失败：").arg(path))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("系统错误"))) << error.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a.png")});

    // What was in the way when the file was made.
    Sheet sheet;
    EXPECT_EQ(sheet.exportTo(path), QStringLiteral("无法创建文件“%1”：不是普通文件").arg(path));
}

TEST(ExportFaults, AReplacedFileKeepsItsPermissionsAndTheLinkToIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("plan.png")),
                  link = folder.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(writeFileAtomically("old", file));
    // Qt tells the owner's permissions twice, as the owner's and as the user's.
    const QFile::Permissions kept =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file, kept));
    ASSERT_TRUE(QFile::link(file, link));
    Sheet sheet;
    for (const char* ext : kFormats) {
        SCOPED_TRACE(ext);
        const QString named = folder.filePath(QStringLiteral("link.") + ext);
        ASSERT_TRUE(named == link || QFile::link(file, named));
        EXPECT_EQ(sheet.exportTo(named), QString());
        EXPECT_EQ(QFileInfo(named).symLinkTarget(), file);
        EXPECT_EQ(QFile::permissions(file) & 0x7777, kept);
        EXPECT_NE(contentOf(file), QByteArray("old"));
        ASSERT_TRUE(writeFileAtomically("old", file));
    }
    // A new file gets the permissions the umask leaves.
    const mode_t mask = umask(022);
    const QString fresh = folder.filePath(QStringLiteral("new.png"));
    EXPECT_EQ(sheet.exportTo(fresh), QString());
    umask(mask);
    EXPECT_EQ(QFile::permissions(fresh) & 0x7777, kept | QFile::ReadOther);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral(".tmp")),
              QStringList());
}
