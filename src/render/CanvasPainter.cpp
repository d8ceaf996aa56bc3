#include "render/CanvasPainter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "files/Saturate.h"
#include "model/DrawMap.h"
#include "model/Gbk.h"
#include "model/ViewTransform.h"
#include "render/FigureRenderer.h"
#include "render/PaintCrew.h"
#include "render/Surface.h"

namespace {

constexpr COLORREF kTitleColor = 0x00FFFF;    // yellow
constexpr COLORREF kPreviewColor = 0x0000FF;  // red
constexpr int kTitleHeight = 40;
constexpr int kTextureBlock = 512;

// The texture repeated into one larger block, so the window takes a handful of
// copies instead of thousands; the tiles still start at the window's corner.
const QImage& textureBlock() {
    static const QImage block = [] {
        const QImage& tile = canvasTexture();
        const int across = std::max(1, kTextureBlock / tile.width()), down = std::max(1, kTextureBlock / tile.height());
        QImage out(tile.width() * across, tile.height() * down, QImage::Format_RGB32);
        QPainter p(&out);
        for (int y = 0; y < down; ++y)
            for (int x = 0; x < across; ++x) p.drawImage(x * tile.width(), y * tile.height(), tile);
        return out;
    }();
    return block;
}

// The block at a denser picture's scale, so that the texture keeps its size
// in window points; kept for the last scale asked for on each thread.
const QImage& textureBlock(double scale) {
    if (scale == 1.0) return textureBlock();
    thread_local QImage scaled;
    thread_local double scaledFor = 0;
    if (scaledFor != scale) {
        const QImage& block = textureBlock();
        scaled = block.scaled(qRound(block.width() * scale), qRound(block.height() * scale), Qt::IgnoreAspectRatio,
                              Qt::FastTransformation);
        scaledFor = scale;
    }
    return scaled;
}

void paintTexture(CSurface& s, double scale) {
    const QImage& block = textureBlock(scale);
    const QRect shown = s.bounds();
    // Block positions are multiples of the block size, which is a multiple of the tile.
    auto floorTo = [](long long v, long long step) {
        return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step;
    };
    const long long right = static_cast<long long>(shown.left()) + shown.width();
    const long long bottom = static_cast<long long>(shown.top()) + shown.height();
    for (long long y = floorTo(shown.top(), block.height()); y < bottom; y += block.height())
        for (long long x = floorTo(shown.left(), block.width()); x < right; x += block.width())
            s.blockCopy(int(x), int(y), block);
}

// The frame's right and bottom sides lie on the sheet's last pixel, which on
// a denser picture is a window point's worth of pixels from its edge.
void paintFrame(CSurface& s, Point k0, Point k1, long long onePoint) {
    s.moveTo(k0);
    s.lineTo(Point{saturate(k1.x - onePoint), k0.y});
    s.lineTo(Point{saturate(k1.x - onePoint), saturate(k1.y - onePoint)});
    s.lineTo(Point{k0.x, saturate(k1.y - onePoint)});
    s.lineTo(k0);
}

// Lines i = 0 … n at k0 + i × step; only those near the surface are drawn,
// which leaves the picture the same and the work bounded by the window.
// On a denser picture the step is zoom × scale pixels, which need not be whole.
template <class DrawAt>
void gridLines(long long origin, double step, long long n, long long shownFirst, long long shownLast, DrawAt draw) {
    if (n < 0 || step <= 0) {
        if (n >= 0) draw(origin);  // zoom 0 cannot happen; one line at the edge
        return;
    }
    long long first = std::max<long long>(0, static_cast<long long>((shownFirst - origin) / step) - 1);
    long long last = std::min<long long>(n, static_cast<long long>((shownLast - origin) / step) + 1);
    for (long long i = first; i <= last; ++i) draw(origin + std::llround(i * step));
}

void paintGrid(CSurface& s, const SheetLook& sheet, double zoom, Point k0, Point k1) {
    const QRect shown = s.bounds();
    const long long stepX = sheet.canvasWidth > 10000 ? 10 : 1;
    const long long stepY = sheet.canvasHeight > 10000 ? 10 : 1;
    gridLines(k0.x, zoom * stepX, sheet.canvasWidth / 100 / stepX, shown.left(),
              static_cast<long long>(shown.left()) + shown.width(), [&](long long x) {
                  s.moveTo(Point{saturate(x), k0.y});
                  s.lineTo(Point{saturate(x), k1.y});
              });
    gridLines(k0.y, zoom * stepY, sheet.canvasHeight / 100 / stepY, shown.top(),
              static_cast<long long>(shown.top()) + shown.height(), [&](long long y) {
                  s.moveTo(Point{k0.x, saturate(y)});
                  s.lineTo(Point{k1.x, saturate(y)});
              });
}

// The title is drawn inside this rectangle, from t0 to t1 (excluded).
std::pair<Point, Point> titleCorners(const SheetLook& sheet, const CDrawMap& drawing) {
    const int zoom = std::max(1, drawing.view().zoomPercent);
    return {drawing.worldToScreen(Point{0, -5000 / zoom}), drawing.worldToScreen(Point{sheet.canvasWidth, 0})};
}

void paintTitle(CSurface& s, const SheetLook& sheet, CDrawMap& drawing, COLORREF colour) {
    const auto [t0, t1] = titleCorners(sheet, drawing);
    const int height = saturate(drawing.view().devicePixels(kTitleHeight));
    const CFont previous = s.selectFont(CFont{"楷体", height, 400, true});
    s.setOpaqueText(false);
    s.setTextColor(colour);
    s.drawTextInRect(t0.x, t0.y, t1.x, t1.y, QString::fromStdString(gbk::toUtf8(sheet.title)));
    s.selectFont(previous);
}

// What an exported sheet shows: no texture around it, no title above it.
CanvasLayers sheetLayers(SelectionMarks marks) {
    CanvasLayers layers;
    layers.texture = false;
    layers.title = false;
    layers.marks = marks == SelectionMarks::shown;
    layers.lookup = FigureLookup::list;
    return layers;
}

// ---- bands painted side by side ----

// Areas smaller than this are painted in one pass: starting the crew costs
// more than it spares, unless the area is crowded, as the strips along a
// sheet's edges that a scroll brings back may be at a far zoom.
constexpr long long kLeastBandedPixels = 256 * 256;
constexpr int kLeastBandRows = 16;
// Bands of varied cost even out when each thread takes a few.
constexpr int kBandsPerThread = 3;
// An area this many times wider than tall is cut into columns: its rows
// would be too few to share.
constexpr int kColumnsPast = 4;

// The bands of rows (or of columns) area is painted in, or none for one pass.
std::vector<QRect> bandsOf(const QRect& area, const PaintSplit& split, bool crowded = false) {
    if (split.threads <= 1 || area.isEmpty()) return {};
    const bool columns = area.width() > kColumnsPast * area.height();
    const int length = columns ? area.width() : area.height();
    int size = split.bandRows;
    if (size <= 0) {
        if (!paintSplitSet() && !crowded && 1ll * area.width() * area.height() < kLeastBandedPixels) return {};
        const int bands = split.threads * kBandsPerThread;
        size = std::max(kLeastBandRows, (length + bands - 1) / bands);
    }
    if (length <= size) return {};
    const long long first = columns ? area.left() : area.top(), end = first + length;
    std::vector<QRect> bands;
    for (long long at = first; at < end; at += size) {
        const int n = int(std::min<long long>(size, end - at));
        bands.push_back(columns ? QRect(int(at), area.top(), n, area.height())
                                : QRect(area.left(), int(at), area.width(), n));
    }
    return bands;
}

// How a paint of drawing splits. On a denser picture than the window's points
// bands can leave anti-aliased edges a few shades apart from one pass (why is
// not known yet), so that paint stays one pass, the same whatever the threads do.
PaintSplit paintSplitFor(const CDrawMap& drawing) {
    if (drawing.view().deviceScale != 1.0) return PaintSplit{.threads = 1};
    return paintSplit();
}

// What the bands draw: the figures of the span and maybe the title.
struct BandWork {
    StackSpan span;
    bool marks = true;
    FigureLookup lookup = FigureLookup::index;
    bool title = false;
    COLORREF titleColor = kTitleColor;
    bool wholeSurface = false;  // every figure of the picture: the hidden share is renewed
    // What lies under the figures, painted on the picture itself before the
    // bands start: beside the walk of the figures, when there is one.
    std::function<void()> under;
};

// Copies the rows of r (on the picture) from one picture's pixels to
// another's of the same size.
void copyRows(uchar* to, const uchar* from, qsizetype stride, const QRect& r) {
    const std::size_t bytes = std::size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(to + y * stride + r.left() * 4, from + y * stride + r.left() * 4, bytes);
}

// The picture a band is painted on before it is copied over: the size of the
// whole picture, so that every primitive meets the picture it meets in one
// pass. One a thread, kept for the next paint.
QImage& bandPicture(const QSize& size) {
    thread_local QImage picture;
    if (picture.size() != size) picture = QImage(size, QImage::Format_RGB32);
    return picture;
}

// Where the bands find the figures that may paint in them: those whose
// painted reach meets the band. When the bands show only part of the drawing,
// the index answers each band on the band's own thread. Otherwise, and for
// pictures of the whole sheet, the figures are walked once; each slot then
// sorts its share of the walk into the bands its figures meet.
class CBandFigures {
public:
    CBandFigures(const std::vector<QRect>& bands, const BandWork& work, CDrawMap& drawing, int threads)
        : bands_(bands), work_(work), drawing_(drawing) {
        for (const QRect& band : bands_) all_ |= band;
        if (work.lookup == FigureLookup::index) {
            drawing.prepareFigureIndex();
            askIndex_ = !drawing.everyFigureMeets(pixelRectOf(all_));
        }
        if (!askIndex_) walkOnce(threads);
        else if (work.under) work.under();
    }

