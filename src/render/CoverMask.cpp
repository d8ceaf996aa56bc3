/*
 * Marks rectangles as painted over, one bit per pixel packed in 64-bit words, and reports what is
 * still open. The constructor presets the padding bits, cover sets bits and counts the words it
 * fills, and full() needs just that count. uncoveredIn and hides read the same bits with the same
 * mapping from column to word. Since bits are set and never cleared, an area can only become more
 * covered.
 */
#include "render/CoverMask.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace {

// The bits of one word for columns from (inclusive) to to (exclusive), both
// counted within the word, 0 to 64.
std::uint64_t bitsBetween(int from, int to) {
    // A shift by 64 is undefined, so to = 64 has its own case; from has to stay below 64. For from
    // 2, to 5: binary 11111 without 11 leaves 11100.
    const std::uint64_t upTo = to >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
    return upTo & ~((std::uint64_t{1} << from) - 1);
}

// The pixels of both, as QRect::intersected gives them, without the call into
// Qt: the walks down the stack ask for it once a figure.
QRect meet(const QRect& a, const QRect& b) {
    // QRect's right and bottom are inclusive, so the smaller ones serve without adjustment.
    const QRect met(QPoint(std::max(a.left(), b.left()), std::max(a.top(), b.top())),
                    QPoint(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
    return met.isEmpty() ? QRect() : met;
}

}  // namespace

CCoverMask::CCoverMask(const QRect& area)
    : area_(area),
      wordsPerRow_(area.isEmpty() ? 0 : (area.width() + 63) / 64),
      bits_(static_cast<std::size_t>(wordsPerRow_) * std::max(0, area.height())) {
    if (bits_.empty()) return;
    // Width 100 takes two words with 36 columns in the second, so its bits 36 to 63 are preset.
    const int beyond = area.width() - 64 * (wordsPerRow_ - 1);  // columns used in a row's last word
    if (beyond == 64) return;
    for (std::size_t last = wordsPerRow_ - 1; last < bits_.size(); last += wordsPerRow_)
        bits_[last] = bitsBetween(beyond, 64);
}

void CCoverMask::cover(const QRect& r) {
    const QRect c = meet(r, area_);
    if (c.isEmpty()) return;
    const int from = c.left() - area_.left(), to = from + c.width();
    const int firstWord = from / 64, lastWord = (to - 1) / 64;
    for (int y = c.top(); y <= c.bottom(); ++y) {
        std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y - area_.top()) * wordsPerRow_;
        for (int w = firstWord; w <= lastWord; ++w) {
            const std::uint64_t before = row[w];
            row[w] |= bitsBetween(std::max(from - 64 * w, 0), std::min(to - 64 * w, 64));
            // Counted only on the change to full: covering the same pixels twice must not count a
            // word twice.
            if (row[w] == ~std::uint64_t{0} && before != row[w]) ++fullWords_;
        }
    }
}

QRect CCoverMask::uncoveredIn(const QRect& r) const {
    if (r.isEmpty()) return {};
    const QRect c = meet(r, area_);
    if (c.isEmpty()) return r;
    // Only pixels inside the area can be covered: the parts of r beyond it stay.
    QRect left;
    // Up to four strips of r around the area; |= keeps their bounding rectangle, not their exact
    // shape.
    if (c.top() > r.top()) left |= QRect(QPoint(r.left(), r.top()), QPoint(r.right(), c.top() - 1));
    if (c.bottom() < r.bottom()) left |= QRect(QPoint(r.left(), c.bottom() + 1), QPoint(r.right(), r.bottom()));
    if (c.left() > r.left()) left |= QRect(QPoint(r.left(), c.top()), QPoint(c.left() - 1, c.bottom()));
    if (c.right() < r.right()) left |= QRect(QPoint(c.right() + 1, c.top()), QPoint(r.right(), c.bottom()));
    const int from = c.left() - area_.left(), to = from + c.width();
    const int firstWord = from / 64, lastWord = (to - 1) / 64;
    int lowest = INT_MAX, highest = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = c.top(); y <= c.bottom(); ++y) {
        const std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y - area_.top()) * wordsPerRow_;
        for (int w = firstWord; w <= lastWord; ++w) {
            const std::uint64_t open = ~row[w] & bitsBetween(std::max(from - 64 * w, 0), std::min(to - 64 * w, 64));
            if (!open) continue;
            lowest = std::min(lowest, 64 * w + std::countr_zero(open));
            // With open = binary 10100 in word 1, the lowest column is 64 + 2 = 66 and the highest
            // 64 + 63 - 59 = 68.
            highest = std::max(highest, 64 * w + 63 - std::countl_zero(open));
            top = std::min(top, y);
            bottom = y;
        }
    }
    // top still at its start value means the loop met no open pixel.
    if (top == INT_MAX) return left;
    return left | QRect(QPoint(area_.left() + lowest, top), QPoint(area_.left() + highest, bottom));
}

bool CCoverMask::hides(const QRect& r) const {
    if (r.isEmpty()) return true;
    if (r.left() < area_.left() || r.top() < area_.top() || r.right() > area_.right() || r.bottom() > area_.bottom())
        return false;
    const int from = r.left() - area_.left(), to = from + r.width();
    const int firstWord = from / 64, lastWord = (to - 1) / 64;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y - area_.top()) * wordsPerRow_;
        // One open bit settles the answer, where uncoveredIn has to read on for the bounds.
        for (int w = firstWord; w <= lastWord; ++w)
            if (~row[w] & bitsBetween(std::max(from - 64 * w, 0), std::min(to - 64 * w, 64))) return false;
    }
    return true;
}
