#pragma once
#include <charconv>

#include <QByteArray>

// Appends a number given in hundredths to two decimals, in as few characters
// as it takes ("3", "1.5", "-0.25"): the numbers of the vector writers.
inline void appendHundredths(QByteArray& to, long long hundredths) {
    char digits[32];
    char* end = digits;
    const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
    if (hundredths < 0) *end++ = '-';
    const long long whole = magnitude / 100, part = magnitude % 100;
    if (whole != 0 || part == 0) end = std::to_chars(end, digits + sizeof digits, whole).ptr;
    if (part != 0) {
        *end++ = '.';
        *end++ = char('0' + part / 10);
        if (part % 10) *end++ = char('0' + part % 10);
    }
    to.append(digits, end - digits);
}
