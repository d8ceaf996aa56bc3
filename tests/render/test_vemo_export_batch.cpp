// vemo-export's batch mode: many drawings into one folder, several at a time.
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include "ToolRun.h"

namespace {

// Runs the exporter as a separate process on small drawings in a temporary folder, then judges it
// by exit code, both output streams and the files left behind. The drawings differ only in the
// number after "Room", so one input's content can be told from another's. Batch lays out the
// inputs afresh for each test, and most tests walk a table of command lines through one loop of
// checks. Exit code 0 stands for full success, 1 for a batch in which some input failed, and 2 for
// a command line that was refused.
QByteArray drawing(int n) {
    return "Vemo 1 Vemo Data\r\n20000 10000 1 0 0 plan\r\ncolumns\r\n"
           "4 Room" +
           QByteArray::number(n) +
           " 0 65535 255 1 4 15\r\n"
           "1000 1000 9000 1000 9000 6000 1000 6000 \r\n"
           "5 Hall 255 16744576 0 2 4 0\r\n12000 2000 18000 2000 18000 8000 12000 8000 \r\n\r\n";
}

// The names on the command lines are relative to dir, the same folder that path() and filesIn()
// resolve against. Each test gets its own instance, so output folders such as "out" can't clash
// between tests.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        for (int n = 1; n <= 4; ++n) writeFile(path(QStringLiteral("d%1.map").arg(n)), drawing(n));
        // Exists but lacks the "Vemo 1" opening of a drawing, so it fails on its content, while
        // missing.map, which is never created, fails on opening.
        writeFile(path("bad.map"), "Something else\r\n");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    ToolRun run(const QStringList& args) { return runExporter(args, dir.path()); }
    // Sorted by name, so expected lists must be in that order too. A folder that doesn't exist, or
    // a path that is really a file, gives an empty list.
    QStringList filesIn(const QString& folder) const { return QDir(path(folder)).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};

// Lines of a stream that name a file's failure.
qsizetype errorLines(const QString& err) {
    // Counts only lines that begin with the program's name and the full-width colon, so a summary
    // or a continuation line doesn't add to the number.
    return err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^vemo-export："))).size();
}

}  // namespace

TEST_F(Batch, ConvertsEveryGoodFileAndNamesEachFailure) {
    writeFile(path("blocked"), "a file where the folder should be");
    struct Case {
        const char* what;
        QStringList args;
        int code;
        QStringList written;  // in the output folder
        // Failures counted on stderr, one for each input: naming d1.map twice gives 2, as both
        // mentions are refused and only d2.map is converted.
        qsizetype errors;
        const char* summary;
    };
    const QStringList four = {"d1.map", "d2.map", "d3.map", "d4.map"};
    // clang-format off
    const std::vector<Case> cases = {
        {"good files", QStringList{"--to", "svg", "--out-dir", "out1"} + four, 0,
         {"d1.svg", "d2.svg", "d3.svg", "d4.svg"}, 0, "共 4 个文件：4 个已转换，0 个失败"},
        {"a bad file among them", {"--to", "PNG", "--out-dir", "out2", "d1.map", "bad.map", "missing.map", "d2.map"},
         1, {"d1.png", "d2.png"}, 2, "共 4 个文件：2 个已转换，2 个失败"},
        {"one file twice", {"--out-dir", "out3", "d1.map", "--to", "map", "d1.map", "d2.map"}, 1, {"d2.map"}, 2,
         "共 3 个文件：1 个已转换，2 个失败"},
        {"an unwritable output folder", {"--to", "pdf", "--out-dir", "blocked", "d1.map", "d2.map"}, 1, {}, 2,
         "共 2 个文件：0 个已转换，2 个失败"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err.toStdString();
        // The folder is whatever follows "--out-dir", wherever that stands: in the third case it
        // is at index 0, so args[1], "out3", is read. Each case must therefore contain the option.
        EXPECT_EQ(filesIn(c.args[c.args.indexOf("--out-dir") + 1]), c.written) << c.what;  // no temporary files left
        EXPECT_EQ(errorLines(r.err), c.errors) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.summary))) << c.what << ": " << r.out.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("[#"))) << c.what << ": no progress bar off a terminal";
    }
    // Here the obstacle is a parent: "blocked" is a plain file, so "sub" can't be made beneath it.
    const ToolRun blocked = run({"--to", "png", "--out-dir", "blocked/sub", "d1.map"});
    EXPECT_TRUE(blocked.err.contains(QStringLiteral("无法建立输出文件夹“blocked/sub”：路径中有一项不是文件夹")))
        << blocked.err.toStdString();
    const ToolRun bad = run({"--to", "bmp", "--out-dir", "out5", "bad.map"});
    EXPECT_TRUE(bad.err.contains(QStringLiteral("bad.map")) && bad.err.contains(QStringLiteral("文件格式不正确")))
        << bad.err.toStdString();
}

