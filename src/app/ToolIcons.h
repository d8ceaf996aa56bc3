#pragma once
#include <QIcon>
#include <QImage>

// The tool bar's pictures, drawn here like the pointers and the application
// icon. Each picture is drawn afresh for every size it is offered at, so it
// stays sharp on ordinary and on 2x screens.

// The sizes a command's icon carries: 16, 24 and 32 pixels and their doubles.
inline constexpr int kCommandIconSizes[] = {16, 24, 32, 48, 64};

// The picture of a command at a square size; null for a command without one.
QImage commandIconImage(int id, int size);
// The icon of a command at every size above; null for a command without one.
QIcon commandIcon(int id);
