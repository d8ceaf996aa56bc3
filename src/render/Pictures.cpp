#include "render/Pictures.h"

#include <array>
#include <bit>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <unistd.h>

#include "model/Gbk.h"

QString picturePathFromName(const std::string& gbkName) {
    QString path = QString::fromStdString(gbk::toUtf8(gbkName));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString CFolderListings::match(const QDir& folder, QDir::Filters filter, const QString& name) {
    auto [listing, made] = listings_.try_emplace({folder.absolutePath(), int(filter)});
    if (made) {
        ++listingsRead_;
        // The first of several entries that differ in letter case only wins,
        // as a walk through the sorted listing would find it.
        for (const QString& entry : folder.entryList(filter | QDir::Hidden | QDir::System))
            listing->second.try_emplace(entry.toCaseFolded(), entry);
    }
    const auto found = listing->second.find(name.toCaseFolded());
    return found == listing->second.end() ? QString() : found->second;
}

QString findPictureFile(const QString& path, CFolderListings* listings) {
    if (path.isEmpty() || QFileInfo::exists(path)) return path;
    CFolderListings ownListings;
    CFolderListings& folders = listings ? *listings : ownListings;
    // Names written on Windows may differ from the files in letter case only.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QDir dir(absolute ? QStringLiteral("/") : QStringLiteral("."));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString found = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const bool dots = part == QLatin1String(".") || part == QLatin1String("..");
        const QString match = dots ? part : folders.match(dir, i + 1 < parts.size() ? QDir::Dirs : QDir::Files, part);
        if (match.isEmpty()) return path;
        found += (found.isEmpty() || found.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + match;
        if (i + 1 < parts.size() && !dir.cd(match)) return path;
    }
    return found;
}

bool openPictureFile(const QString& path, QFile& file, FileIdentity* identity, int* error, CFolderListings* listings) {
    const QString found = findPictureFile(path, listings);
    const int fd = openRegularFileForReading(QFile::encodeName(found).toStdString(), error, identity);
    if (fd < 0) return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = EIO;
        return false;
    }
    return true;
}

// ---- decoding ----