// Every output is planned before any is written: an output that is one of the
// inputs, by any spelling or through a link, or that two inputs would both
// write, is refused for each of those inputs by name, and no input changes.
TEST_F(Batch, RefusesOutputsThatAreInputsOrNamedTwice) {
    struct Case {
        const char* what;
        QStringList args;
        // Given apart from the arguments because they may spell it differently: "./b/../b/" and
        // "linked" both end up in b.
        const char* folder;   // the output folder
        // Includes inputs that were there beforehand: in the first case both inputs are refused,
        // yet b still holds its own plan.map.
        QStringList written;  // what it holds afterwards
        QStringList refused;  // inputs, each named on an error line
        const char* named;    // one of those lines
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"an input among the outputs", {"--to", "map", "--out-dir", "b", "a/plan.map", "b/plan.map"}, "b", {"plan.map"},
         {"a/plan.map", "b/plan.map"}, "没有转换“a/plan.map”：输出文件“b/plan.map”就是输入文件“b/plan.map”"},
        {"an input spelled otherwise", {"--to", "map", "--out-dir", "./b/../b/", "d1.map", "b/plan.map"}, "b",
         {"d1.map", "plan.map"}, {"b/plan.map"}, "就是输入文件“b/plan.map”"},
        {"an input through a link", {"--to", "map", "--out-dir", "linked", "b/plan.map", "d1.map"}, "b",
         {"d1.map", "plan.map"}, {"b/plan.map"}, "输出文件“linked/plan.map”就是输入文件“b/plan.map”"},
        {"one name twice", {"--to", "svg", "--out-dir", "out", "a/plan.map", "d1.map", "c/plan.map"}, "out",
         {"d1.svg"}, {"a/plan.map", "c/plan.map"}, "没有转换“a/plan.map”：它和“c/plan.map”都要写成“out/plan.svg”"},
    };
    // clang-format on
    const QStringList inputs = {"a/plan.map", "b/plan.map", "c/plan.map", "d1.map"};
    int runs = 0;
    for (const Case& c : cases) {
        // One job and eight must refuse the same inputs, so the outcome can't depend on which
        // conversion finishes first.
        for (const char* jobs : {"1", "8"}) {
            // A fresh tree for each run: three drawings named plan.map, one
            // more, and a link to folder b.
            const QDir root(path(QStringLiteral("run%1").arg(++runs)));
            for (const char* folder : {"a", "b", "c"}) ASSERT_TRUE(root.mkpath(folder));
            // Numbers 10 to 13 give each input different bytes, so one plan.map written over
            // another shows up in the comparison below.
            for (int n = 0; n < inputs.size(); ++n) writeFile(root.filePath(inputs[n]), drawing(10 + n));
            ASSERT_TRUE(QFile::link(root.filePath("b"), root.filePath("linked")));
            const std::string what = std::string(c.what) + " -j " + jobs;

            const ToolRun r = runExporter(c.args + QStringList{"-j", jobs}, root.path());
            EXPECT_EQ(r.code, 1) << what;
            for (int n = 0; n < inputs.size(); ++n)
                EXPECT_EQ(readFile(root.filePath(inputs[n])), drawing(10 + n))
                    << what << ": " << inputs[n].toStdString();
            EXPECT_EQ(QDir(root.filePath(c.folder)).entryList(QDir::Files, QDir::Name), c.written) << what;
            // With the loop below, this pins the exact set: each refused input is named, and no
            // further error line appears.
            EXPECT_EQ(errorLines(r.err), c.refused.size()) << what << ": " << r.err.toStdString();
            for (const QString& input : c.refused)
                EXPECT_TRUE(r.err.contains(QStringLiteral("没有转换“%1”").arg(input)))
                    << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.named))) << what << ": " << r.err.toStdString();
        }
    }
}

