// vemo-export and the names and surroundings of its files: names in bytes of
// any encoding, and a session without a runtime folder.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QDir>

#include "ToolRun.h"

namespace {

const QByteArray kDrawing =
    "Vemo 1 Vemo Data\r\n20000 10000 1 0 0 plan\r\ncolumns\r\n"
    "4 Room 0 65535 255 1 4 15\r\n1000 1000 9000 1000 9000 6000 1000 6000 \r\n\r\n";

// Names in GBK, as a Windows archive unpacks them: 平面图.map, 副本.map, 输出.
const QByteArray kPlan = "\xc6\xbd\xc3\xe6\xcd\xbc.map";
const QByteArray kCopy = "\xb8\xb1\xb1\xbe.map";
const QByteArray kOutFolder = "\xca\xe4\xb3\xf6";

class ExportFiles : public ::testing::Test {
protected:
    ExportFiles() : env(privateEnvironment(dir.filePath("session"))) { QDir().mkpath(work()); }
    // Qt cannot spell the names to remove them.
    ~ExportFiles() override {
        nftw(
            QFile::encodeName(work()).constData(),
            [](const char* name, const struct stat*, int, FTW*) { return std::remove(name); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    QString work() const { return dir.filePath("work"); }
    QByteArray at(const QByteArray& name) const { return QFile::encodeName(work()) + '/' + name; }

    // By the name's bytes, which a QString could not hold.
    void writeNamed(const QByteArray& name, const QByteArray& content) const {
        std::FILE* f = std::fopen(at(name).constData(), "wb");
        ASSERT_NE(f, nullptr) << name.toStdString();
        std::fwrite(content.constData(), 1, content.size(), f);
        std::fclose(f);
    }
    QByteArray readNamed(const QByteArray& name) const {
        QByteArray content;
        if (std::FILE* f = std::fopen(at(name).constData(), "rb")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) content.append(buffer, n);
            std::fclose(f);
        }
        return content;
    }
    // The names in a folder, as bytes.
    std::vector<QByteArray> namesIn(const QByteArray& folder) const {
        std::vector<QByteArray> names;
        if (DIR* d = opendir(at(folder).constData())) {
            while (const dirent* e = readdir(d))
                if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..") names.emplace_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ToolRun run(const std::vector<QByteArray>& args) const { return runExporterBytes(args, work(), env); }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

}  // namespace

TEST_F(ExportFiles, NamesInAnyEncodingAreKeptByteForByte) {
    writeNamed(kPlan, kDrawing);
    // A file written over keeps its permissions.
    writeNamed("out\xff.png", "old");
    ASSERT_EQ(chmod(at("out\xff.png").constData(), 0640), 0);
    // A link is written through.
    ASSERT_EQ(symlink("target.svg", at("link\xfd.svg").constData()), 0);
    struct Case {
        const char* what;
        std::vector<QByteArray> args;
        QByteArray written;
        QByteArray startsWith;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a picture", {kPlan, "out\xff.png"}, "out\xff.png", "\x89PNG"},
        {"a drawing", {kPlan, kCopy}, kCopy, "Vemo 1 "},
        {"a bitmap in a folder so named", {"--to", "bmp", "--out-dir", kOutFolder, kPlan},
         kOutFolder + "/\xc6\xbd\xc3\xe6\xcd\xbc.bmp", "BM"},
        {"a document in that folder", {"--to", "svg", "-j", "2", "--out-dir", kOutFolder, "--", kPlan},
         kOutFolder + "/\xc6\xbd\xc3\xe6\xcd\xbc.svg", "<?xml"},
        {"a thumbnail", {"--thumbnail", "64", kPlan, "thumb\xfe"}, "thumb\xfe", "\x89PNG"},
        {"through a link", {kPlan, "link\xfd.svg"}, "target.svg", "<?xml"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 0) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(readNamed(c.written).startsWith(c.startsWith)) << c.what;
    }
    // Nothing else appeared: no name spelled over, no temporary file left.
    EXPECT_EQ(namesIn("."), (std::vector<QByteArray>{"link\xfd.svg", "out\xff.png", "target.svg", "thumb\xfe", kCopy,
                                                     kPlan, kOutFolder}));
    struct stat link {};
    EXPECT_TRUE(lstat(at("link\xfd.svg").constData(), &link) == 0 && S_ISLNK(link.st_mode));
    EXPECT_EQ(namesIn(kOutFolder),
              (std::vector<QByteArray>{"\xc6\xbd\xc3\xe6\xcd\xbc.bmp", "\xc6\xbd\xc3\xe6\xcd\xbc.svg"}));
    EXPECT_TRUE(readNamed(kCopy).contains("4 Room 0 65535 255 1 4 15"));
    struct stat info {};
    ASSERT_EQ(stat(at("out\xff.png").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Bytes that are not UTF-8, and control characters, show as \xNN; a file
// that cannot be written is named with the cause.
TEST_F(ExportFiles, MessagesShowNamesReadablyWithTheCause) {
    writeNamed("a.map", kDrawing);
    ASSERT_EQ(mkdir(at("dir\xff").constData(), 0755), 0);
    ASSERT_EQ(mkdir(at("dir\xff/o.svg").constData(), 0755), 0);
    struct Case {
        std::vector<QByteArray> args;
        int code;
        QString message;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{kPlan, "out.png"}, 1, QStringLiteral("无法打开文件“\\xc6\\xbd\\xc3\\xe6\\xcd\\xbc.map”：文件或文件夹不存在")},
        {{"--thumbnail", "64", "\x1b[2J.map", "t.png"}, 1, QStringLiteral("无法打开文件“\\x1b[2J.map”")},
        {{"--to", "png", "--out-dir", "o", "\xce\xde.map", "x/\xce\xde.map"}, 1,
         QStringLiteral("没有转换“\\xce\\xde.map”：它和“x/\\xce\\xde.map”都要写成“o/\\xce\\xde.png”")},
        {{"平面图.map", "out.png"}, 1, QStringLiteral("无法打开文件“平面图.map”")},
        {{"a.map", "gone\xff/o.png"}, 3, QStringLiteral("无法创建文件“gone\\xff/o.png”：文件或文件夹不存在")},
        {{"a.map", "dir\xff/o.svg"}, 3, QStringLiteral("无法写入文件“dir\\xff/o.svg”：这是一个文件夹")},
        {{"a.map", "out\xff.gif"}, 2, QStringLiteral("不支持的输出文件类型“.gif”")},
        {{"--to", "\xbc\xcd", "--out-dir", "o", "a.map"}, 2, QStringLiteral("不支持的输出文件类型“\\xbc\\xcd”")},
        {{"a.map", "out.png", "--zoom", "\xb6\xfe"}, 2,
         QStringLiteral("放大倍数须是 1 到 10000 之间的整数：\\xb6\\xfe")},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(namesIn("dir\xff"), std::vector<QByteArray>{"o.svg"});  // no temporary file left
}

// A .map copy of two plain names runs without Qt; with "--" before them the
// whole exporter runs it. Both say and write exactly the same, for names in
// any encoding, any case of the suffix, and every way the copy can fail.
TEST_F(ExportFiles, AMapCopySaysTheSameWhicheverPartRunsIt) {
    writeNamed("a.map", kDrawing);
    writeNamed("\xe5\xb9\xb3\xe9\x9d\xa2\xe5\x9b\xbe.map", kDrawing);  // 平面图.map in UTF-8
    writeNamed(kPlan, kDrawing);
    writeNamed("bad.map", "Something else\r\n");
    writeNamed("illegal.map", "Vemo 1 Vemo Data\r\nnot numbers\r\n");
    ASSERT_EQ(mkdir(at("folder.map").constData(), 0755), 0);
    const QString drew = QStringLiteral("1 个图形，画布 20000×10000，放大倍数 1\n");
    struct Case {
        QByteArray in, out;
        int code;
        QString said, error;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a.map", "b.map", 0, drew, ""},
        {"a.map", "sub dir/../UPPER.MAP", 0, drew, ""},
        {"\xe5\xb9\xb3\xe9\x9d\xa2\xe5\x9b\xbe.map", "\xe5\x89\xaf\xe6\x9c\xac.Map", 0, drew, ""},
        {kPlan, kCopy, 0, drew, ""},
        {"missing.map", "b.map", 1, "", QStringLiteral("vemo-export：无法打开文件“missing.map”：文件或文件夹不存在\n")},
        {"\x1b[2J.map", "b.map", 1, "", QStringLiteral("vemo-export：无法打开文件“\\x1b[2J.map”：文件或文件夹不存在\n")},
        {"bad.map", "b.map", 1, "", QStringLiteral("vemo-export：“bad.map”：文件格式不正确，无法打开。\n")},
        {"illegal.map", "b.map", 1, "", QStringLiteral("vemo-export：“illegal.map”：非法数据！\n")},
        {"a.map", "gone/b.map", 3, drew, QStringLiteral("vemo-export：无法写入文件“gone/b.map”：文件或文件夹不存在\n")},
        {"a.map", "gone\xff/b.map", 3, drew,
         QStringLiteral("vemo-export：无法写入文件“gone\\xff/b.map”：文件或文件夹不存在\n")},
        {"a.map", "folder.map", 3, drew, QStringLiteral("vemo-export：无法写入文件“folder.map”：不是普通文件\n")},
    };
    // clang-format on
    ASSERT_EQ(mkdir(at("sub dir").constData(), 0755), 0);
    for (const Case& c : cases) {
        QByteArray written[2];
        for (const bool whole : {false, true}) {
            const std::string what = (whole ? "-- " : "") + c.in.toStdString() + " " + c.out.toStdString();
            unlink(at(c.out).constData());
            const ToolRun r =
                run(whole ? std::vector<QByteArray>{"--", c.in, c.out} : std::vector<QByteArray>{c.in, c.out});
            EXPECT_EQ(r.code, c.code) << what;
            EXPECT_EQ(r.out, c.said) << what;
            EXPECT_EQ(r.err, c.error) << what;
            written[whole] = readNamed(c.out);
        }
        EXPECT_EQ(written[0], written[1]) << c.out.toStdString();
        if (c.code == 0) {
            EXPECT_TRUE(written[0].contains("4 Room 0 65535 255 1 4 15\r\n")) << c.out.toStdString();
        }
    }
}

// Without XDG_RUNTIME_DIR, as in a bare session or a thumbnailer's sandbox,
// every kind of run says nothing on stderr and leaves nothing in the
// temporary folder.
TEST_F(ExportFiles, QuietAndTidyWithoutARuntimeFolder) {
    writeNamed("a.map", kDrawing);
    const std::vector<std::vector<QByteArray>> runs = {
        {"a.map", "a.png"},
        {"a.map", "a.svg"},
        {"a.map", "a.pdf"},
        {"a.map", "a.bmp"},
        {"a.map", "b.map"},
        {"--to", "png", "--out-dir", "out", "a.map"},
        {"--thumbnail", "128", "a.map", "thumb.png"},
    };
    for (const std::vector<QByteArray>& args : runs) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 0) << args.back().toStdString();
        EXPECT_EQ(r.err, QString()) << args.back().toStdString();
    }
    const QDir temporary(env.value("TMPDIR"));
    ASSERT_TRUE(temporary.exists());
    EXPECT_EQ(temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}
