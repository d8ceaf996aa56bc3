#pragma once
#include <cstddef>
#include <string_view>

#include "files/Saturate.h"

// The white space of the C library's scanner. GBK bytes are never white space:
// both bytes of a double-byte character lie at or above 0x40.
inline bool isScanSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads fields off one line the way the C library's "%d" and "%s" conversions
// do, each after any white space. Numbers beyond 32 bits saturate instead of
// wrapping; words have no length limit unless one is asked for.
class CLineScanner {
public:
    explicit CLineScanner(std::string_view line) : s_(line) {}

    // A signed decimal integer; false, with nothing consumed, when none follows.
    bool readInt(int& value) {
        std::size_t j = skipSpace();
        bool negative = false;
        if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) negative = s_[j++] == '-';
        if (j >= s_.size() || !isDigit(s_[j])) return false;
        long long magnitude = 0;
        for (; j < s_.size() && isDigit(s_[j]); ++j)
            if (magnitude <= kSaturated) magnitude = magnitude * 10 + (s_[j] - '0');
        value = saturate(negative ? -magnitude : magnitude);
        i_ = j;
        return true;
    }

    // A run of at most maxLength bytes that are not white space; false when the
    // line has none left.
    bool readWord(std::string_view& word, std::size_t maxLength = std::string_view::npos) {
        std::size_t j = skipSpace();
        const std::size_t start = j;
        while (j < s_.size() && j - start < maxLength && !isScanSpace(static_cast<unsigned char>(s_[j]))) ++j;
        if (j == start) return false;
        word = s_.substr(start, j - start);
        i_ = j;
        return true;
    }

private:
    static constexpr long long kSaturated = 1LL << 32;  // past any 32-bit value; stop growing
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    std::size_t skipSpace() const {
        std::size_t j = i_;
        while (j < s_.size() && isScanSpace(static_cast<unsigned char>(s_[j]))) ++j;
        return j;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};
