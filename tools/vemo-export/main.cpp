// vemo-export: the headless exporter. Loads a .map drawing and writes it back
// as a .map file, or paints its sheet exactly as the picture export does and
// writes a BMP, PNG, SVG or PDF file; in batch mode many drawings at a time;
// or a PNG thumbnail of it for file managers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include "Batch.h"
#include "Convert.h"
#include "Thumbnail.h"
#include "model/DrawMap.h"
#include "model/ViewTransform.h"
#include "render/BmpWriter.h"

namespace {

constexpr char kUsage[] =
    "用法：vemo-export 输入.map 输出.map|输出.bmp|输出.png|输出.svg|输出.pdf [--zoom N] [--bits 1|4|8|24|32] [--grid]\n"
    "      vemo-export --to png|svg|pdf|bmp|map --out-dir 文件夹 [-j N] [--zoom N] [--bits B] [--grid] 甲.map 乙.map ...\n"
    "      vemo-export --thumbnail N 输入.map 输出.png\n"
    "  --zoom N      以放大倍数 N（1 到 10000）绘制，代替文件中的放大倍数\n"
    "  --bits B      BMP 文件每像素的位数，默认 24\n"
    "  --grid        画出网格\n"
    "  --to 格式     批量转换：每个输入文件在 --out-dir 文件夹里写成同名的这种文件\n"
    "  --out-dir 文件夹  批量转换的输出文件夹，没有时自动建立\n"
    "  -j N          批量转换时同时转换 N 个文件，默认每个处理器一个\n"
    "  --thumbnail N  把整张画布缩放到 N×N 像素以内（保持长宽比），写成 PNG 缩略图\n"
    "输出文件先写到临时文件，写完才换上，失败时不会留下半个文件。\n"
    "退出码：0 成功，1 输入文件无法读取或格式错误（批量转换：有文件失败，其余照样写出），2 用法错误，\n"
    "        3 无法生成或写入输出文件\n";

struct Options {
    QStringList files;
    ConvertOptions convert;
    std::optional<int> bits;
    // Batch mode: --to and --out-dir, and how many at a time.
    std::optional<QString> to;
    std::optional<QString> outDir;
    std::optional<int> jobs;
};

void say(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stream, "%s\n", bytes.constData());
}

int usageError(const QString& why) {
    say(stderr, QStringLiteral("vemo-export：") + why);
    std::fputs(kUsage, stderr);
    return kBadUsage;
}

std::optional<int> parseInt(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The value after an option, read as a whole number within its range.
std::optional<QString> numberAfter(const QStringList& args, int& i, int low, int high, std::optional<int>& out,
                                   const QString& what) {
    if (i + 1 >= args.size()) return QStringLiteral("%1 后缺少数值").arg(args[i]);
    const std::optional<int> v = parseInt(args[++i]);
    if (!v || *v < low || *v > high) return what.arg(args[i]);
    out = v;
    return std::nullopt;
}

std::optional<QString> parseOption(const QStringList& args, int& i, Options& o) {
    const QString& a = args[i];
    if (a == QLatin1String("--grid")) {
        o.convert.grid = true;
    } else if (a == QLatin1String("--zoom")) {
        return numberAfter(args, i, 1, ViewTransform::kMaxZoomPercent, o.convert.zoom,
                           QStringLiteral("放大倍数须是 1 到 %1 之间的整数：%2").arg(ViewTransform::kMaxZoomPercent));
    } else if (a == QLatin1String("--bits")) {
        if (auto why = numberAfter(args, i, 1, 32, o.bits, QStringLiteral("每像素位数须是 1、4、8、24 或 32：%1"))) return why;
        if (!isBmpBitCount(*o.bits)) return QStringLiteral("每像素位数须是 1、4、8、24 或 32：%1").arg(args[i]);
    } else if (a == QLatin1String("-j") || a == QLatin1String("--jobs")) {
        return numberAfter(args, i, 1, 1024, o.jobs, QStringLiteral("同时转换的文件数须是 1 到 1024 之间的整数：%1"));
    } else if (a == QLatin1String("--to") || a == QLatin1String("--out-dir")) {
        if (i + 1 >= args.size()) return QStringLiteral("%1 后缺少数值").arg(a);
        (a == QLatin1String("--to") ? o.to : o.outDir) = args[++i];
    } else {
        return QStringLiteral("未知选项 %1").arg(a);
    }
    return std::nullopt;
}

// What the output names: a picture format, or none for a .map file.
std::optional<QString> outputKind(const QString& suffix, const QString& shown, Options& o) {
    o.convert.picture = pictureFormatOf(QStringLiteral("x.") + suffix);
    if (!o.convert.picture && suffix != QLatin1String("map"))
        return QStringLiteral("不支持的输出文件类型“%1”：输出文件须以 .map、.bmp、.png、.svg 或 .pdf 结尾").arg(shown);
    if (o.bits && o.convert.picture != PictureFormat::bmp) return QStringLiteral("--bits 只用于 BMP 输出");
    if ((o.convert.zoom || o.convert.grid) && !o.convert.picture) return QStringLiteral("--zoom 和 --grid 只用于图片输出");
    o.convert.bmpBits = o.bits.value_or(24);
    return std::nullopt;
}

// Options may stand before, between or after the file names.
std::optional<QString> parse(const QStringList& args, Options& o) {
    for (int i = 1; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1Char('-'))) o.files << args[i];
        else if (std::optional<QString> why = parseOption(args, i, o)) return why;
    }
    if (o.to || o.outDir) {
        if (!o.to || !o.outDir) return QStringLiteral("批量转换需要 --to 和 --out-dir");
        if (o.files.isEmpty()) return QStringLiteral("批量转换需要至少一个输入文件");
        return outputKind(o.to->toLower(), *o.to, o);
    }
    if (o.jobs) return QStringLiteral("-j 只用于批量转换");
    if (o.files.size() != 2) return QStringLiteral("需要一个输入文件和一个输出文件");
    const QString suffix = QFileInfo(o.files[1]).suffix().toLower();
    return outputKind(suffix, suffix.isEmpty() ? o.files[1] : QStringLiteral(".") + suffix, o);
}