    // The figures that may paint in band b, bottom first, with their reaches.
    void of(std::size_t b, std::vector<Figure*>& figures, std::vector<FigureReach>& reaches) const {
        figures.clear();
        reaches.clear();
        const PixelRect r = pixelRectOf(bands_[b]);
        if (askIndex_) {
            // A query's reach holds what any paint of a figure may draw; most
            // figures of a plan draw far less, and the bands they only seem
            // to reach are many.
            std::vector<FigureReach> found;
            const std::vector<Figure*> near = drawing_.figuresMeetingPrepared(r, work_.span, &found);
            for (std::size_t i = 0; i < near.size(); ++i) {
                const FigureReach reach = found.empty() ? reachOf(*near[i]) : found[i];
                if (!reachMeets(paintedReach(*near[i], reach, work_.marks), r, drawing_.view())) continue;
                figures.push_back(near[i]);
                reaches.push_back(reach);
            }
            return;
        }
        for (const std::vector<Candidates>& share : shares_)
            for (const std::uint32_t i : share[b]) {
                figures.push_back(walked_[i]);
                reaches.push_back(walkedReaches_[i]);
            }
    }

private:
    using Candidates = std::vector<std::uint32_t>;  // places in the walk, bottom first

    void walkOnce(int threads) {
        // The walk follows one pointer after another: the layer under the
        // figures is painted meanwhile.
        runOnPaintCrew(work_.under ? 2 : 1, [&](int slot) {
            if (slot == 1) return work_.under();
            Figure* f = drawing_.firstFigure;
            while (f && work_.span.from && f != work_.span.from) f = f->next;
            for (; f && f != work_.span.until; f = f->next) walked_.push_back(f);
        });
        walkedReaches_.resize(walked_.size());
        // Bands side by side are rows, or columns when they share their top.
        const bool columns = bands_.size() > 1 && bands_[0].top() == bands_[1].top();
        const int size = columns ? bands_.front().width() : bands_.front().height(), last = int(bands_.size()) - 1;
        const int start = columns ? all_.left() : all_.top();
        shares_.assign(std::size_t(threads), std::vector<Candidates>(bands_.size()));
        const PixelRect whole = pixelRectOf(all_);
        runOnPaintCrew(threads, [&](int slot) {
            const std::size_t from = walked_.size() * slot / threads, to = walked_.size() * (slot + 1) / threads;
            std::vector<Candidates>& share = shares_[std::size_t(slot)];
            for (std::size_t i = from; i < to; ++i) {
                walkedReaches_[i] = reachOf(*walked_[i]);
                const FigureReach painted = paintedReach(*walked_[i], walkedReaches_[i], work_.marks);
                const Spread s = spreadOf(painted, drawing_.view());
                if (!s.meets(whole)) continue;
                // Only bands near its spread along them can meet it.
                const long long low = columns ? s.left : s.top, high = columns ? s.right : s.bottom;
                const int first = int(std::clamp<long long>((low - start) / size - 1, 0, last));
                const int end = int(std::clamp<long long>((high - start) / size + 1, 0, last));
                for (int b = first; b <= end; ++b)
                    if (s.meets(pixelRectOf(bands_[std::size_t(b)]))) share[std::size_t(b)].push_back(std::uint32_t(i));
                Q_ASSERT(std::all_of(bands_.begin(), bands_.end(), [&](const QRect& band) {
                    const int b = int(&band - bands_.data());
                    return reachMeets(painted, pixelRectOf(band), drawing_.view()) ==
                           (b >= first && b <= end && s.meets(pixelRectOf(band)));
                }));
            }
        });
    }

