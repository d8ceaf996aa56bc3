#pragma once
#include <climits>

// A 64-bit value brought into the 32-bit range. Numbers read from files and
// coordinates reckoned in 64 bits saturate rather than wrap.
constexpr int saturate(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