// One drawing to one file, telling what it holds.
int convertOne(const Options& o) {
    ViewTransform view;
    CDrawMap drawing(view);
    const QString& input = o.files[0];
    Converted result;
    if (const std::optional<QString> why = loadDrawing(drawing, input)) {
        result = Converted{kBadInput, *why, QString()};
    } else {
        say(stdout, QStringLiteral("%1 个图形，画布 %2×%3，放大倍数 %4")
                        .arg(drawing.figureCount())
                        .arg(drawing.canvasWidth)
                        .arg(drawing.canvasHeight)
                        .arg(o.convert.zoom.value_or(view.zoomPercent)));
        result = writeDrawing(drawing, input, o.files[1], o.convert);
    }
    drawing.clearFigures();
    if (!result.notice.isEmpty()) say(stderr, QStringLiteral("vemo-export：") + result.notice);
    if (result.code != kOk) say(stderr, QStringLiteral("vemo-export：") + result.error);
    return result.code;
}

// ---- "--thumbnail SIZE INPUT OUTPUT", run by file managers ----

// Always PNG, whatever the output is named: file managers choose the name.
int exportThumbnail(const QStringList& args) {
    if (args.size() != 5) return usageError(QStringLiteral("--thumbnail 需要尺寸、输入文件和输出文件"));
    const std::optional<int> size = parseInt(args[2]);
    if (!size || *size < 1 || *size > kMaxThumbnailSize)
        return usageError(QStringLiteral("缩略图尺寸须是 1 到 %1 之间的整数：%2").arg(kMaxThumbnailSize).arg(args[2]));
    ViewTransform view;
    ScaledDrawing drawing(view);
    if (const std::optional<QString> why = loadDrawing(drawing, args[3])) {
        say(stderr, QStringLiteral("vemo-export：") + *why);
        return kBadInput;
    }
    QString problem;
    const QImage picture = renderThumbnail(startupSheet(drawing), drawing, *size, &problem);
    drawing.clearFigures();
    if (picture.isNull()) {
        say(stderr, QStringLiteral("vemo-export：") +
                        (problem.isEmpty() ? QStringLiteral("画布的范围为空，无法生成缩略图") : problem));
        return kNoOutput;
    }
    QString error;
    if (!writePngFile(picture, args[4], &error)) {
        say(stderr, QStringLiteral("vemo-export：") + error);
        return kNoOutput;
    }
    return kOk;
}

int thumbnailMain(const QStringList& args) {
    try {
        return exportThumbnail(args);
    } catch (const std::bad_alloc&) {
        say(stderr, QStringLiteral("vemo-export：内存不足，无法生成缩略图"));
        return kNoOutput;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The bounds cover the whole run, Qt's start included.
    const bool thumbnail = argc > 1 && std::strcmp(argv[1], "--thumbnail") == 0;
    if (thumbnail) boundThumbnailRun(kNoOutput);
    // Painting text needs a GUI application, but never a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (thumbnail) return thumbnailMain(args);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    Options options;
    if (const std::optional<QString> why = parse(args, options)) return usageError(*why);
    if (!options.to) return convertOne(options);
    return runBatch(BatchRequest{options.files, *options.outDir, options.convert, options.jobs.value_or(0)});
}
