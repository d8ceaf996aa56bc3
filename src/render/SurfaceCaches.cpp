#include "render/SurfaceCaches.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>

namespace {

std::vector<QPointF> makeCircleOffsets(double r) {
    const int n = static_cast<int>(std::clamp(std::numbers::pi * std::sqrt(2 * r) + 8, 16.0, 400000.0));
    std::vector<QPointF> points;
    points.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return points;
}

}  // namespace

double SurfaceCaches::cellPerEm(const QFont& font) {
    const QString key = font.families().join(',');
    auto found = cellPerEm_.find(key);
    if (found != cellPerEm_.end()) return found->second;
    QFont probe = font;
    probe.setPixelSize(256);
    QFontMetricsF metrics(probe);
    const double ratio = metrics.height() > 0 ? metrics.height() / 256.0 : 1.0;
    cellPerEm_.emplace(key, ratio);
    return ratio;
}

const std::vector<QPointF>& SurfaceCaches::circleOffsets(double r) {
    if (!(r <= kMaxKeptRadius) || r != std::floor(r)) return unkeptRing_ = makeCircleOffsets(r);
    std::vector<QPointF>& ring = rings_[static_cast<std::size_t>(r)];
    if (ring.empty()) ring = makeCircleOffsets(r);
    return ring;
}

SurfaceCaches::EllipseColumns* SurfaceCaches::ellipseColumns(int left, int top, int right, int bottom) {
    if (right < left || static_cast<long long>(right) - left > kMaxKeptEllipseWidth) return nullptr;
    EllipseColumns& e = ellipse_;
    if (!(e.left == left && e.top == top && e.right == right && e.bottom == bottom)) {
        e.heights.assign(static_cast<std::size_t>(right - left + 1), EllipseColumns::kNotYet);
        e.left = left, e.top = top, e.right = right, e.bottom = bottom;
    }
    return &e;
}

SurfaceCaches::KeptTextTable& SurfaceCaches::keptTexts(const QString& fontKey, QRgb colour) {
    if (keptTextCount_ > kMaxKeptTexts || keptTextPixels_ > kMaxPixelsOfKeptTexts) forgetKeptTexts();
    if (!lastTable_ || lastColour_ != colour || lastFontKey_ != fontKey) {
        lastTable_ = &textsByFontAndColour_[fontKey + QChar(0x1F) + QString::number(colour, 16)];
        lastFontKey_ = fontKey;
        lastColour_ = colour;
    }
    return *lastTable_;
}

void SurfaceCaches::noteKeptText(const KeptText& text) {
    ++keptTextCount_;
    keptTextPixels_ += double(text.picture.width()) * text.picture.height();
}

void SurfaceCaches::forgetKeptTexts() {
    textsByFontAndColour_.clear();
    lastTable_ = nullptr;
    keptTextCount_ = 0;
    keptTextPixels_ = 0;
}