    // Where a painted reach lies on the window, tested against a rectangle as
    // reachMeets tests it: the box widened by the reach on each side, meeting
    // a rectangle it touches or lies a pixel short of.
    struct Spread {
        long long left, top, right, bottom;
        bool meets(const PixelRect& r) const {
            return left <= r.right && right >= r.left - 1ll && top <= r.bottom && bottom >= r.top - 1ll;
        }
    };
    static Spread spreadOf(const FigureReach& painted, const ViewTransform& view) {
        if (!painted.hasVertices || view.zoomPercent < 1)
            return {LLONG_MIN / 4, LLONG_MIN / 4, LLONG_MAX / 4, LLONG_MAX / 4};
        const Point a = view.worldToScreen({painted.left, painted.top});
        const Point b = view.worldToScreen({painted.right, painted.bottom});
        const long long across = view.deviceReach(painted.pixels + painted.across),
                        down = view.deviceReach(painted.pixels);
        return {a.x - across, a.y - down, b.x + across, b.y + down};
    }

    const std::vector<QRect>& bands_;
    const BandWork& work_;
    CDrawMap& drawing_;
    QRect all_;
    bool askIndex_ = false;
    std::vector<Figure*> walked_;
    std::vector<FigureReach> walkedReaches_;
    std::vector<std::vector<Candidates>> shares_;  // a slot's, by band
};

// Each band of picture (pixel (0, 0) at window point origin) from under's
// pixels there, then the work's figures that reach it and the title where it
// meets it, exactly as one paint of them gives its pixels. The bands are
// painted side by side, each by a band renderer of its own on a picture of
// its own; under may be picture itself.
void paintInBands(QImage& picture, QPoint origin, const QImage& under, const std::vector<QRect>& bands,
                  const BandWork& work, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer) {
    Q_ASSERT(under.size() == picture.size() && under.format() == picture.format());
    const int threads = std::min<int>(paintSplit().threads, int(bands.size()));
    const CBandFigures figuresOf(bands, work, drawing, threads);
    for (int slot = 0; slot < threads; ++slot) renderer.bandRenderer(slot);
    uchar* const pixels = picture.bits();
    const uchar* const underPixels = &under == &picture ? pixels : under.constBits();
    const qsizetype stride = picture.bytesPerLine();
    const QRect title = work.title ? titleArea(sheet, drawing) : QRect();
    std::vector<CFigureRenderer::BandCount> counts(bands.size());
    std::atomic<std::size_t> next{0};
    runOnPaintCrew(threads, [&](int slot) {
        CFigureRenderer& band = renderer.bandRenderer(slot);
        QImage& scratch = bandPicture(picture.size());
        uchar* const scratchPixels = scratch.bits();
        std::vector<Figure*> figures;
        std::vector<FigureReach> reaches;
        for (std::size_t b; (b = next.fetch_add(1)) < bands.size();) {
            const QRect& area = bands[b];
            figuresOf.of(b, figures, reaches);
            const QRect rows = area.translated(-origin);
            copyRows(scratchPixels, underPixels, stride, rows);
            {
                CSurface surface(scratch, origin, &band.caches());
                counts[b] = band.drawBand(drawing, surface, area, figures, reaches, work.marks);
                if (title.intersects(area)) paintTitle(surface, sheet, drawing, work.titleColor);
            }
            copyRows(pixels, scratchPixels, stride, rows);
        }
    });
    renderer.finishBands(drawing, work.lookup, counts, work.wholeSurface);
}

// paintCanvas on picture, whose pixel (0, 0) shows window point origin; a
// large picture gets its figures and title in bands on every core.
void paintCanvasOn(QImage& picture, QPoint origin, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                   const CanvasLayers& layers) {
    const std::vector<QRect> bands = layers.onEveryCore && layers.figures && layers.figureArea.isNull()
                                         ? bandsOf(QRect(origin, picture.size()), paintSplitFor(drawing))
                                         : std::vector<QRect>{};
    const auto paintUnder = [&] {
        CSurface surface(picture, origin, &renderer.caches());
        CanvasLayers under = layers;
        if (!bands.empty()) under.figures = under.title = false;
        paintCanvas(surface, sheet, drawing, renderer, under);
    };
    if (bands.empty()) return paintUnder();
    BandWork work;
    work.under = paintUnder;
    work.marks = layers.marks;
    work.lookup = layers.lookup;
    work.title = layers.title;
    work.titleColor = layers.titleColor.value_or(kTitleColor);
    work.wholeSurface = true;
    paintInBands(picture, origin, picture, bands, work, sheet, drawing, renderer);
}

}  // namespace