TEST_F(Batch, OneAtATimeAndEightAtATimeWriteTheSameFiles) {
    // A PDF is dated by its input, not by the clock.
    QFile input(path("d1.map"));
    // ReadWrite keeps the content, where WriteOnly alone would empty the file. The file must be
    // open for its time to be set.
    ASSERT_TRUE(input.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        input.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC), QFileDevice::FileModificationTime));
    input.close();
    for (const char* format : {"png", "svg", "pdf", "bmp", "map"}) {
        const QStringList inputs = {"d1.map", "d2.map", "d3.map", "d4.map"};
        ASSERT_EQ(run(QStringList{"--to", format, "--out-dir", "one", "-j", "1"} + inputs).code, 0) << format;
        ASSERT_EQ(run(QStringList{"--to", format, "--out-dir", "eight", "-j", "8"} + inputs).code, 0) << format;
        for (int n = 1; n <= 4; ++n) {
            const QString name = QStringLiteral("d%1.%2").arg(n).arg(QString::fromUtf8(format));
            const QByteArray one = readFile(path("one/" + name));
            // Two missing outputs would both read as empty and pass as equal.
            EXPECT_FALSE(one.isEmpty()) << name.toStdString();
            EXPECT_EQ(one, readFile(path("eight/" + name))) << name.toStdString();
        }
    }
    // 2020-01-02 03:04:05 UTC, as set above, becomes 20200102030405. The eight-job copy has the
    // same date, since the loop found the files identical.
    EXPECT_TRUE(readFile(path("one/d1.pdf")).contains("/CreationDate (D:20200102030405"));
}

TEST_F(Batch, WrongCommandLinesAreUsageErrors) {
    struct Case {
        QStringList args;
        // A fragment of the expected message, enough to tell which rule refused the command line.
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--to", "svg", "d1.map"}, "--to 和 --out-dir"},
        {{"--out-dir", "x", "d1.map"}, "--to 和 --out-dir"},
        {{"--to", "gif", "--out-dir", "x", "d1.map"}, "不支持的输出文件类型"},
        {{"--to", "svg", "--out-dir", "x"}, "至少一个输入文件"},
        {{"--to", "svg", "--out-dir", "x", "-j", "0", "d1.map"}, "同时转换的文件数"},
        {{"-j", "2", "d1.map", "d1.svg"}, "-j 只用于批量转换"},
        {{"--to", "png", "--out-dir", "x", "--bits", "8", "d1.map"}, "--bits"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    const ToolRun help = run({"--help"});
    EXPECT_TRUE(help.out.contains(QStringLiteral("--out-dir")) && help.out.contains(QStringLiteral("-j N")));
}

TEST_F(Batch, AProgressBarShowsOnATerminal) {
    // script(1) gives the exporter a terminal for its output streams.
    const QString command =
        QStringLiteral("%1 --to svg --out-dir out -j 2 d1.map d2.map d3.map").arg(VEMO_EXPORT_PROGRAM);
    // -e passes on the exporter's exit code, without which the check below would prove nothing
    // about it; -q drops script's own messages, and /dev/null takes the recording.
    const ToolRun r = runTool(QStringLiteral("script"), {"-qec", command, "/dev/null"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Looked for in out, not err, because the terminal joins both streams and script copies them
    // to its own stdout.
    EXPECT_TRUE(r.out.contains(QStringLiteral("[########################################] 3/3")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 个已转换"))) << r.out.toStdString();
}
