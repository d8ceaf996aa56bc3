#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>

// The tool bar's pictures, drawn here like the pointers and the application
// icon. Each picture is drawn afresh for every size it is shown at, so it
// stays sharp on ordinary and on 2x screens and follows the theme's colours.

// The sizes a command's icon carries: 16, 24 and 32 pixels and their doubles.
inline constexpr int kCommandIconSizes[] = {16, 24, 32, 48, 64};

// The colour of a picture's lines, and whether the bar behind it is dark.
struct IconInks {
    QColor ink;
    bool darkBar = false;
};
// The inks of a palette's tool bar.
IconInks inksOf(const QPalette& palette);

// The picture of a command at a square size; null for a command without one.
QImage commandIconImage(int id, int size, const IconInks& inks);
// The same in the inks of a default palette.
QImage commandIconImage(int id, int size);
// The icon of a command at every size above, drawn in the inks of the
// application's palette when it is shown; null for a command without one.
QIcon commandIcon(int id);