QRect titleArea(const SheetLook& sheet, const CDrawMap& drawing) {
    const auto [t0, t1] = titleCorners(sheet, drawing);
    return QRect(QPoint(t0.x, t0.y), QPoint(t1.x, t1.y)).normalized();
}

const QImage& canvasTexture() {
    static const QImage texture = [] {
        QImage loaded(QStringLiteral(":/texture152.xpm"));
        if (loaded.isNull()) {
            // Never expected: the texture is built into the program.
            loaded = QImage(8, 8, QImage::Format_RGB32);
            loaded.fill(QColor(0x70, 0x7c, 0x8c));
        }
        return loaded.convertToFormat(QImage::Format_RGB32);
    }();
    return texture;
}

void paintCanvas(CSurface& s, const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer,
                 CanvasLayers layers) {
    const Point k0 = drawing.worldToScreen(Point{0, 0});
    const Point k1 = drawing.worldToScreen(Point{sheet.canvasWidth, sheet.canvasHeight});
    const CBrush background{sheet.backgroundColor, false};
    const CBrush previousBrush = s.selectBrush(background);
    const ViewTransform& view = drawing.view();

    if (layers.texture) paintTexture(s, view.deviceScale);
    if (layers.sheet) {
        // Frame and grid keep their width in window points on a denser picture.
        const CPen previousPen = s.pen();
        if (view.deviceScale != 1.0)
            s.selectPen(CPen{saturate(view.devicePixels(std::max(1, previousPen.width))), previousPen.color});
        s.fillRect(k0.x, k0.y, k1.x, k1.y, background);
        const bool withPicture =
            sheet.showBackgroundPicture && sheet.backgroundPicture && !sheet.backgroundPicture->isNull();
        if (withPicture) {
            s.rectangle(k0.x, k0.y, k1.x, k1.y);
            s.stretchCopy(k0.x, k0.y, saturate(static_cast<long long>(k1.x) - k0.x),
                          saturate(static_cast<long long>(k1.y) - k0.y), *sheet.backgroundPicture);
        } else {
            paintFrame(s, k0, k1, view.devicePixels(1));
        }
        if (sheet.showGrid) paintGrid(s, sheet, std::max(1, view.zoomPercent) * view.deviceScale, k0, k1);
        if (view.deviceScale != 1.0) s.selectPen(previousPen);
    }
    if (layers.figures && !drawing.isEmpty())
        renderer.drawAll(drawing, s, layers.figureArea, {}, layers.marks, layers.lookup);
    if (layers.title) paintTitle(s, sheet, drawing, layers.titleColor.value_or(kTitleColor));
    s.selectBrush(previousBrush);
}

