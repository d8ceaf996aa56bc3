#pragma once
#include <cstdint>
#include <vector>

#include <QRect>

// Which pixels of a window rectangle are known to be painted over, one bit
// each: gathered from the top of the drawing down, it tells where what lies
// below can no longer show.
class CCoverMask {
public:
    explicit CCoverMask(const QRect& area);

    // The pixels of r inside the area are painted over.
    void cover(const QRect& r);
    // The smallest rectangle holding every pixel of r that is not painted
    // over (pixels outside the area never are); empty when none is left.
    QRect uncoveredIn(const QRect& r) const;
    // Whether every pixel of r is painted over: r lies inside the area and
    // uncoveredIn(r) is empty, found out sooner.
    bool hides(const QRect& r) const;
    // Whether the whole area is painted over.
    bool full() const { return fullWords_ == bits_.size(); }

private:
    QRect area_;
    int wordsPerRow_ = 0;
    // Row by row, bit k of word w is column 64 w + k; the bits beyond the
    // area's right edge are set, so that a row's last word can be full too.
    std::vector<std::uint64_t> bits_;
    std::size_t fullWords_ = 0;
};
