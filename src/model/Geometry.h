#pragma once
#include <cstdint>

// Integer points in either coordinate system: world units or canvas pixels.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
};

// A colour as the 32-bit value 0x00BBGGRR; -1 in a fill colour means "no fill".
using COLORREF = std::int32_t;
constexpr COLORREF kNoFill = -1;