namespace {

// The tools' previews are made of window points, where the pointer is. On a
// denser picture they are drawn through this surface, which takes window
// points and sizes and draws them on the picture at its scale.
class CPointsSurface : public CSurface {
public:
    CPointsSurface(CSurface& picture, double scale)
        : CSurface(inPoints(picture.bounds(), scale), &picture.caches()),
          picture_(picture),
          scale_(scale),
          pen_(picture.pen()),
          brush_(picture.brush()),
          font_(picture.font()) {
        CSurface::selectPen(pen_);
        CSurface::selectFont(font_);
        picture_.selectFont(scaled(font_));
    }
    ~CPointsSurface() override {
        picture_.selectPen(pen_);
        picture_.selectBrush(brush_);
        picture_.selectFont(font_);
    }

    CPen selectPen(const CPen& pen) override {
        picture_.selectPen(CPen{size(std::max(1, pen.width)), pen.color, pen.null});
        return CSurface::selectPen(pen);
    }
    CBrush selectBrush(const CBrush& brush) override {
        picture_.selectBrush(brush);
        return CSurface::selectBrush(brush);
    }
    CFont selectFont(const CFont& font) override {
        picture_.selectFont(scaled(font));
        return CSurface::selectFont(font);
    }
    COLORREF setTextColor(COLORREF color) override {
        picture_.setTextColor(color);
        return CSurface::setTextColor(color);
    }
    bool setOpaqueText(bool opaque) override {
        picture_.setOpaqueText(opaque);
        return CSurface::setOpaqueText(opaque);
    }
    void moveTo(Point p) override { picture_.moveTo(at(p)); }
    void lineTo(Point p) override { picture_.lineTo(at(p)); }
    void polylineTo(const Point* points, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) lineTo(points[i]);
    }
    void rectangle(int left, int top, int right, int bottom) override {
        const Point a = at({left, top}), b = at({right, bottom});
        picture_.rectangle(a.x, a.y, b.x, b.y);
    }
    void ellipse(int left, int top, int right, int bottom) override {
        const Point a = at({left, top}), b = at({right, bottom});
        picture_.ellipse(a.x, a.y, b.x, b.y);
    }
    void fullCircle(Point centre, int radius) override { picture_.fullCircle(at(centre), size(radius)); }
    void fillRect(int left, int top, int right, int bottom, const CBrush& brush) override {
        const Point a = at({left, top}), b = at({right, bottom});
        picture_.fillRect(a.x, a.y, b.x, b.y, brush);
    }
    void drawTextInRect(int left, int top, int right, int bottom, const QString& text) override {
        const Point a = at({left, top}), b = at({right, bottom});
        picture_.drawTextInRect(a.x, a.y, b.x, b.y, text);
    }
    void textOut(Point p, const QString& text) override { picture_.textOut(at(p), text); }

private:
    // The window points a picture's rectangle shows, a point to spare.
    static QRect inPoints(const QRect& pixels, double scale) {
        const int left = int(std::floor(pixels.left() / scale)), top = int(std::floor(pixels.top() / scale));
        return QRect(left, top, int(std::ceil(pixels.width() / scale)) + 2,
                     int(std::ceil(pixels.height() / scale)) + 2);
    }
    int size(long long points) const { return ViewTransform::roundHalfUp(double(points) * scale_); }
    Point at(Point p) const { return {size(p.x), size(p.y)}; }
    CFont scaled(CFont font) const {
        font.height = size(font.height);
        return font;
    }