namespace {

// Bits of the red, green and blue channels of a file's pixels.
struct ChannelWidths {
    int red = 8, green = 8, blue = 8;
};

quint32 littleEndian(const QByteArray& bytes, int at, int size) {
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | quint8(bytes[at + i]);
    return v;
}

// 16-bit files hold 5 bits a channel unless their bit fields say otherwise;
// bit fields may narrow the channels of 32-bit files too.
ChannelWidths channelWidthsOf(const QByteArray& head) {
    constexpr int kMasksEnd = 66;
    if (head.size() < 34 || !head.startsWith("BM") || littleEndian(head, 14, 4) < 40) return {};
    const quint32 bits = littleEndian(head, 28, 2);
    const quint32 compression = littleEndian(head, 30, 4);
    if (bits == 16 && compression == 0) return {5, 5, 5};
    constexpr quint32 kBitFields = 3;
    if ((bits != 16 && bits != 32) || compression != kBitFields || head.size() < kMasksEnd) return {};
    auto width = [&](int at) { return std::popcount(littleEndian(head, at, 4)); };
    return {width(54), width(58), width(62)};
}

// The reader widens a channel of b bits by shifting, so its top value comes
// out as 256 - 2^(8-b); the table spreads 0 … 2^b - 1 over 0 … 255 instead.
std::array<uchar, 256> widening(int bits) {
    std::array<uchar, 256> table{};
    for (int v = 0; v < 256; ++v) {
        if (bits <= 0 || bits >= 8) {
            table[v] = uchar(v);
            continue;
        }
        const int top = (1 << bits) - 1;
        table[v] = uchar(((v >> (8 - bits)) * 255 + top / 2) / top);
    }
    return table;
}

void widenChannels(QImage& rgb, ChannelWidths widths) {
    if (widths.red >= 8 && widths.green >= 8 && widths.blue >= 8) return;
    const auto red = widening(widths.red), green = widening(widths.green), blue = widening(widths.blue);
    for (int y = 0; y < rgb.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(rgb.scanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            line[x] = qRgb(red[qRed(line[x])], green[qGreen(line[x])], blue[qBlue(line[x])]);
    }
}

void configure(QImageReader& reader) {
    reader.setDecideFormatFromContent(false);
    // The reader's own limit would refuse pictures well inside ours.
    reader.setAllocationLimit(int((kMaxPicturePixels * 4) >> 20) + 1);
}

// The picture decoded into a buffer filled with fill beforehand, so that every
// pixel the file does not set holds the fill. Null when the reader fails or
// decodes into a buffer of its own, whose unset pixels could not be told.
QImage decodeFilled(QIODevice& device, qint64 start, QSize size, QImage::Format format, uint fill) {
    if (!device.seek(start)) return QImage();
    QImageReader reader(&device, "bmp");
    configure(reader);
    QImage image(size, format);
    if (image.isNull()) return QImage();
    image.fill(fill);
    const uchar* buffer = image.constBits();
    if (!reader.read(&image) || image.constBits() != buffer || image.size() != size) return QImage();
    return image;
}

// The stored value of a pixel, whatever the depth of the reader's formats.
uint storedPixel(const QImage& image, int x, int y) {
    const uchar* line = image.constScanLine(y);
    switch (image.depth()) {
    case 1:
        return image.format() == QImage::Format_MonoLSB ? (line[x >> 3] >> (x & 7)) & 1
                                                        : (line[x >> 3] >> (7 - (x & 7))) & 1;
    case 8: return line[x];
    default: return reinterpret_cast<const uint*>(line)[x];
    }
}

bool holdsValue(const QImage& image, uint value) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (storedPixel(image, x, y) == value) return true;
    return false;
}

// The reader writes the same value into both buffers wherever the file sets a
// pixel; where the two differ, the file set nothing and the picture shows black.
void blackenUnsetPixels(QImage& rgb, const QImage& filledWithZero, const QImage& filledWithOnes) {
    for (int y = 0; y < rgb.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(rgb.scanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (storedPixel(filledWithZero, x, y) != storedPixel(filledWithOnes, x, y)) line[x] = qRgb(0, 0, 0);
    }
}

PictureRead refused(PictureProblem problem) { return PictureRead{QImage(), problem}; }

}  // namespace

PictureRead readBmpPicture(QIODevice& device, long long budgetBytes) {
    const qint64 start = device.pos();
    const ChannelWidths widths = channelWidthsOf(device.peek(70));
    QImageReader reader(&device, "bmp");
    configure(reader);
    if (!reader.canRead()) return refused(PictureProblem::unreadable);
    // A negative height stands for rows stored top-down; the reader turns them the right way up.
    const long long w = reader.size().width(), h = std::llabs(reader.size().height());
    const QImage::Format format = reader.imageFormat();
    if (w <= 0 || h <= 0 || format == QImage::Format_Invalid) return refused(PictureProblem::unreadable);
    if (w * h > kMaxPicturePixels) return refused(PictureProblem::tooLarge);
    if (w * h * 4 > budgetBytes) return refused(PictureProblem::overBudget);

    const QSize size{int(w), int(h)};
    const QImage filledWithZero = decodeFilled(device, start, size, format, 0);
    if (filledWithZero.isNull()) return refused(PictureProblem::unreadable);
    QImage rgb = filledWithZero.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return refused(PictureProblem::unreadable);
    if (holdsValue(filledWithZero, 0)) {
        // Zero may be the file's own value or the fill: a second read decides.
        const QImage filledWithOnes = decodeFilled(device, start, size, format, ~0u);
        if (filledWithOnes.isNull()) return refused(PictureProblem::unreadable);
        blackenUnsetPixels(rgb, filledWithZero, filledWithOnes);
    }
    widenChannels(rgb, widths);
    return PictureRead{rgb, PictureProblem::none};
}

PictureRead readPictureFile(const QString& path) {
    QFile file;
    int error = 0;
    if (!openPictureFile(path, file, nullptr, &error)) return refused(PictureProblem::unreadable);
    return readBmpPicture(file);
}

QImage loadBmpPicture(const QString& path) { return readPictureFile(path).picture; }

QString pictureProblemText(PictureProblem problem, const QString& path, long long budgetBytes) {
    switch (problem) {
    case PictureProblem::tooLarge: return QStringLiteral("图片“%1”超过 8192×8192 像素，不能显示。").arg(path);
    case PictureProblem::overBudget:
        return QStringLiteral("图片占用的内存已达上限（%1 MB），“%2”和以后的新图片不再显示。")
            .arg(budgetBytes >> 20)
            .arg(path);
    case PictureProblem::none:
    case PictureProblem::unreadable: break;
    }
    return QString();
}

// ---- the store ----

QImage CPictureStore::picture(const QString& path, CFolderListings* listings) {
    QFile file;
    FileIdentity identity;
    int error = 0;
    if (!openPictureFile(path, file, &identity, &error, listings)) return QImage();
    if (const auto known = byFile_.find(identity); known != byFile_.end()) return known->second;
    const PictureRead read = readBmpPicture(file, budget_ - used_);
    tell(read.problem, path);
    used_ += read.picture.sizeInBytes();
    return byFile_.emplace(identity, read.picture).first->second;
}

void CPictureStore::tell(PictureProblem problem, const QString& path) {
    if (problem == PictureProblem::overBudget) {
        if (budgetTold_) return;
        budgetTold_ = true;
    }
    const QString text = pictureProblemText(problem, path, budget_);
    if (!text.isEmpty()) notice_ = text;
}

QString CPictureStore::takeNotice() {
    QString notice;
    notice.swap(notice_);
    return notice;
}
