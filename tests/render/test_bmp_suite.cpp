// Every file of the public BMP Suite, when a copy lies beside the source tree
// (../shared/bmpsuite, or the folder VEMO_BMPSUITE names): the good files show
// exactly like the suite's reference renderings, and no file crashes the
// reader or shows anything but the same picture every time.
#include <cstdlib>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "render/Pictures.h"

namespace {

QString suiteFolder() {
    if (const char* named = std::getenv("VEMO_BMPSUITE")) return QString::fromLocal8Bit(named);
    return QStringLiteral(VEMO_SOURCE_DIR "/../shared/bmpsuite");
}

QStringList suiteFiles(const QString& group) {
    QStringList files;
    const QDir dir(suiteFolder() + "/" + group);
    for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// The reference of a good file: one rendering serves a family of files.
QString referenceOf(const QString& file) {
    const QString name = QFileInfo(file).completeBaseName();
    QString reference;
    if (name == "pal1bg" || name == "pal4gs" || name == "pal8gs" || name.startsWith("pal8w")) reference = name;
    else if (name == "pal8nonsquare") reference = "pal8nonsquare-e";
    else if (name.startsWith("rgb16-565")) reference = "rgb16-565";
    else if (name.startsWith("rgb16")) reference = "rgb16";
    else if (name.startsWith("rgb24") || name.startsWith("rgb32")) reference = "rgb24";
    else reference = name.left(4);
    return suiteFolder() + "/ref/" + reference + ".png";
}

class BmpSuite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(suiteFolder() + "/g").isDir())
            GTEST_SKIP() << "no BMP Suite at " << suiteFolder().toStdString() << " (set VEMO_BMPSUITE)";
    }
};

TEST_F(BmpSuite, GoodFilesShowLikeTheirReferences) {
    const QStringList files = suiteFiles("g");
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QImage picture = loadBmpPicture(file);
        const QImage reference = QImage(referenceOf(file)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(reference.isNull()) << referenceOf(file).toStdString();
        ASSERT_EQ(picture.size(), reference.size());
        int differing = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) differing += picture.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(BmpSuite, QuestionableAndBadFilesGiveTheSamePictureEveryTime) {
    for (const QString& group : {QStringLiteral("q"), QStringLiteral("b")}) {
        for (const QString& file : suiteFiles(group)) {
            SCOPED_TRACE(file.toStdString());
            const QImage first = loadBmpPicture(file);
            EXPECT_EQ(loadBmpPicture(file), first);
            if (!first.isNull()) {
                EXPECT_EQ(first.format(), QImage::Format_RGB32);
            }
        }
    }
}

}  // namespace
