#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "files/Saturate.h"

// Integer points in either coordinate system: world units or canvas pixels.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
};

// A circle in canvas pixels.
struct PixelCircle {
    Point centre;
    int radius = 0;
};

// The circle a point-tool drag from press to last makes: half the drag's
// horizontal extent as radius (at least 5), its bounding square's top-left
// corner at the press whatever the direction of the drag.
inline PixelCircle pointDragCircle(Point press, Point last) {
    const long long half = std::llabs(static_cast<long long>(last.x) - press.x) / 2;  // fits an int
    const int r = static_cast<int>(std::max(5LL, half));
    return {{saturate(static_cast<long long>(press.x) + r), saturate(static_cast<long long>(press.y) + r)}, r};
}

// A colour as the 32-bit value 0x00BBGGRR; -1 in a fill colour means "no fill".
using COLORREF = std::int32_t;
constexpr COLORREF kNoFill = -1;
