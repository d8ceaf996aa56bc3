#include "render/FigureRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

#include "files/Saturate.h"
#include "model/DrawMap.h"
#include "model/Figure.h"
#include "model/Gbk.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"
#include "render/CoverMask.h"
#include "render/Dib.h"
#include "render/Pictures.h"
#include "render/Surface.h"
#include "render/SurfaceLimits.h"

namespace {

constexpr long long kMarkHalf = 3;  // marks are squares of twice this side
// The marks' pen, kept in memory rather than made at every mark: a long
// polyline has millions of marks.
const CPen kMarkPen{1, 0};
constexpr int kArrowSize = 5;
constexpr int kDefaultLabelHeight = 15;

Point offset(Point p, long long dx, long long dy) { return Point{saturate(p.x + dx), saturate(p.y + dy)}; }

bool isUnnamed(const std::string& name) { return name == texts::kUnnamed; }

bool isPictureName(const std::string& name) {
    return name.find(".bmp") != std::string::npos || name.find(".BMP") != std::string::npos;
}

// Its first paint leaves it at width 0.
bool isPictureQuadrilateral(const Figure& f) {
    return f.type == Quadrilateral && !isUnnamed(f.name) && isPictureName(f.name) && f.vertex(3);
}

int sign(long long v) { return v > 0 ? 1 : -1; }

// How many vertices each kind needs before it can be drawn at all.
std::size_t verticesNeeded(int type) {
    switch (type) {
    case Polyline: return 1;
    case Line: return 2;
    case Triangle: return 3;
    case Quadrilateral: return 4;
    case Circle: return 4;
    case PointFigure: return 2;
    case Bitmap: return 4;
    default: return SIZE_MAX;
    }
}

CFont labelFont(int height) { return CFont{"aRIAL", height, 400, false}; }

}  // namespace

CFigureRenderer::CFigureRenderer() : dib_(std::make_unique<CDib>()) {}

CFigureRenderer::~CFigureRenderer() = default;

CDib& CFigureRenderer::dib() { return *dib_; }

// ---- picture cache ----

CFigureRenderer::CFigureRenderer(CFigureRenderer& source) : dib_(std::make_unique<CDib>()), pictureSource_(&source) {}

CFigureRenderer& CFigureRenderer::bandRenderer(int slot) {
    while (int(bands_.size()) <= slot) bands_.push_back(std::unique_ptr<CFigureRenderer>(new CFigureRenderer(*this)));
    return *bands_[std::size_t(slot)];
}

const QImage* CFigureRenderer::lookupPicture(const std::string& gbkName) {
    if (!pictureSource_) {
        std::lock_guard lock(pictureMutex_);
        return lookupPictureIn(gbkName, folderListings_);
    }
    // The source's slots may change under another band: the band keeps its
    // own reference to the picture for the rest of its paint.
    auto kept = borrowed_.find(gbkName);
    if (kept == borrowed_.end()) {
        std::lock_guard lock(pictureSource_->pictureMutex_);
        const QImage* picture = pictureSource_->lookupPictureIn(gbkName, folderListings_);
        kept = borrowed_.emplace(gbkName, picture ? *picture : QImage()).first;
    }
    return kept->second.isNull() ? nullptr : &kept->second;
}

const QImage* CFigureRenderer::lookupPictureIn(const std::string& gbkName, CFolderListings* listings) {
    if (auto found = slotOfName_.find(gbkName); found != slotOfName_.end()) {
        const QImage& picture = bitmapHandles[found->second];
        return picture.isNull() ? nullptr : &picture;
    }
    for (int i = 0; i < kCacheSlots; ++i) {
        if (!bitmapNames[i].empty()) continue;
        // A file that cannot be read keeps its slot without a picture and is
        // not tried again.
        bitmapNames[i] = gbkName;
        bitmapHandles[i] = pictures_.picture(picturePathFromName(gbkName), listings);
        slotOfName_.emplace(gbkName, i);
        return bitmapHandles[i].isNull() ? nullptr : &bitmapHandles[i];
    }
    // Every slot holds another name. Such names keep their own pictures aside;
    // the set is bounded by starting afresh when it grows large.
    auto found = overflow_.find(gbkName);
    if (found == overflow_.end()) {
        if (overflow_.size() >= kMaxOverflowPictures) overflow_.clear();
        found = overflow_.emplace(gbkName, pictures_.picture(picturePathFromName(gbkName), listings)).first;
    }
    return found->second.isNull() ? nullptr : &found->second;
}

