#pragma once
#include <QCursor>
#include <QIcon>

#include "canvas/EditorHost.h"

// The pointer of each tool, drawn here; the "no" pointer and the arrow are the
// window system's own.
QCursor cursorFor(CursorShape shape);
// The picture of a tool's pointer (32 by 32) and its hot spot.
QPixmap cursorPicture(CursorShape shape, QPoint* hotSpot = nullptr);

// The application icon at a square size in pixels.
QImage appIconImage(int size);
QIcon appIcon();
