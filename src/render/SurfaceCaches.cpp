/*
 * Keeps the results of font measuring, curve geometry and text drawing, so that later paints can
 * reuse them. Font ratios and circle rings are filled in on first request, while only the latest
 * ellipse is kept. Text pictures are stored by the caller in the table keptTexts returns and
 * reported through noteKeptText; once the totals pass a limit, the next keptTexts call drops them
 * all. AsciiSteps adds up a line's width from remembered advances, which is valid only after holds
 * accepts the line and agreeWithLayout the font. Nothing here takes a lock.
 */
#include "render/SurfaceCaches.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include <QFontMetricsF>

namespace {

std::vector<QPointF> makeCircleOffsets(double r) {
    // The count grows with the square root of the radius, which keeps each chord within about a
    // quarter pixel of the circle until the upper bound applies. A radius of 8 gives 3.14 * 4 + 8,
    // so 20 segments; a radius of 2 gives 14, raised to 16.
    const int n = static_cast<int>(std::clamp(std::numbers::pi * std::sqrt(2 * r) + 8, 16.0, 400000.0));
    std::vector<QPointF> points;
    points.reserve(n + 1);
    // The loop includes n, so the last point returns to the first and the ring is closed.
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
    // Measuring at a large size keeps rounding small in the ratio: a height of 300 gives about
    // 1.17. The key holds only the families, so one measurement serves every size and weight.
    probe.setPixelSize(256);
    QFontMetricsF metrics(probe);
    const double ratio = metrics.height() > 0 ? metrics.height() / 256.0 : 1.0;
    cellPerEm_.emplace(key, ratio);
    return ratio;
}

const std::vector<QPointF>& SurfaceCaches::circleOffsets(double r) {
    // Only whole radii have a slot of their own, and r must not be negative. Others, such as 2.5,
    // share unkeptRing_, so that reference is good only until the next such call.
    if (!(r <= kMaxKeptRadius) || r != std::floor(r)) return unkeptRing_ = makeCircleOffsets(r);
    std::vector<QPointF>& ring = rings_[static_cast<std::size_t>(r)];
    if (ring.empty()) ring = makeCircleOffsets(r);
    return ring;
}

SurfaceCaches::EllipseColumns* SurfaceCaches::ellipseColumns(int left, int top, int right, int bottom) {
    if (right < left || static_cast<long long>(right) - left > kMaxKeptEllipseWidth) return nullptr;
    EllipseColumns& e = ellipse_;
    if (!(e.left == left && e.top == top && e.right == right && e.bottom == bottom)) {
        // Both end columns count, so 10 to 14 gives 5 entries, each marked as not yet worked out.
        // A different ellipse overwrites the one returned before.
        e.heights.assign(static_cast<std::size_t>(right - left + 1), EllipseColumns::kNotYet);
        e.left = left, e.top = top, e.right = right, e.bottom = bottom;
    }
    return &e;
}

SurfaceCaches::KeptTextTable& SurfaceCaches::keptTexts(const QString& fontKey, QRgb colour) {
    // Forgetting happens before a table is handed out, not while pictures are being added to one.
    // Tables and pictures obtained earlier are invalid after it.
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
    // The shortcut pointed into the map just cleared.
    lastTable_ = nullptr;
    keptTextCount_ = 0;
    keptTextPixels_ = 0;
}

// ---- steps of ASCII text ----

bool SurfaceCaches::AsciiSteps::holds(QStringView line, const QFont& font) {
    if (font.underline() || font.strikeOut() || font.overline()) return false;
    // Every character looked at, with no early way out: many at a time.
    bool outside = false;
    // One comparison tests both ends of the range: a character just below kFirst wraps round to
    // 65535 and fails as well.
    for (const char16_t c : std::u16string_view(line.utf16(), std::size_t(line.size())))
        outside |= static_cast<char16_t>(c - kFirst) >= kCount;
    return !outside;
}

bool SurfaceCaches::AsciiSteps::agreeWithLayout(const QFontMetricsF& metrics) {
    if (agrees_ < 0) {
        // Kerned pairs everywhere, across both run ends among them.
        static const QString kKerned = QStringLiteral("AVATAWAYToTyVaWaYaLTLVPAFA11r.y.f.v,");
        QString probe;
        while (probe.size() < 2 * kRunLength + kKerned.size()) probe += kKerned;
        // A kerned pair is put across each run end, where measure takes characters singly, to test
        // that the layout does not kern there either.
        for (qsizetype end : {kRunLength, 2 * kRunLength}) {
            probe[end - 1] = QLatin1Char('A');
            probe[end] = QLatin1Char('V');
        }
        agrees_ = width(metrics, probe) == metrics.horizontalAdvance(probe);
    }
    return agrees_ == 1;
}

double SurfaceCaches::AsciiSteps::measure(const QFontMetricsF& metrics, QStringView line, qsizetype i) {
    const char16_t* c = line.utf16();
    // The last character of a line or run has its own advance. Any other gets the pair's width
    // less the second character's: a pair of 17 whose second is 10 gives 7, kerning included.
    if (i + 1 == line.size() || (i + 1) % kRunLength == 0)
        return singles_[c[i] - kFirst] = metrics.horizontalAdvance(QString(QChar(c[i])));
    const QString pair = line.mid(i, 2).toString();
    return pairs_[(c[i] - kFirst) * kCount + (c[i + 1] - kFirst)] =
               metrics.horizontalAdvance(pair) - metrics.horizontalAdvance(QString(pair[1]));
}

double SurfaceCaches::AsciiSteps::width(const QFontMetricsF& metrics, QStringView line, std::vector<double>* marks) {
    // Steps are whole 64ths of a pixel: every sum is exact, in any order, so
    // the steps between marks are added in four parts that do not wait for
    // each other.
    double sum = 0;
    for (qsizetype from = 0; from < line.size(); from += kMarkEvery) {
        // Each mark is the width before its stretch, the first being 0. Marks are appended, so the
        // caller passes an empty vector.
        if (marks) marks->push_back(sum);
        const qsizetype to = std::min(line.size(), from + kMarkEvery);
        double parts[4] = {0, 0, 0, 0};
        qsizetype i = from;
        for (; i + 4 <= to; i += 4)
            for (int k = 0; k < 4; ++k) parts[k] += step(metrics, line, i + k);
        // The one to three characters left over go to the first part: a stretch of 10 takes two
        // rounds of four, then two here.
        for (; i < to; ++i) parts[0] += step(metrics, line, i);
        sum += (parts[0] + parts[1]) + (parts[2] + parts[3]);
    }
    return sum;
}
