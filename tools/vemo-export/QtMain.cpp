// The whole of vemo-export on Qt: its command line, the pictures it paints,
// batches and thumbnails. Loaded by the exporter's start (main.cpp) for every
// command but the plain copy of one .map file to another.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include "Batch.h"
#include "Convert.h"
#include "FileNames.h"
#include "Thumbnail.h"
#include "model/DrawMap.h"
#include "model/ViewTransform.h"
#include "render/BmpWriter.h"

namespace {

constexpr char kUsage[] =
    "用法：vemo-export 输入.map 输出.map|输出.bmp|输出.png|输出.svg|输出.pdf [--zoom N] [--bits 1|4|8|24|32] [--grid]\n"
    "      vemo-export --to png|svg|pdf|bmp|map --out-dir 文件夹 [-j N] [--zoom N] [--bits B] [--grid] 甲.map 乙.map "
    "...\n"
    "      vemo-export --thumbnail N 输入.map 输出.png\n"
    "  --zoom N      以放大倍数 N（1 到 10000）绘制，代替文件中的放大倍数\n"
    "  --bits B      BMP 文件每像素的位数，默认 24\n"
    "  --grid        画出网格\n"
    "  --to 格式     批量转换：每个输入文件在 --out-dir 文件夹里写成同名的这种文件\n"
    "  --out-dir 文件夹  批量转换的输出文件夹，没有时自动建立\n"
    "  -j N          批量转换时同时转换 N 个文件，默认每个处理器一个\n"
    "  --thumbnail N  把整张画布缩放到 N×N 像素以内（保持长宽比），写成 PNG 缩略图\n"
    "  -h, --help    显示本用法\n"
    "  --version     显示版本\n"
    "  --            其后的参数都是文件名，即使以 - 开头\n"
    "选项可以写在文件名之前、之间或之后；带数值的选项也可以写成 --zoom=N。\n"
    "输出文件先写到临时文件，写完才换上，失败时不会留下半个文件。\n"
    "批量转换会覆盖某个输入文件，或者两个输入文件要写成同名的输出文件时，这些文件都不转换。\n"
    "退出码：0 成功，1 输入文件无法读取或格式错误（批量转换：有文件失败，其余照样写出），2 用法错误，\n"
    "        3 无法生成或写入输出文件\n";

struct Options {
    std::vector<QByteArray> files;
    ConvertOptions convert;
    std::optional<int> bits;
    // Batch mode: --to and --out-dir, and how many at a time.
    std::optional<QString> to;
    std::optional<QByteArray> outDir;
    std::optional<int> jobs;
    std::optional<int> thumbnail;  // its size
    bool help = false, version = false;
};

void say(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stream, "%s\n", bytes.constData());
}

int usageError(const QString& why) {
    say(stderr, QStringLiteral("vemo-export：") + why);
    say(stderr, QStringLiteral("请运行“vemo-export --help”查看用法。"));
    return kBadUsage;
}

// Each byte of an argument as one character: the parser finds the ASCII
// option names and "--" in them, and every file name comes back byte for
// byte, which a decoding into UTF-8 would not give for other encodings.
QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLatin1(argv[i]);
    return args;
}

QByteArray bytesOf(const QString& argument) { return argument.toLatin1(); }

QString shownArgument(const QString& argument) { return shownName(bytesOf(argument)); }

// The value of an option, read as a whole number within its range.
std::optional<QString> numberOf(const QCommandLineParser& parser, const QCommandLineOption& option, int low, int high,
                                std::optional<int>& out, const QString& what) {
    if (!parser.isSet(option)) return std::nullopt;
    bool ok = false;
    const QString text = parser.value(option);
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) return what.arg(shownArgument(text));
    out = v;
    return std::nullopt;
}

// The parser says why it stopped in English only: an unknown option, a value
// given to an option that takes none, or the value missing after the last one.
QString parseFailure(const QCommandLineParser& parser, const QStringList& args, const QStringList& flags) {
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        const QString dashes = unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        return QStringLiteral("未知选项 %1").arg(shownArgument(dashes + unknown.first()));
    }
    for (const QString& a : args.mid(1)) {
        if (a == QLatin1String("--")) break;
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && equals > 2 && flags.contains(a.mid(2, equals - 2)))
            return QStringLiteral("%1 不带数值").arg(shownArgument(a.left(equals)));
    }
    return QStringLiteral("%1 后缺少数值").arg(shownArgument(args.last()));
}