    CSurface& picture_;
    const double scale_;
    const CPen pen_;
    const CBrush brush_;
    const CFont font_;
};

}  // namespace

void paintToolPreview(CSurface& s, const ToolPreview& preview, double scale) {
    if (scale != 1.0) {
        if (!preview.draw) return;
        CPointsSurface points(s, scale);
        points.selectPen(CPen{kPreviewPenWidth, kPreviewColor});
        preview.draw(points);
        return;
    }
    const CPen previousPen = s.selectPen(CPen{kPreviewPenWidth, kPreviewColor});
    if (preview.draw) preview.draw(s);
    s.selectPen(previousPen);
}

QRect onPicture(const QRect& points, double scale) {
    if (scale == 1.0 || points.isNull()) return points;
    const auto low = [scale](int v) { return saturate(static_cast<long long>(std::floor(v * scale)) - 1); };
    const auto high = [scale](long long v) { return saturate(static_cast<long long>(std::ceil(v * scale)) + 1); };
    const int left = low(points.left()), top = low(points.top());
    const int right = high(points.left() + 1ll * points.width()), bottom = high(points.top() + 1ll * points.height());
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void bringSheetCornerIntoView(ViewTransform& view) {
    if (view.worldOrigin.x > 0) view.worldOrigin.x = 0;
    if (view.worldOrigin.y > 0) view.worldOrigin.y = 0;
}

void paintWindow(QImage& window, const QRect& updateRect, const SheetLook& sheet, const ToolPreview& preview,
                 CDrawMap& drawing, CFigureRenderer& renderer) {
    // The window's own picture is the work picture: its size is the window's
    // whatever the zoom, and what is outside it never shows.
    if (window.isNull() || !updateRect.intersects(window.rect())) return;
    paintCanvasOn(window, QPoint(0, 0), sheet, drawing, renderer, CanvasLayers{});
    CSurface windowSurface(window, QPoint(0, 0), &renderer.caches());
    paintToolPreview(windowSurface, preview, drawing.view().deviceScale);
}

namespace {

void copyArea(QImage& to, const QImage& from, const QRect& area) {
    QPainter copy(&to);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(area.topLeft(), from, area);
}

// On the picture, from what lies under the span's figures: those of them that
// reach the area, then the title where it meets the area. An area short of
// the whole picture is painted on scratch and copied over, since figures may
// paint beyond it.
void paintArea(QImage& picture, QImage& scratch, const QImage& under, StackSpan span, const QRect& area,
               const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer) {
    QImage& target = area.contains(picture.rect()) ? picture : scratch;
    copyArea(target, under, area);
    {
        CSurface surface(target, QPoint(0, 0), &renderer.caches());
        if (!drawing.isEmpty()) renderer.drawAll(drawing, surface, area, span);
        if (titleArea(sheet, drawing).intersects(area)) paintTitle(surface, sheet, drawing, kTitleColor);
    }
    if (&target != &picture) copyArea(picture, scratch, area);
}

void keepSheet(WindowAreaPictures& kept, const QSize& size, const SheetLook& sheet, CDrawMap& drawing,
               CFigureRenderer& renderer) {
    if (kept.sheet.size() == size) return;
    kept.sheet = QImage(size, QImage::Format_RGB32);
    kept.forgetBelowChanging();
    CSurface picture(kept.sheet, QPoint(0, 0), &renderer.caches());
    CanvasLayers under;
    under.title = false;
    under.figures = false;
    paintCanvas(picture, sheet, drawing, renderer, under);
}

void keepBelowChanging(WindowAreaPictures& kept, const Figure* changingFrom, CDrawMap& drawing,
                       CFigureRenderer& renderer) {
    if (kept.changingFrom == changingFrom && kept.belowChanging.size() == kept.sheet.size()) return;
    kept.belowChanging = kept.sheet.copy();
    kept.changingFrom = changingFrom;
    const StackSpan below{nullptr, changingFrom};
    if (const std::vector<QRect> bands = bandsOf(kept.belowChanging.rect(), paintSplitFor(drawing)); !bands.empty()) {
        BandWork work;
        work.span = below;
        paintInBands(kept.belowChanging, QPoint(0, 0), kept.belowChanging, bands, work, SheetLook{}, drawing, renderer);
        return;
    }
    CSurface picture(kept.belowChanging, QPoint(0, 0), &renderer.caches());
    renderer.drawAll(drawing, picture, QRect(), below);
}

}  // namespace

void paintWindowAreas(QImage& window, WindowAreaPictures& kept, const std::vector<QRect>& areas, const SheetLook& sheet,
                      const ToolPreview& preview, CDrawMap& drawing, CFigureRenderer& renderer,
                      const Figure* changingFrom, bool scrolled) {
    if (window.isNull()) return;
    keepSheet(kept, window.size(), sheet, drawing, renderer);
    if (changingFrom) keepBelowChanging(kept, changingFrom, drawing, renderer);
    else kept.forgetBelowChanging();
    if (kept.scratch.size() != window.size()) kept.scratch = QImage(window.size(), QImage::Format_RGB32);
    const QImage& under = changingFrom ? kept.belowChanging : kept.sheet;
    const StackSpan span{changingFrom, nullptr};
    for (const QRect& area : areas) {
        const QRect renewed = area.intersected(window.rect());
        if (renewed.isEmpty()) continue;
        if (const std::vector<QRect> bands = bandsOf(renewed, paintSplitFor(drawing), scrolled); !bands.empty()) {
            BandWork work;
            work.span = span;
            work.title = true;
            paintInBands(window, QPoint(0, 0), under, bands, work, sheet, drawing, renderer);
        } else {
            paintArea(window, kept.scratch, under, span, renewed, sheet, drawing, renderer);
        }
    }
    CSurface windowSurface(window, QPoint(0, 0), &renderer.caches());
    paintToolPreview(windowSurface, preview, drawing.view().deviceScale);
}

SheetExtent sheetExtent(const SheetLook& sheet, const CDrawMap& drawing) {
    const Point k0 = drawing.worldToScreen(Point{0, 0});
    const Point k1 = drawing.worldToScreen(Point{sheet.canvasWidth, sheet.canvasHeight});
    return {k0, static_cast<long long>(k1.x) - k0.x, static_cast<long long>(k1.y) - k0.y};
}

QString sheetPictureProblem(const SheetLook& sheet, const CDrawMap& drawing) {
    const SheetExtent shown = sheetExtent(sheet, drawing);
    const long long w = shown.width, h = shown.height;
    if (shown.isEmpty() || (w <= INT_MAX / 4 && h <= INT_MAX / 4 && w * h * 4 <= kExportPictureBudget)) return {};
    return QStringLiteral("图片过大（%1×%2 像素），超过 %3 MB 的限度，无法导出。请缩小后再试。")
        .arg(w)
        .arg(h)
        .arg(kExportPictureBudget / (1024 * 1024));
}

QImage renderSheetPicture(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer, QString* problem,
                          SelectionMarks marks) {
    const SheetExtent shown = sheetExtent(sheet, drawing);
    const Point k0 = shown.corner;
    const long long w = shown.width, h = shown.height;
    if (shown.isEmpty()) return QImage();
    if (QString tooLarge = sheetPictureProblem(sheet, drawing); !tooLarge.isEmpty()) {
        if (problem) *problem = tooLarge;
        return QImage();
    }
    QImage picture(int(w), int(h), QImage::Format_RGB32);
    if (picture.isNull()) {
        if (problem) *problem = QStringLiteral("内存不足，无法生成 %1×%2 像素的图片。").arg(w).arg(h);
        return QImage();
    }
    paintCanvasOn(picture, QPoint(k0.x, k0.y), sheet, drawing, renderer, sheetLayers(marks));
    return picture;
}

int sheetBandRows(long long width) {
    return int(std::clamp<long long>(kSheetBandBytes / (4 * std::max(1ll, width)), 1, INT_MAX));
}

bool paintSheetInBands(const SheetLook& sheet, CDrawMap& drawing, CFigureRenderer& renderer, int bandRows,
                       const SheetBandSink& take, QString* problem, BandOrder order, SelectionMarks marks) {
    const SheetExtent shown = sheetExtent(sheet, drawing);
    const Point k0 = shown.corner;
    const long long w = shown.width, h = shown.height;
    if (shown.isEmpty()) return true;
    const int rows = int(std::clamp<long long>(bandRows, 1, h));
    QImage band(int(std::min<long long>(w, INT_MAX)), rows, QImage::Format_RGB32);
    if (band.isNull() || band.width() != w) {
        if (problem) *problem = QStringLiteral("内存不足，无法生成 %1×%2 像素的图片。").arg(w).arg(rows);
        return false;
    }
    CPaintInParts parts(drawing);
    // done rows of the sheet are taken; the next band starts at its top row.
    for (long long done = 0; done < h; done += rows) {
        const long long top = order == BandOrder::topDown ? done : h - done - rows;
        parts.beginPart();
        CanvasLayers layers = sheetLayers(marks);
        layers.onEveryCore = false;
        paintCanvasOn(band, QPoint(k0.x, saturate(k0.y + top)), sheet, drawing, renderer, layers);
        if (!take(band, int(std::min<long long>(rows, h - done)))) return false;
    }
    return true;
}
