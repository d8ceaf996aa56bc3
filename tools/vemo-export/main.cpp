// vemo-export: the headless exporter. Loads a .map drawing and writes it back
// as a .map file, or paints its sheet exactly as the picture export does and
// writes a BMP, PNG, SVG or PDF file, or a PNG thumbnail of it for file managers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include "files/FileAccess.h"
#include "files/TextData.h"
#include "model/DrawMap.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"
#include "render/BmpWriter.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"
#include "render/SheetFiles.h"
#include "Thumbnail.h"

namespace {

// Exit codes.
constexpr int kOk = 0;
constexpr int kBadInput = 1;   // unreadable or malformed input
constexpr int kBadUsage = 2;   // wrong command line
constexpr int kNoOutput = 3;   // the output could not be produced or written

constexpr char kUsage[] =
    "用法：vemo-export 输入.map 输出.map|输出.bmp|输出.png|输出.svg|输出.pdf [--zoom N] [--bits 1|4|8|24|32] [--grid]\n"
    "      vemo-export --thumbnail N 输入.map 输出.png\n"
    "  --zoom N   以放大倍数 N（1 到 10000）绘制，代替文件中的放大倍数\n"
    "  --bits B   BMP 文件每像素的位数，默认 24\n"
    "  --grid     画出网格\n"
    "  --thumbnail N  把整张画布缩放到 N×N 像素以内（保持长宽比），写成 PNG 缩略图\n"
    "退出码：0 成功，1 输入文件无法读取或格式错误，2 用法错误，3 无法生成或写入输出文件\n";

struct Options {
    QString input;
    QString output;
    std::optional<PictureFormat> picture;  // none: a .map file
    std::optional<int> zoom;
    std::optional<int> bits;
    bool grid = false;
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

// Options may stand before, between or after the two file names.
std::optional<QString> parse(const QStringList& args, Options& o) {
    QStringList files;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--grid")) {
            o.grid = true;
        } else if (a == QLatin1String("--zoom") || a == QLatin1String("--bits")) {
            if (i + 1 >= args.size()) return QStringLiteral("%1 后缺少数值").arg(a);
            const std::optional<int> v = parseInt(args[++i]);
            if (a == QLatin1String("--zoom")) {
                if (!v || *v < 1 || *v > ViewTransform::kMaxZoomPercent)
                    return QStringLiteral("放大倍数须是 1 到 %1 之间的整数：%2").arg(ViewTransform::kMaxZoomPercent).arg(args[i]);
                o.zoom = v;
            } else {
                if (!v || !isBmpBitCount(*v)) return QStringLiteral("每像素位数须是 1、4、8、24 或 32：%1").arg(args[i]);
                o.bits = v;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return QStringLiteral("未知选项 %1").arg(a);
        } else {
            files << a;
        }
    }
    if (files.size() != 2) return QStringLiteral("需要一个输入文件和一个输出文件");
    o.input = files[0];
    o.output = files[1];
    const QString suffix = QFileInfo(o.output).suffix().toLower();
    o.picture = pictureFormatOf(o.output);
    if (!o.picture && suffix != QLatin1String("map"))
        return QStringLiteral("不支持的输出文件类型“%1”：输出文件须以 .map、.bmp、.png、.svg 或 .pdf 结尾")
            .arg(suffix.isEmpty() ? o.output : QStringLiteral(".") + suffix);
    if (o.bits && o.picture != PictureFormat::bmp) return QStringLiteral("--bits 只用于 BMP 输出");
    if ((o.zoom || o.grid) && !o.picture) return QStringLiteral("--zoom 和 --grid 只用于图片输出");
    return std::nullopt;
}

QString causeOf(const CDrawMap& drawing, FileUse use) {
    return QString::fromStdString(describeFileError(drawing.lastFileError(), use));
}

// Loads the drawing; an empty result when it loaded, else the message.
std::optional<QString> load(CDrawMap& drawing, const QString& path) {
    try {
        if (!drawing.loadFromFile(QFile::encodeName(path).toStdString()))
            return QStringLiteral("无法打开文件“%1”：%2").arg(path, causeOf(drawing, FileUse::reading));
    } catch (const CArchiveException& e) {
        if (e.cause() == CArchiveException::badFormat)
            return QStringLiteral("“%1”：%2").arg(path, QString::fromUtf8(texts::kUnexpectedFormat));
        return QStringLiteral("读取文件“%1”失败").arg(path);
    }
    if (drawing.lastLoadReport().illegalData)
        return QStringLiteral("“%1”：%2").arg(path, QString::fromUtf8(texts::kIllegalData));
    return std::nullopt;
}

bool writePng(const QImage& picture, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("无法创建文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(picture) || !file.commit()) {
        *error = QStringLiteral("写入文件“%1”失败：%2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

// The editor's start-up look of the sheet (its default background colour).
SheetLook startupSheet(const CDrawMap& drawing) {
    SheetLook sheet;
    sheet.canvasWidth = drawing.canvasWidth;
    sheet.canvasHeight = drawing.canvasHeight;
    sheet.title = drawing.title;
    return sheet;
}

int exportPicture(const Options& o, CDrawMap& drawing, ViewTransform& view) {
    // The view of the file, the origin clamped as the export command clamps it.
    if (o.zoom) view.zoomPercent = *o.zoom;
    bringSheetCornerIntoView(view);

    SheetLook sheet = startupSheet(drawing);
    sheet.showGrid = o.grid;

    CFigureRenderer renderer;
    QString problem;
    PaintedSheet painted;
    painted.bmpBits = o.bits.value_or(24);
    const bool paintedSome = paintSheetFor(*o.picture, sheet, drawing, renderer, painted, &problem);
    if (const QString notice = renderer.takePictureNotice(); !notice.isEmpty())
        say(stderr, QStringLiteral("vemo-export：") + notice);
    if (!paintedSome) {
        say(stderr, QStringLiteral("vemo-export：") +
                        (problem.isEmpty() ? QStringLiteral("画布的范围为空，没有可导出的图片") : problem));
        return kNoOutput;
    }
    QString error;
    if (!writeSheetFile(painted, o.output, &error)) {
        say(stderr, QStringLiteral("vemo-export：") + error);
        return kNoOutput;
    }
    return kOk;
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
    if (const std::optional<QString> why = load(drawing, args[3])) {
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
    if (!writePng(picture, args[4], &error)) {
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

    ViewTransform view;
    CDrawMap drawing(view);
    int code = kOk;
    if (const std::optional<QString> why = load(drawing, options.input)) {
        say(stderr, QStringLiteral("vemo-export：") + *why);
        code = kBadInput;
    } else {
        say(stdout, QStringLiteral("%1 个图形，画布 %2×%3，放大倍数 %4")
                        .arg(drawing.figureCount())
                        .arg(drawing.canvasWidth)
                        .arg(drawing.canvasHeight)
                        .arg(options.zoom.value_or(view.zoomPercent)));
        if (!options.picture) {
            if (!drawing.saveToFile(QFile::encodeName(options.output).toStdString())) {
                say(stderr, QStringLiteral("vemo-export：无法写入文件“%1”：%2")
                                .arg(options.output, causeOf(drawing, FileUse::writing)));
                code = kNoOutput;
            }
        } else {
            code = exportPicture(options, drawing, view);
        }
    }
    drawing.clearFigures();
    return code;
}