// What the output names: a picture format, or none for a .map file.
std::optional<QString> outputKind(const QString& suffix, const QString& shown, Options& o) {
    o.convert.picture = pictureFormatOf(QStringLiteral("x.") + suffix);
    if (!o.convert.picture && suffix != QLatin1String("map"))
        return QStringLiteral("不支持的输出文件类型“%1”：输出文件须以 .map、.bmp、.png、.svg 或 .pdf 结尾").arg(shown);
    if (o.bits && o.convert.picture != PictureFormat::bmp) return QStringLiteral("--bits 只用于 BMP 输出");
    if ((o.convert.zoom || o.convert.grid) && !o.convert.picture)
        return QStringLiteral("--zoom 和 --grid 只用于图片输出");
    o.convert.bmpBits = o.bits.value_or(24);
    return std::nullopt;
}

// Which of the three forms the options and names make, and whether they fit it.
std::optional<QString> checkForm(Options& o) {
    if (o.thumbnail) {
        if (o.to || o.outDir || o.jobs || o.bits || o.convert.zoom || o.convert.grid)
            return QStringLiteral("--thumbnail 不能和其他选项一起用");
        if (o.files.size() != 2) return QStringLiteral("--thumbnail 需要尺寸、输入文件和输出文件");
        return std::nullopt;
    }
    if (o.to || o.outDir) {
        if (!o.to || !o.outDir) return QStringLiteral("批量转换需要 --to 和 --out-dir");
        if (o.files.empty()) return QStringLiteral("批量转换需要至少一个输入文件");
        if (o.outDir->isEmpty()) o.outDir = QByteArray(".");
        return outputKind(o.to->toLower(), shownArgument(*o.to), o);
    }
    if (o.jobs) return QStringLiteral("-j 只用于批量转换");
    if (o.files.size() != 2) return QStringLiteral("需要一个输入文件和一个输出文件");
    const QByteArray leaf = o.files[1].mid(o.files[1].lastIndexOf('/') + 1);
    const qsizetype dot = leaf.lastIndexOf('.');
    const QString suffix = dot < 0 ? QString() : QString::fromLatin1(leaf.mid(dot + 1)).toLower();
    return outputKind(suffix, suffix.isEmpty() ? shownName(o.files[1]) : shownArgument(QStringLiteral(".") + suffix),
                      o);
}

