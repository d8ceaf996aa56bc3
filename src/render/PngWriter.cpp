/*
 * Encodes rows of 32-bit pixels as an RGB PNG through libpng, band by band onto a device or, for a
 * whole picture, into a byte array. begin creates the libpng state and writes the header; putRows
 * then feeds rows, and the call that reaches the declared height also writes the file's end. Both
 * run their libpng calls inside one setjmp frame, so a libpng error or a refused write comes back
 * as false with a message. Such a failure also drops the libpng state, after which further rows
 * are refused.
 */
#include "render/PngWriter.h"

#include <algorithm>
#include <csetjmp>

#include <png.h>
#include <QBuffer>

namespace {

// 96 / 0.0254 is 3779.5, rounded up because pHYs holds whole numbers.
constexpr png_uint_32 kPixelsPerMetre = 3780;  // 96 per inch

void fail(QString* error, const QString& message) {
    if (error) *error = message;
}

}  // namespace

// libpng's state for one file. libpng reports errors by longjmp: every call
// into it goes through guarded, whose frame holds the jump's target, and
// nothing between there and libpng has a destructor to skip.
struct CPngRowStream::Codec {
    explicit Codec(QIODevice& device) : device(device) {
        // Passing this as the error pointer lets onError find the codec. A failed creation leaves
        // png or info null, which guarded turns into a message.
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (png) info = png_create_info_struct(png);
        if (png) png_set_write_fn(png, this, onWrite, onFlush);
    }
    ~Codec() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    template <class Calls>
    bool guarded(Calls calls) {
        if (!png || !info) {
            message = QStringLiteral("内存不足。");
            return false;
        }
        // setjmp gives 0 when set and non-zero when onError jumps back. It must stand in this
        // frame, which is still alive while calls runs; set in a helper that had returned, the
        // jump would have no valid target.
        if (setjmp(png_jmpbuf(png))) return false;
        calls();
        return true;
    }

    static Codec& of(png_structp png) { return *static_cast<Codec*>(png_get_io_ptr(png)); }
    static void onError(png_structp png, png_const_charp text) {
        Codec& codec = *static_cast<Codec*>(png_get_error_ptr(png));
        // The first message wins: onWrite stores the device's reason before raising "write", so
        // that word shows only when the device gave no text.
        if (codec.message.isEmpty()) codec.message = QString::fromUtf8(text);
        // libpng requires that its error handler never return.
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void onWrite(png_structp png, png_bytep bytes, size_t count) {
        Codec& codec = of(png);
        // A short write counts as a failure too, since the PNG would have a gap.
        if (codec.device.write(reinterpret_cast<const char*>(bytes), qint64(count)) != qint64(count)) {
            codec.message = codec.device.errorString();
            png_error(png, "write");
        }
    }
    static void onFlush(png_structp) {}

    QIODevice& device;
    png_structp png = nullptr;
    png_infop info = nullptr;
    QString message;  // why libpng stopped
};

long long maxPngSide() {
    // The limits are read once, from a throwaway write struct. If it cannot be created, the
    // format's 2^31 - 1 stands alone.
    static const long long side = [] {
        long long limit = PNG_UINT_31_MAX;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png) {
            limit = std::min<long long>({limit, png_get_user_width_max(png), png_get_user_height_max(png)});
            png_destroy_write_struct(&png, nullptr);
        }
        return limit;
    }();
    return side;
}

CPngRowStream::CPngRowStream(QIODevice& device, long long width, long long height, int level)
    : device_(device), width_(width), height_(height), level_(level) {}

CPngRowStream::~CPngRowStream() = default;

bool CPngRowStream::failed(QString* error) {
    // The message lives in the codec, so it is copied out before the reset.
    fail(error, codec_ && !codec_->message.isEmpty() ? codec_->message : QStringLiteral("无法写成 PNG 文件。"));
    codec_.reset();
    return false;
}

bool CPngRowStream::begin(QString* error) {
    if (width_ <= 0 || height_ <= 0) {
        fail(error, QStringLiteral("没有可写出的图片。"));
        return false;
    }
    // Checked before the sides are narrowed to png_uint_32 below, so the casts cannot cut them.
    if (width_ > maxPngSide() || height_ > maxPngSide()) {
        fail(error, QStringLiteral("图片过大，PNG 图片的宽和高最多 %1 像素。").arg(maxPngSide()));
        return false;
    }
    codec_ = std::make_unique<Codec>(device_);
    png_structp png = codec_->png;
    png_infop info = codec_->info;
    const auto w = png_uint_32(width_), h = png_uint_32(height_);
    const int level = level_;
    const bool written = codec_->guarded([png, info, w, h, level] {
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png, info, kPixelsPerMetre, kPixelsPerMetre, PNG_RESOLUTION_METER);
        png_set_compression_level(png, level);
        png_write_info(png, info);
        // The rows come as 32-bit pixels 0xffRRGGBB: the filler byte is dropped.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        png_set_bgr(png);
        // Here pixel 0xff112233 lies in memory as 33 22 11 ff: blue first, filler last.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
        // Here the same pixel lies as ff 11 22 33, so only the leading filler needs dropping.
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    });
    return written || failed(error);
}

bool CPngRowStream::putRows(const QImage& band, int count, QString* error) {
    // Rows beyond the file's, or of another width, would make another file.
    if (!codec_ || band.format() != QImage::Format_RGB32 || band.width() != width_ || count < 0 ||
        count > band.height() || rowsWritten_ + count > height_) {
        // This refusal leaves the stream as it was, unlike a libpng failure. With 100 rows
        // declared and 96 written, a band of 5 ends here.
        fail(error, QStringLiteral("图片的行与文件不符。"));
        return false;
    }
    png_structp png = codec_->png;
    png_infop info = codec_->info;
    // With a height of 100 and 64 rows written, a count of 36 makes this the last band.
    const bool last = rowsWritten_ + count == height_;
    const bool written = codec_->guarded([png, info, &band, count, last] {
        for (int y = 0; y < count; ++y) png_write_row(png, band.constScanLine(y));
        if (last) png_write_end(png, info);
    });
    if (!written) return failed(error);
    // Rows count only once libpng has taken the whole band.
    rowsWritten_ += count;
    finished_ = last;
    return true;
}

QByteArray encodePng(const QImage& source, int level) {
    if (source.isNull()) return QByteArray();
    // putRows accepts only Format_RGB32; transparency is not kept.
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CPngRowStream stream(buffer, picture.width(), picture.height(), level);
    // The whole picture goes as one band, so this single putRows also writes the file's end.
    if (!stream.begin() || !stream.putRows(picture, picture.height())) return QByteArray();
    return bytes;
}
