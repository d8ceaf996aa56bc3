#include <cstdint>

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

// A small drawing: a yellow quadrilateral labelled "Hello", a line with an
// arrow head, an unnamed filled point; the view is zoom 1 at origin (0, 0).
const QByteArray kMap =
    "Vemo 1 Vemo Data\r\n"
    "101900 66800 1 0 0 \xca\xbe\xd2\xe2\xcd\xbc\r\n"
    "columns\r\n"
    "4 Hello 0 65535 255 1 4 15\r\n"
    "20000 20000 40000 20000 40000 30000 20000 30000 \r\n"
    "2 \xce\xde\xc3\xfb 0 16777215 0 1 2 1\r\n"
    "1000 50000 6000 50000 \r\n"
    "6 \xce\xde\xc3\xfb 0 255 0 1 2 0\r\n"
    "70000 40000 8 0 \r\n"
    "\r\n";

struct ExportRun {
    int code;
    QString out, err;
};

class VemoExport : public ::testing::Test {
protected:
    VemoExport() { write("a.map", kMap); }

    QString path(const QString& name) const { return dir.filePath(name); }

    void write(const QString& name, const QByteArray& content) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ExportRun run(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(VEMO_EXPORT_PROGRAM), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir dir;
};

std::uint32_t u32(const QByteArray& b, int at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

}  // namespace

TEST_F(VemoExport, WritesTheSheetAsA24BitBmpByDefault) {
    const ExportRun r = run({"a.map", "out.bmp", "--grid"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 个图形"))) << r.out.toStdString();
    const QByteArray bmp = read("out.bmp");
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(u32(bmp, 18), 1019u);
    EXPECT_EQ(u32(bmp, 22), 668u);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(u32(bmp, 2), std::uint32_t(bmp.size()));
    // Pixels by their screen position: rows stored bottom-up, 3060 bytes each.
    auto pixel = [&](int x, int y) { return bmp.mid(54 + (667 - y) * 3060 + x * 3, 3); };
    EXPECT_EQ(pixel(250, 220), QByteArray("\x00\xff\xff", 3));  // inside the yellow quadrilateral
    EXPECT_EQ(pixel(10, 600), QByteArray("\x00\x00\x00", 3));   // a grid line
    EXPECT_EQ(pixel(15, 605), QByteArray("\x80\x80\x00", 3));   // the background 0x808000
    EXPECT_EQ(pixel(700, 400), QByteArray("\x00\x00\xff", 3));  // the red point
}

TEST_F(VemoExport, WritesPngAndTakesOptionsAnywhere) {
    ExportRun r = run({"--zoom", "2", "a.map", "out.png"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage png(path("out.png"));
    EXPECT_EQ(png.size(), QSize(2038, 1336));
    EXPECT_EQ(png.pixel(450, 420), qRgb(255, 255, 0));
    EXPECT_NE(png.pixel(20, 1200), qRgb(0, 0, 0));  // no grid without --grid

    r = run({"a.map", "--bits", "8", "out8.bmp"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray bmp = read("out8.bmp");
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(u32(bmp, 10), 1078u);
}

TEST_F(VemoExport, StillWritesMapFiles) {
    const ExportRun r = run({"a.map", "b.map"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(read("b.map").startsWith("Vemo 1 "));
    EXPECT_TRUE(read("b.map").contains("4 Hello 0 65535 255 1 4 15"));
}

TEST_F(VemoExport, ErrorsHaveExitCodesAndMessages) {
    write("bad.map", "Something else\r\n");
    write("illegal.map", "Vemo 1 Vemo Data\r\nnot numbers\r\n");
    struct Case {
        QStringList args;
        int code;
        QString message;
    };
    const std::vector<Case> cases = {
        {{"a.map", "out.gif"}, 2, QStringLiteral("不支持的输出文件类型")},
        {{"a.map"}, 2, QStringLiteral("用法")},
        {{"a.map", "out.bmp", "--zoom", "0"}, 2, QStringLiteral("放大倍数")},
        {{"a.map", "out.bmp", "--bits", "7"}, 2, QStringLiteral("每像素位数")},
        {{"a.map", "out.png", "--bits", "8"}, 2, QStringLiteral("--bits")},
        {{"a.map", "out.bmp", "--frobnicate"}, 2, QStringLiteral("未知选项")},
        {{"missing.map", "out.bmp"}, 1, QStringLiteral("无法打开文件")},
        {{"missing.map", "out.map"}, 1, QStringLiteral("文件或文件夹不存在")},
        {{"a.map", QString(300, 'n') + ".map"}, 3, QStringLiteral("文件名太长")},
        {{"bad.map", "out.bmp"}, 1, QStringLiteral("文件格式不正确")},
        {{"illegal.map", "out.bmp"}, 1, QStringLiteral("非法数据！")},
        {{"a.map", "out.bmp", "--zoom", "10000"}, 3, QStringLiteral("图片过大")},
        {{"a.map", "no/such/folder/out.bmp"}, 3, QStringLiteral("无法创建文件")},
    };
    for (const Case& c : cases) {
        const ExportRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("out.bmp")));  // nothing is written when anything failed
    EXPECT_FALSE(QFile::exists(path("out.gif")));
}

TEST_F(VemoExport, HelpPrintsTheUsageAndSucceeds) {
    for (const char* flag : {"--help", "-h"}) {
        const ExportRun r = run({flag});
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_TRUE(r.out.contains(QStringLiteral("用法：vemo-export"))) << flag;
        EXPECT_TRUE(r.out.contains(QStringLiteral("--grid"))) << flag;
    }
}

// The parser's forms: "--", "--name=value", --version; a usage error is its
// cause on one line and a pointer to --help on the next.
TEST_F(VemoExport, CommandLineFormsAndShortUsageErrors) {
    write("-x.map", kMap);
    struct Case {
        QStringList args;
        int code;
        QString shown;        // on stdout for success; for failure, the cause on stderr's first line
        const char* written;  // the file a success writes, if any
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{"--version"}, 0, QStringLiteral("vemo-export 1."), nullptr},
        {{"--help"}, 0, QStringLiteral("--version"), nullptr},
        {{"--zoom=2", "a.map", "z.png"}, 0, QStringLiteral("放大倍数 2"), "z.png"},
        {{"--", "-x.map", "x.png"}, 0, QStringLiteral("3 个图形"), "x.png"},
        {{"-j8", "--to", "svg", "--out-dir=batch", "a.map"}, 0, QStringLiteral("1 个已转换"), "batch/a.svg"},
        {{"a.map", "--thumbnail=64", "t.png"}, 0, QString(), "t.png"},
        {{"-x.map", "y.png"}, 2, QStringLiteral("未知选项 -x"), nullptr},
        {{"a.map", "o.png", "--", "--grid"}, 2, QStringLiteral("需要一个输入文件和一个输出文件"), nullptr},
        {{"--grid=1", "a.map", "o.png"}, 2, QStringLiteral("--grid 不带数值"), nullptr},
        {{"a.map", "o.png", "--zoom"}, 2, QStringLiteral("--zoom 后缺少数值"), nullptr},
        {{"--zoom=", "a.map", "o.png"}, 2, QStringLiteral("放大倍数须是 1 到 10000 之间的整数"), nullptr},
        {{"--thumbnail=64", "--grid", "a.map", "o.png"}, 2, QStringLiteral("--thumbnail 不能和其他选项一起用"), nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ExportRun r = run(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.code, c.code) << what << ": " << r.err.toStdString();
        if (c.code == 0) {
            EXPECT_TRUE(r.out.contains(c.shown)) << what << ": " << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << what << ": " << r.err.toStdString();
        } else {
            const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 2) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("vemo-export：") + c.shown))
                << what << ": " << r.err.toStdString();
            EXPECT_TRUE(lines[1].contains(QStringLiteral("vemo-export --help"))) << what;
        }
        if (c.written) {
            EXPECT_FALSE(read(c.written).isEmpty()) << what;
        }
    }
    EXPECT_EQ(QImage(path("z.png")).size(), QSize(2038, 1336));
    for (const char* name : {"y.png", "o.png", "--grid"}) EXPECT_FALSE(QFile::exists(path(name))) << name;
}

// ---- thumbnails ----

// The drawing of a.map on a sheet of the given extent.
QByteArray mapWithSheet(const QByteArray& extent) {
    QByteArray map = kMap;
    return map.replace("101900 66800 ", extent + " ");
}

TEST_F(VemoExport, ThumbnailFitsTheWholeSheetIntoTheSquare) {
    write("portrait.map", mapWithSheet("5000 10000"));
    write("vast.map", mapWithSheet("2147483647 1073741823"));
    struct Case {
        const char* input;
        const char* size;
        QSize expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a.map", "256", QSize(256, 168)},           // painted at zoom 1, then scaled down
        {"portrait.map", "128", QSize(64, 128)},     // smaller than the square: painted at its size
        {"vast.map", "100", QSize(100, 50)},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ExportRun r = run({"--thumbnail", c.size, c.input, "thumb"});
        ASSERT_EQ(r.code, 0) << c.input << ": " << r.err.toStdString();
        EXPECT_TRUE(read("thumb").startsWith("\x89PNG\r\n\x1a\n")) << c.input;  // PNG whatever the name
        EXPECT_EQ(QImage(path("thumb"), "png").size(), c.expected) << c.input;
    }
    // The sheet of a.map: the yellow quadrilateral from (20000, 20000) to
    // (40000, 30000) on the teal background.
    ASSERT_EQ(run({"--thumbnail", "509", "a.map", "a.png"}).code, 0);
    const QImage a(path("a.png"));
    EXPECT_EQ(a.size(), QSize(509, 334));
    EXPECT_EQ(a.pixel(110, 110), qRgb(255, 255, 0));
    EXPECT_EQ(a.pixel(300, 300), qRgb(0, 128, 128));
}

TEST_F(VemoExport, ThumbnailRefusesBadCommandsAndFiles) {
    write("linker.map", "\nMemory Configuration\n\nName Origin Length Attributes\n");
    write("flat.map", mapWithSheet("100000 0"));
    struct Case {
        QStringList args;
        int code;
        QString message;
    };
    const std::vector<Case> cases = {
        {{"--thumbnail", "0", "a.map", "t.png"}, 2, QStringLiteral("缩略图尺寸")},
        {{"--thumbnail", "4097", "a.map", "t.png"}, 2, QStringLiteral("缩略图尺寸")},
        {{"--thumbnail", "big", "a.map", "t.png"}, 2, QStringLiteral("缩略图尺寸")},
        {{"--thumbnail", "256", "a.map"}, 2, QStringLiteral("用法")},
        {{"--thumbnail", "256", "linker.map", "t.png"}, 1, QStringLiteral("文件格式不正确")},
        {{"--thumbnail", "256", "flat.map", "t.png"}, 3, QStringLiteral("画布的范围为空")},
        {{"--thumbnail", "256", "a.map", "no/such/folder/t.png"}, 3, QStringLiteral("无法创建文件")},
    };
    for (const Case& c : cases) {
        const ExportRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("t.png")));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
constexpr bool kAddressSpaceLimited = !__has_feature(address_sanitizer);
#else
constexpr bool kAddressSpaceLimited = true;
#endif

// A drawing of `figures` polylines of `vertices` vertices each, zigzagging over
// the sheet with pens 4,000 pixels wide.
QByteArray widePolylines(int figures, int vertices) {
    QByteArray line = "1 N 0 -1 0 4000 " + QByteArray::number(vertices) + " 0\r\n";
    for (int i = 0; i < vertices; ++i)
        line += QByteArray::number(i * 37 % 101900) + ' ' + QByteArray::number(i * 53 % 66800) + ' ';
    return "Vemo 1 Vemo Data\r\n101900 66800 1 0 0 t\r\ncolumns\r\n" + line.append("\r\n").repeated(figures) + "\r\n";
}

// Files that take many times the bounds to paint: twenty wide polylines of
// 20,000 vertices want some 20 s, one of 300,000 vertices some 1.7 GB. Each
// run still ends by itself within its bounds and leaves nothing behind.
TEST_F(VemoExport, ThumbnailRunIsBoundedInTimeAndMemory) {
    write("slow.map", widePolylines(20, 20000));
    write("greedy.map", widePolylines(1, 300000));
    struct Case {
        const char* input;
        QString message;
    };
    // On a busy machine the greedy run may meet the time bound before the
    // memory ceiling; either way it gives up, and does not crash.
    const std::vector<Case> cases = {
        {"slow.map", QStringLiteral("超时，已放弃")},
        {"greedy.map", QStringLiteral("已放弃")},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral(VEMO_EXPORT_PROGRAM), {"--thumbnail", "256", c.input, "t.png"});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(300);
        QFile limits(QStringLiteral("/proc/%1/limits").arg(p.processId()));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly)) << c.input;
        const QString table = QString::fromLatin1(limits.readAll());
        EXPECT_TRUE(table.contains(QRegularExpression("Max core file size +0 +0"))) << table.toStdString();
        if (kAddressSpaceLimited) {
            EXPECT_TRUE(table.contains(QRegularExpression("Max address space +1073741824 +1073741824 +bytes")))
                << table.toStdString();
        }
        ASSERT_TRUE(p.waitForFinished(30000)) << c.input;
        EXPECT_LT(clock.elapsed(), 10000) << c.input;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.input;
        EXPECT_EQ(p.exitCode(), 3) << c.input;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(c.message)) << c.input << ": " << err.toStdString();
        EXPECT_FALSE(QFile::exists(path("t.png"))) << c.input;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "a.map, slow.map, greedy.map";
}