// Options may stand before, between or after the file names; after "--" all
// are names.
std::optional<QString> parse(const QStringList& args, Options& o) {
    QCommandLineParser parser;
    const QCommandLineOption zoom(QStringLiteral("zoom"), QString(), QStringLiteral("N"));
    const QCommandLineOption bits(QStringLiteral("bits"), QString(), QStringLiteral("B"));
    const QCommandLineOption grid(QStringLiteral("grid"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption outDir(QStringLiteral("out-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption jobs(QStringList{QStringLiteral("j"), QStringLiteral("jobs")}, QString(),
                                  QStringLiteral("N"));
    const QCommandLineOption thumbnail(QStringLiteral("thumbnail"), QString(), QStringLiteral("N"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({zoom, bits, grid, to, outDir, jobs, thumbnail, help, version});
    if (!parser.parse(args)) return parseFailure(parser, args, grid.names() + help.names() + version.names());
    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    if (o.help || o.version) return std::nullopt;

    for (const QString& name : parser.positionalArguments()) o.files.push_back(bytesOf(name));
    o.convert.grid = parser.isSet(grid);
    if (parser.isSet(to)) o.to = parser.value(to);
    if (parser.isSet(outDir)) o.outDir = bytesOf(parser.value(outDir));
    const QString bitsWrong = QStringLiteral("每像素位数须是 1、4、8、24 或 32：%1");
    for (const std::optional<QString>& why :
         {numberOf(parser, zoom, 1, ViewTransform::kMaxZoomPercent, o.convert.zoom,
                   QStringLiteral("放大倍数须是 1 到 %1 之间的整数：%2").arg(ViewTransform::kMaxZoomPercent)),
          numberOf(parser, bits, 1, 32, o.bits, bitsWrong),
          numberOf(parser, jobs, 1, 1024, o.jobs, QStringLiteral("同时转换的文件数须是 1 到 1024 之间的整数：%1")),
          numberOf(parser, thumbnail, 1, kMaxThumbnailSize, o.thumbnail,
                   QStringLiteral("缩略图尺寸须是 1 到 %1 之间的整数：%2").arg(kMaxThumbnailSize))}) {
        if (why) return why;
    }
    if (o.bits && !isBmpBitCount(*o.bits)) return bitsWrong.arg(*o.bits);
    return checkForm(o);
}

// One drawing to one file, telling what it holds.
int convertOne(const Options& o) {
    ViewTransform view;
    CDrawMap drawing(view);
    const QByteArray& input = o.files[0];
    Converted result;
    if (const std::optional<QString> why = loadDrawing(drawing, input)) {
        result = Converted{kBadInput, *why, QString()};
    } else {
        say(stdout, QString::fromStdString(drawingSummary(drawing, o.convert.zoom.value_or(view.zoomPercent))));
        result = writeDrawing(drawing, input, o.files[1], o.convert);
    }
    drawing.clearFigures();
    if (!result.notice.isEmpty()) say(stderr, QStringLiteral("vemo-export：") + result.notice);
    if (result.code != kOk) say(stderr, QStringLiteral("vemo-export：") + result.error);
    return result.code;
}

// ---- "--thumbnail SIZE INPUT OUTPUT", run by file managers ----

// Always PNG, whatever the output is named: file managers choose the name.
int exportThumbnail(const Options& o) {
    ViewTransform view;
    ScaledDrawing drawing(view);
    if (const std::optional<QString> why = loadDrawing(drawing, o.files[0])) {
        say(stderr, QStringLiteral("vemo-export：") + *why);
        return kBadInput;
    }
    QString problem;
    const QImage picture = renderThumbnail(startupSheet(drawing), drawing, *o.thumbnail, &problem);
    drawing.clearFigures();
    if (picture.isNull()) {
        say(stderr, QStringLiteral("vemo-export：") +
                        (problem.isEmpty() ? QStringLiteral("画布的范围为空，无法生成缩略图") : problem));
        return kNoOutput;
    }
    QString error;
    const auto write = [&](const QString& path, QString* why) { return writePngFile(picture, path, why); };
    if (!writeUnderName(o.files[1], write, &error)) {
        say(stderr, QStringLiteral("vemo-export：") + error);
        return kNoOutput;
    }
    return kOk;
}

int thumbnailMain(const Options& o) {
    try {
        return exportThumbnail(o);
    } catch (const std::bad_alloc&) {
        say(stderr, QStringLiteral("vemo-export：内存不足，无法生成缩略图"));
        return kNoOutput;
    }
}

// Qt looks into the runtime folder once while the application starts (to
// tell whether it runs in a sandbox); without XDG_RUNTIME_DIR it warns and
// makes a runtime-USER folder in the temporary folder for that look, and
// leaves it behind. A private empty folder serves the look instead and is
// removed as soon as the application stands.
class StartingRuntimeFolder {
public:
    StartingRuntimeFolder() {
        if (std::getenv("XDG_RUNTIME_DIR")) return;
        path_ = QFile::encodeName(QDir::tempPath()).toStdString() + "/vemo-export-XXXXXX";
        if (mkdtemp(path_.data())) setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
        else path_.clear();
    }
    ~StartingRuntimeFolder() {
        if (path_.empty()) return;
        unsetenv("XDG_RUNTIME_DIR");
        rmdir(path_.c_str());
    }
    StartingRuntimeFolder(const StartingRuntimeFolder&) = delete;
    StartingRuntimeFolder& operator=(const StartingRuntimeFolder&) = delete;

private:
    std::string path_;
};

int run(const Options& options) {
    if (options.thumbnail) return thumbnailMain(options);
    if (!options.to) return convertOne(options);
    return runBatch(BatchRequest{options.files, *options.outDir, options.convert, options.jobs.value_or(0)});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vemoExportMain(int argc, char** argv) {
    // The bounds cover the whole run, Qt's start included.
    const bool thumbnailFirst =
        argc > 1 && (std::strcmp(argv[1], "--thumbnail") == 0 || std::strncmp(argv[1], "--thumbnail=", 12) == 0);
    if (thumbnailFirst) boundThumbnailRun(kNoOutput);

    Options options;
    const std::optional<QString> why = parse(argumentsOf(argc, argv), options);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    if (options.version) {
        std::puts("vemo-export " VEMO_VERSION);
        return kOk;
    }
    if (why) return usageError(*why);
    if (options.thumbnail && !thumbnailFirst) boundThumbnailRun(kNoOutput);

    // A .map output is text alone: nothing is painted, so Qt's start is spared.
    if (!options.thumbnail && !options.convert.picture) return run(options);

    // Painting text needs a GUI application, but never a display. Qt gets no
    // arguments: every one is the user's, none is taken as an option of Qt's.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    auto runtimeFolder = std::make_unique<StartingRuntimeFolder>();
    QGuiApplication app(qtArgc, qtArgv);
    runtimeFolder.reset();
    return run(options);
}