const QString& CFigureRenderer::labelText(const std::string& gbkName) {
    auto found = labelTexts_.find(gbkName);
    if (found != labelTexts_.end()) return found->second;
    if (labelTexts_.size() >= kMaxLabelTexts) labelTexts_.clear();
    return labelTexts_.emplace(gbkName, QString::fromStdString(gbk::toUtf8(gbkName))).first->second;
}

// ---- drawAll ----

namespace {

// Calls visit with every figure of the span, bottom first.
template <class Visit>
void forEachIn(const CDrawMap& drawing, StackSpan span, Visit visit) {
    Figure* f = drawing.firstFigure;
    while (f && span.from && f != span.from) f = f->next;
    for (; f && f != span.until; f = f->next) visit(f);
}

std::vector<Figure*> listOf(const CDrawMap& drawing, StackSpan span = {}) {
    std::vector<Figure*> all;
    forEachIn(drawing, span, [&](Figure* f) { all.push_back(f); });
    return all;
}

// The figures of the span whose reach meets r, as the index finds them.
std::vector<Figure*> listMeeting(const CDrawMap& drawing, const PixelRect& r, StackSpan span) {
    std::vector<Figure*> met;
    forEachIn(drawing, span, [&](Figure* f) {
        if (reachMeets(reachOf(*f), r, drawing.view())) met.push_back(f);
    });
    return met;
}

}  // namespace

QRect onWindow(const FigureReach& reach, const ViewTransform& view, const QRect& window) {
    if (!reach.hasVertices) return window;
    const Point a = view.worldToScreen({reach.left, reach.top});
    const Point b = view.worldToScreen({reach.right, reach.bottom});
    auto inside = [](long long v, int low, int high) { return int(std::clamp<long long>(v, low, high)); };
    const long long p = view.deviceReach(reach.pixels) + 1, q = view.deviceReach(reach.pixels + reach.across) + 1;
    const int left = inside(a.x - q, window.left(), window.right() + 1);
    const int top = inside(a.y - p, window.top(), window.bottom() + 1);
    const int right = inside(b.x + q, window.left() - 1, window.right());
    const int bottom = inside(b.y + p, window.top() - 1, window.bottom());
    if (right < left || bottom < top) return {};  // null, as an empty intersection is
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The figures, bottom first, less those that cannot show in shown: all they
// can paint there lies under the fills of figures above them. Found from the
// top down, gathering those fills, until they cover all of shown. Figures
// hide only under many layers of fills: when the upper half of them hides
// hardly any, the lower half is not looked at.
std::vector<Figure*> CFigureRenderer::withoutHidden(CDrawMap& drawing, std::vector<Figure*> figures,
                                                    const std::vector<FigureReach>& reaches, const QRect& shown) {
    if (figures.size() < 2) return figures;
    CCoverMask covered(shown);
    const std::size_t half = figures.size() / 2;
    std::size_t hidden = 0, firstShown = 0;
    for (std::size_t i = figures.size(), walked = 0; i-- > 0; ++walked) {
        if (covered.full()) {
            firstShown = i + 1;
            break;
        }
        if (walked == half && hidden * 100 < walked) break;
        Figure& f = *figures[i];
        const FigureReach reach = reaches.empty() ? reachOf(f) : reaches[i];
        if (covered.hides(onWindow(reach, drawing.view(), shown))) {
            figures[i] = nullptr;
            ++hidden;
        } else {
            covered.cover(paintedOverBy(f, drawing));
        }
    }
    if (hidden == 0 && firstShown == 0) return figures;
    std::vector<Figure*> shownFigures;
    shownFigures.reserve(figures.size() - firstShown - hidden);
    for (std::size_t k = firstShown; k < figures.size(); ++k)
        if (figures[k]) shownFigures.push_back(figures[k]);
    return shownFigures;
}

void CFigureRenderer::drawAll(CDrawMap& drawing, CSurface& surface, const QRect& area, StackSpan span, bool marks,
                              FigureLookup lookup) {
    if (drawing.isEmpty()) return;
    marks_ = marks;
    lookup_ = lookup;
    if (!surface.picture()) return drawFigures(drawing, listOf(drawing, span), surface);
    // A surface with pixels is painted only with the figures that can show on it.
    const QRect shown = area.isNull() ? surface.bounds() : area.intersected(surface.bounds());
    if (shown.isEmpty()) return;
    std::vector<FigureReach> reaches;
    const std::vector<Figure*> near = figuresNear(drawing, shown, span, lookup, reaches);
    // A label may reach across the whole window: it is laid out only where the area needs it.
    surface.renewOnly(area);
    const std::vector<Figure*> drawn = withoutHidden(drawing, near, reaches, shown);
    if (area.isNull() && span.whole())
        hiddenShare_ = near.empty() ? 0.0 : 1.0 - double(drawn.size()) / double(near.size());
    drawFigures(drawing, drawn, surface);
    surface.renewOnly(QRect());
}

PixelRect pixelRectOf(const QRect& shown) {
    return PixelRect{shown.left(), shown.top(), saturate(shown.left() + 1ll * shown.width()),
                     saturate(shown.top() + 1ll * shown.height())};
}

std::vector<Figure*> CFigureRenderer::figuresNear(CDrawMap& drawing, const QRect& shown, StackSpan span,
                                                  FigureLookup lookup, std::vector<FigureReach>& reaches) {
    // A walk leaves the reaches to be worked out again: a vector of them
    // would take much of what leaving the index unbuilt spares.
    reaches.clear();
    return lookup == FigureLookup::list ? listMeeting(drawing, pixelRectOf(shown), span)
                                        : drawing.figuresMeeting(pixelRectOf(shown), span, &reaches);
}

CFigureRenderer::BandCount CFigureRenderer::drawBand(CDrawMap& drawing, CSurface& surface, const QRect& area,
                                                     const std::vector<Figure*>& figures,
                                                     const std::vector<FigureReach>& reaches, bool marks) {
    Q_ASSERT(pictureSource_ && figures.size() == reaches.size());
    marks_ = marks;
    const QRect shown = area.intersected(surface.bounds());
    if (shown.isEmpty()) return {};
    surface.renewOnly(area);
    const std::vector<Figure*> drawn = withoutHidden(drawing, figures, reaches, shown);
    drawFigures(drawing, drawn, surface);
    surface.renewOnly(QRect());
    borrowed_.clear();
    return {figures.size(), drawn.size()};
}

// A thin outline and its fill lie within a pixel or two of the vertices, and
// its marks (squares about vertices, a handle's half side and a pen across)
// within a few; labels, arrow heads, wide pens, points and pictures may go
// as far as the reach says.
FigureReach paintedReach(const Figure& f, FigureReach reach, bool marks) {
    const bool outlineOnly = f.type == Polyline || f.type == Triangle || f.type == Quadrilateral || f.type == Circle;
    if (!outlineOnly || std::abs(f.lineWidth) > 1) return reach;
    if ((f.type == Quadrilateral || f.type == Circle) && !isUnnamed(f.name)) return reach;  // labelled
    reach.pixels = std::min<long long>(reach.pixels, marks && f.selected == 1 ? kMarkHalf + 2 : 2);
    reach.across = 0;
    return reach;
}

void CFigureRenderer::finishBands(CDrawMap& drawing, FigureLookup lookup, const std::vector<BandCount>& counts,
                                  bool wholeSurface) {
    lookup_ = lookup;
    settlePictureQuadrilaterals(drawing);
    if (!wholeSurface) return;
    BandCount all;
    for (const BandCount& c : counts) all.near += c.near, all.drawn += c.drawn;
    hiddenShare_ = all.near == 0 ? 0.0 : 1.0 - double(all.drawn) / double(all.near);
}

void CFigureRenderer::drawEvery(CDrawMap& drawing, CSurface& surface) {
    marks_ = true;
    lookup_ = FigureLookup::index;
    if (!drawing.isEmpty()) drawFigures(drawing, listOf(drawing), surface);
}

void CFigureRenderer::drawFigures(CDrawMap& drawing, const std::vector<Figure*>& figures, CSurface& surface) {
    if (!paths_) paths_ = std::make_unique<CSurface>(caches_);
    view_ = &drawing.view();
    markPen_ = CPen{penWidth(kMarkPen.width), kMarkPen.color};
    markHalf_ = px(kMarkHalf);
    paths_->limitToVisibleAreaOf(surface);
    CFolderListings listings;
    folderListings_ = &listings;
    // Figures and their vertices lie all over memory: each is asked for a
    // few figures ahead, so that it has arrived when its turn comes.
    constexpr std::size_t kFigureAhead = 8, kVerticesAhead = 4;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (i + kFigureAhead < figures.size()) {
            const char* ahead = reinterpret_cast<const char*>(figures[i + kFigureAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(Figure) - 1);
        }
        if (i + kVerticesAhead < figures.size()) __builtin_prefetch(figures[i + kVerticesAhead]->points);
        drawOne(drawing, *figures[i], surface);
    }
    folderListings_ = nullptr;
    // Bands leave the widths to the paint that made them (finishBands).
    if (!pictureSource_) settlePictureQuadrilaterals(drawing);
}

void CFigureRenderer::drawOne(CDrawMap& drawing, Figure& f, CSurface& surface) {
    v_.clear();
    for (FigurePoint* p = f.points; p; p = p->next) v_.push_back(drawing.worldToScreen(Point{p->x, p->y}));
    if (f.type == PointFigure && v_.size() >= 2) {
        // The second vertex of a point holds its radius in pixels, unconverted.
        v_[1] = Point{f.points->next->x, f.points->next->y};
    }
    if (v_.size() < verticesNeeded(f.type)) return;

    const CPen previousPen = surface.selectPen(CPen{penWidth(f.lineWidth), f.lineColor});
    const CBrush previousBrush =
        surface.selectBrush(f.fillColor == kNoFill ? CBrush{0, true} : CBrush{f.fillColor, false});
    const int width = f.lineWidth;
    drawFigure(f, surface);
    if (f.lineWidth != width) drawing.figureChanged(&f);
    surface.selectPen(previousPen);
    surface.selectBrush(previousBrush);
}

// A paint leaves every picture quadrilateral with width 0, drawn or not (see
// drawQuadrilateral); only those changed since the last paint can be wider,
// which the index tells. A walk of the list looks at all of them instead.
void CFigureRenderer::settlePictureQuadrilaterals(CDrawMap& drawing) {
    auto settle = [&](Figure* f) {
        if (f->lineWidth != 0 && isPictureQuadrilateral(*f)) {
            f->lineWidth = 0;
            drawing.figureChanged(f);
        }
    };
    if (lookup_ == FigureLookup::list) forEachIn(drawing, {}, settle);
    else
        for (Figure* f : drawing.takeChangedFigures()) settle(f);
}

void CFigureRenderer::drawFigure(Figure& f, CSurface& s) {
    switch (f.type) {
    case Polyline: drawPolyline(f, s); break;
    case Line: drawLine(f, s); break;
    case Triangle: drawTriangle(f, s); break;
    case Quadrilateral: drawQuadrilateral(f, s); break;
    case Circle: drawCircle(f, s); break;
    case PointFigure: drawPoint(f, s); break;
    case Bitmap: drawBitmap(f, s); break;
    default: break;
    }
}

bool CFigureRenderer::marked(const Figure& f) const { return marks_ && f.selected == 1; }

long long CFigureRenderer::px(long long points) const { return view_->devicePixels(points); }

// Widths 0 and 1 both draw one pixel, which on a denser picture is one
// window point's worth of pixels.
int CFigureRenderer::penWidth(int points) const {
    if (view_->deviceScale == 1.0) return points;
    return saturate(px(std::max(1, points)));
}

void CFigureRenderer::markBox(CSurface& s, Point p, long long h, bool round) {
    const int left = saturate(p.x - h), top = saturate(p.y - h), right = saturate(p.x + h), bottom = saturate(p.y + h);
    if (round) s.ellipse(left, top, right, bottom);
    else s.rectangle(left, top, right, bottom);
}

void CFigureRenderer::drawMark(CSurface& s, Point p) {
    const CPen figurePen = s.selectPen(markPen_);
    markBox(s, p, markHalf_);
    s.selectPen(figurePen);
}

// Nothing is drawn between these marks, so the marks' pen is selected once
// for all of them: the same pixels as a pen selected for each.
void CFigureRenderer::drawMarks(CSurface& s, std::size_t count) {
    const CPen figurePen = s.selectPen(markPen_);
    for (std::size_t i = 0; i < count; ++i) markBox(s, v_[i], markHalf_);
    s.selectPen(figurePen);
}

// Fills the closed shape through v_[first …] with the current brush; the outline
// is recorded on the scratch surface, so the target's current position stays.
void CFigureRenderer::fillShape(CSurface& s, std::size_t first, std::size_t count) {
    if (s.brush().null || count == 0) return;
    paths_->beginPath();
    paths_->moveTo(v_[first]);
    for (std::size_t i = first + 1; i < first + count; ++i) paths_->lineTo(v_[i]);
    paths_->endPath();
    s.fillPathOf(*paths_, s.brush());
}

void CFigureRenderer::drawPolyline(Figure& f, CSurface& s) {
    const std::size_t n = v_.size();
    s.moveTo(v_[0]);
    fillShape(s, 0, n);
    if (!marked(f)) {
        s.polylineTo(v_.data(), n);
        return;
    }
    // One box with the figure's own pen and brush: at the last vertex of a
    // filled polyline, at the first of an open one; then a mark after each line.
    markBox(s, s.brush().null ? v_[0] : v_[n - 1], markHalf_);
    for (std::size_t i = 0; i < n; ++i) {
        s.lineTo(v_[i]);
        drawMark(s, v_[i]);
    }
}

void CFigureRenderer::drawLine(Figure& f, CSurface& s) {
    const Point a = v_[0], b = v_[1];
    s.moveTo(a);
    s.lineTo(b);
    // Arrow heads only on screen-horizontal or -vertical lines; a line whose ends
    // share one pixel has no direction and gets none.
    if (f.textSize > 0 && !(a == b)) {
        const long long arrow = px(kArrowSize);
        if (a.y == b.y) {
            const int d = sign(static_cast<long long>(a.x) - b.x);
            s.lineTo(offset(b, arrow * d, -arrow));
            s.moveTo(b);
            s.lineTo(offset(b, arrow * d, arrow));
        }
        if (a.x == b.x) {
            const int d = sign(static_cast<long long>(a.y) - b.y);
            s.lineTo(offset(b, -arrow, arrow * d));
            s.moveTo(b);
            s.lineTo(offset(b, arrow, arrow * d));
        }
    }
    if (marked(f)) drawMarks(s, 2);
}

void CFigureRenderer::drawTriangle(Figure& f, CSurface& s) {
    fillShape(s, 0, 3);
    const Point outline[] = {v_[1], v_[2], v_[0]};
    s.moveTo(v_[0]);
    s.polylineTo(outline, 3);
    if (marked(f)) drawMarks(s, 3);
}

void CFigureRenderer::drawQuadrilateral(Figure& f, CSurface& s) {
    const Point a = v_[0], c = v_[2];
    fillShape(s, 0, 4);
    if (!isUnnamed(f.name)) {
        if (isPictureName(f.name)) {
            // A picture quadrilateral is known by its width 0: it is saved with
            // the figure, and the vertex drag (ChildView_Reshape.cpp) reads it
            // to keep the picture's rectangle. This paint's pen keeps the width
            // it was made with.
            if (!pictureSource_) f.lineWidth = 0;
            if (const QImage* picture = lookupPicture(f.name))
                s.stretchCopy(a.x, a.y, saturate(static_cast<long long>(c.x) - a.x),
                              saturate(static_cast<long long>(c.y) - a.y), *picture);
        } else {
            drawLabel(s, f, a, c, true);
        }
    }
    const Point outline[] = {v_[1], v_[2], v_[3], v_[0]};
    s.moveTo(v_[0]);
    s.polylineTo(outline, 4);
    if (marked(f)) drawMarks(s, 4);
}

namespace {

// The width and height in pixels from which a surface that draws ellipses
// draws circle figures.
constexpr long long kMinShapeEllipse = 40;

}  // namespace

void CFigureRenderer::drawCircle(Figure& f, CSurface& s) {
    const Point a = v_[0], b = v_[1], c = v_[2];
    const Point start = offset(b, 0, (static_cast<long long>(c.y) - a.y) / 2);
    // Small circles keep their columns, whose steps an ellipse would smooth
    // away; large ones are where the columns add up.
    const long long w = std::abs(static_cast<long long>(c.x) - a.x), h = std::abs(static_cast<long long>(c.y) - a.y);
    const bool asShape = s.drawsFigureEllipses() && std::min(w, h) >= kMinShapeEllipse &&
                         std::max(w, h) <= 2 * surface_detail::kLargeRadius;
    if (asShape) {
        // The columns' outline takes in its right and bottom pixels.
        s.ellipse(std::min(a.x, c.x), std::min(a.y, c.y), saturate(std::max(a.x, c.x) + 1ll),
                  saturate(std::max(a.y, c.y) + 1ll));
    } else {
        if (!s.brush().null) {
            paths_->beginPath();
            paths_->moveTo(start);
            drawEllipse(*paths_, a.x, a.y, c.x, c.y);
            paths_->endPath();
            s.fillPathOf(*paths_, s.brush());
        }
        s.moveTo(start);
        drawEllipse(s, a.x, a.y, c.x, c.y);
    }
    if (!isUnnamed(f.name)) drawLabel(s, f, a, c, false);
    if (marked(f)) drawMarks(s, 4);
}

void CFigureRenderer::drawPoint(Figure& f, CSurface& s) {
    const Point centre = v_[0];
    // A negative radius is not a circle; such a point is drawn as radius 0.
    const long long r = px(std::max(0, v_[1].x));
    const Point start = offset(centre, r, 0);
    if (!s.brush().null) {
        paths_->beginPath();
        paths_->moveTo(start);
        paths_->fullCircle(centre, static_cast<int>(r));
        paths_->endPath();
        s.fillPathOf(*paths_, s.brush());
        s.moveTo(start);
        s.fullCircle(centre, static_cast<int>(r));
    }
    if (!isUnnamed(f.name)) {
        long long top = centre.y - px(7), bottom = centre.y + px(7);
        int height = saturate(px(kDefaultLabelHeight));
        if (f.textSize > 0) {
            height = saturate(px(f.textSize));
            if (height <= 2 * r) {
                top = centre.y - px(f.textSize / 2ll);
                bottom = centre.y + px(f.textSize / 2ll);
            } else {
                top = centre.y - r;
                bottom = centre.y + r;
            }
        }
        drawText(s, f, height, centre.x - r, top, centre.x + r, bottom);
    }
    if (marked(f)) {
        drawMark(s, centre);
        drawMark(s, offset(centre, r, r));
    }
}

void CFigureRenderer::drawBitmap(Figure& f, CSurface& s) {
    const std::size_t n = v_.size();
    const Point a = v_[0], c = v_[2];
    const bool unnamed = isUnnamed(f.name);
    if (n > 4) s.moveTo(v_[4]);
    // The outline is wanted only to cut a picture out.
    const bool picture = !unnamed && isPictureName(f.name);
    CRegion outline;
    if (n > 4 && picture) {
        paths_->beginPath();
        paths_->moveTo(v_[4]);
        for (std::size_t i = 5; i < n; ++i) paths_->lineTo(v_[i]);
        paths_->endPath();
        outline = paths_->regionFromPath();
    }
    if (!unnamed) {
        if (picture) {
            if (const QImage* image = lookupPicture(f.name)) compositePicture(s, a, c, outline, *image);
        } else {
            drawLabel(s, f, a, c, true);
        }
    }
    for (std::size_t i = 4; i < n; ++i) {
        if (unnamed) s.lineTo(v_[i]);
        if (marked(f)) drawMark(s, v_[i]);
    }
    if (marked(f)) {
        s.moveTo(v_[0]);
        for (int i : {1, 2, 3, 0}) s.lineTo(v_[i]);
        markBox(s, a, markHalf_, true);
        markBox(s, c, px(5), true);
    }
}

// Inside the outline the picture, stretched over the rectangle a … c, replaces
// what lies below; outside it the earlier content stays. Only the part of the
// rectangle inside the target is worked on, so the cost is bounded by the
// target whatever the zoom.
void CFigureRenderer::compositePicture(CSurface& target, Point a, Point c, const CRegion& outline,
                                       const QImage& picture) {
    const long long w = static_cast<long long>(c.x) - a.x, h = static_cast<long long>(c.y) - a.y;
    if (w <= 0 || h <= 0 || outline.isEmpty()) return;
    if (target.stretchCopyInside(outline, a.x, a.y, saturate(w), saturate(h), picture)) return;
    const QRect bounds = target.bounds();
    const long long left = std::max<long long>(a.x, bounds.left());
    const long long top = std::max<long long>(a.y, bounds.top());
    const long long right = std::min<long long>(a.x + w, static_cast<long long>(bounds.left()) + bounds.width());
    const long long bottom = std::min<long long>(a.y + h, static_cast<long long>(bounds.top()) + bounds.height());
    if (right <= left || bottom <= top) return;

    CDib& work = *dib_;
    work.captureFrom(target, int(left), int(top), int(right - left), int(bottom - top));
    if (!work.bits) return;
    QImage shown = work.toImage();
    {
        CSurface composite(shown, QPoint(int(left), int(top)));
        composite.setClipRegion(&outline);
        composite.stretchCopy(a.x, a.y, saturate(w), saturate(h), picture);
    }
    target.blockCopy(int(left), int(top), shown);
}

// ---- labels ----

void CFigureRenderer::drawLabel(CSurface& s, const Figure& f, Point a, Point c, bool widen) {
    long long left = a.x, top = a.y, right = c.x, bottom = c.y;
    const long long length = static_cast<long long>(f.name.size());  // GBK bytes: a Chinese character counts 2
    const long long w0 = right - left;
    int height;
    if (const long long textSize = px(f.textSize); f.textSize > 0 && bottom - top > textSize) {
        top += (bottom - top - textSize) / 2;
        height = saturate(textSize);
    } else {
        height = saturate(px(kDefaultLabelHeight));
        top += (static_cast<long long>(c.y) - a.y) / 2;
        top -= px(8);
    }
    if (widen && right - left < length * height) {
        const long long d = (length * height - w0) / 2;
        left = a.x - d;
        right = c.x + d;
    }
    drawText(s, f, height, left, top, right, bottom);
}

void CFigureRenderer::drawText(CSurface& s, const Figure& f, int fontHeight, long long left, long long top,
                               long long right, long long bottom) {
    if (!s.labelAreaMeets(saturate(left), saturate(top), saturate(right), saturate(bottom))) return;
    const CFont previous = s.selectFont(labelFont(fontHeight));
    s.setOpaqueText(false);
    s.setTextColor(f.textColor);
    s.drawTextInRect(saturate(left), saturate(top), saturate(right), saturate(bottom), labelText(f.name));
    s.selectFont(previous);
}

// ---- drawEllipse ----

namespace {

// The ellipse inscribed in a rectangle: its half axes and its centre.
struct EllipseAxes {
    EllipseAxes(int left, int top, int right, int bottom)
        : a((static_cast<long long>(right) - left) / 2),
          b((static_cast<long long>(bottom) - top) / 2),
          cx(left + a),
          cy(top + b) {}

    // The column's height above or below cy. Columns beyond the ellipse (the
    // first lower column of an odd width) and the single column of a width
    // below 2 have no real root: they sit on the centre line, or at full height
    // in the centre column.
    long long height(long long x) const {
        double q;
        if (a == 0) {
            q = x == cx ? 1.0 : 0.0;
        } else {
            const double dx = static_cast<double>(x - cx);
            q = std::max(0.0, 1.0 - dx * dx / (static_cast<double>(a) * a));
        }
        return static_cast<long long>(std::trunc(std::sqrt(q) * static_cast<double>(b)));
    }

    const long long a, b, cx, cy;
};

// The pixels a filled ellipse in the box surely paints: the middle three
// fifths of each axis, a pixel less, lie well inside its outline of one
// segment per column.
QRect insideEllipse(int left, int top, int right, int bottom) {
    if (static_cast<long long>(right) - left < 10 || static_cast<long long>(bottom) - top < 10) return {};
    const EllipseAxes e(left, top, right, bottom);
    const long long hx = e.a * 3 / 5 - 1, hy = e.b * 3 / 5 - 1;
    return QRect(QPoint(int(e.cx - hx), int(e.cy - hy)), QPoint(int(e.cx + hx - 1), int(e.cy + hy - 1)));
}

// Whether no column of the ellipse can show: then it is one flat run there and back.
bool wholeEllipseHidden(const EllipseAxes& e, int left, int right, const CSurface::Area& shown) {
    const long long reach = e.b < 0 ? -e.b : e.b;
    return right > left &&
           (right < shown.left || left > shown.right || e.cy + reach < shown.top || e.cy - reach > shown.bottom);
}

// Runs of columns that cannot show are shortened to one segment: every point
// of the run lies beyond the same side of the visible columns. Going right, a
// run before the visible columns ends on its last column and one after them
// jumps to the last column of the ellipse; going left, the other way about.
long long nextColumnGoingRight(long long x, long long right, const CSurface::Area& shown) {
    const long long lastHidden = std::min<long long>(shown.left, right) - 1;
    if (x < shown.left && x < lastHidden) return lastHidden;
    if (x > shown.right && x < right - 1) return right - 1;
    return x;
}

long long nextColumnGoingLeft(long long x, long long left, const CSurface::Area& shown) {
    const long long firstHidden = std::max<long long>(shown.right + 1, left);
    if (x > shown.right && x > firstHidden) return firstHidden;
    if (x < shown.left && x > left) return left;
    return x;
}

// The upper half from left to right, then the lower half back, every column
// shown: the heights are reckoned once for both of a filled ellipse's runs.
void everyColumn(const EllipseAxes& e, SurfaceCaches::EllipseColumns& kept, int left, std::vector<Point>& run) {
    std::vector<long long>& heights = kept.heights;
    for (std::size_t i = 0; i < heights.size(); ++i)
        if (heights[i] == SurfaceCaches::EllipseColumns::kNotYet)
            heights[i] = e.height(left + static_cast<long long>(i));
    const std::size_t width = heights.size() - 1;
    run.resize(2 * width + 1);
    Point* out = run.data();
    for (std::size_t i = 0; i < width; ++i) *out++ = Point{left + static_cast<int>(i), saturate(e.cy - heights[i])};
    for (std::size_t i = width + 1; i-- > 0;) *out++ = Point{left + static_cast<int>(i), saturate(e.cy + heights[i])};
}

// The same where runs of columns that cannot show are shortened.
void shownColumns(const EllipseAxes& e, SurfaceCaches::EllipseColumns* kept, int left, int right,
                  const CSurface::Area& shown, std::vector<Point>& run) {
    auto column = [&](long long x, int side) {
        long long dy;
        if (kept) {
            long long& known = kept->heights[static_cast<std::size_t>(x - left)];
            if (known == SurfaceCaches::EllipseColumns::kNotYet) known = e.height(x);
            dy = known;
        } else {
            dy = e.height(x);
        }
        return Point{saturate(x), saturate(e.cy + side * dy)};
    };
    for (long long x = left; x < right; ++x) {
        x = nextColumnGoingRight(x, right, shown);
        run.push_back(column(x, -1));
    }
    for (long long x = right; x >= left; --x) {
        x = nextColumnGoingLeft(x, left, shown);
        run.push_back(column(x, +1));
    }
}

}  // namespace

void CFigureRenderer::drawEllipse(CSurface& surface, int left, int top, int right, int bottom) {
    const EllipseAxes e(left, top, right, bottom);
    const CSurface::Area shown = surface.visibleArea();
    surface.moveTo(Point{left, saturate(e.cy)});
    if (wholeEllipseHidden(e, left, right, shown)) {
        surface.lineTo(Point{right, saturate(e.cy)});
        surface.lineTo(Point{left, saturate(e.cy)});
        return;
    }
    // Drawn in one run: the lines are a column each.
    thread_local std::vector<Point> run;
    run.clear();
    SurfaceCaches::EllipseColumns* kept = surface.caches().ellipseColumns(left, top, right, bottom);
    if (kept && left >= shown.left && right <= shown.right) everyColumn(e, *kept, left, run);
    else shownColumns(e, kept, left, right, shown, run);
    surface.polylineTo(run.data(), run.size());
}

CPaintInParts::CPaintInParts(CDrawMap& drawing) : drawing_(drawing) {
    for (Figure* f = drawing.firstFigure; f; f = f->next)
        if (f->lineWidth != 0 && isPictureQuadrilateral(*f)) widths_.emplace_back(f, f->lineWidth);
}

void CPaintInParts::beginPart() {
    for (auto [f, width] : widths_)
        if (f->lineWidth != width) {
            f->lineWidth = width;
            drawing_.figureChanged(f);  // its box, kept with its width, grows again
        }
}

// ---- what a fill paints over ----

namespace {

// The pixels of an upright rectangle's fill: those whose centres lie inside.
QRect insideUprightRectangle(const Point (&v)[4]) {
    const bool upright = (v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x) ||
                         (v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y);
    if (!upright) return {};
    const int left = std::min(v[0].x, v[2].x), right = std::max(v[0].x, v[2].x);
    const int top = std::min(v[0].y, v[2].y), bottom = std::max(v[0].y, v[2].y);
    if (right == left || bottom == top) return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

QRect paintedOverBy(const Figure& f, const CDrawMap& drawing) {
    const bool mayCover = f.type == Quadrilateral || f.type == Circle || f.type == PointFigure;
    if (!mayCover || f.fillColor == kNoFill) return {};
    Point v[4];
    int count = 0;
    for (const FigurePoint* p = f.points; p && count < 4; p = p->next) v[count++] = Point{p->x, p->y};
    switch (f.type) {
    case Quadrilateral:
        if (count < 4) return {};
        for (Point& p : v) p = drawing.worldToScreen(p);
        return insideUprightRectangle(v);
    case Circle: {
        if (count < 4) return {};
        const Point a = drawing.worldToScreen(v[0]), c = drawing.worldToScreen(v[2]);
        return insideEllipse(a.x, a.y, c.x, c.y);
    }
    case PointFigure: {
        if (count < 2 || v[1].x < 5) return {};  // the second vertex holds the radius in pixels
        const Point centre = drawing.worldToScreen(v[0]);
        const long long r = drawing.view().devicePixels(v[1].x);
        return insideEllipse(saturate(centre.x - r), saturate(centre.y - r), saturate(centre.x + r),
                             saturate(centre.y + r));
    }
    default: return {};
    }
}
