#pragma once
// A drawing spread over the sheet the way real plans are, for benchmarks
// whose figures must not be packed so that caches or covering fills flatter
// them.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "model/DrawMap.h"
#include "model/Texts.h"

namespace bench {

// n figures over the default sheet: rooms of varied size (most of them
// small, a few halls) in blocks with corridors between them, a few round
// rooms, triangles and walls, one room in five labelled. Each room lies in a
// cell of its own, so none hides another.
inline void fillRoomPlan(CDrawMap& drawing, int n) {
    std::mt19937 random(2024);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int width = CDrawMap::kDefaultCanvasWidth, height = CDrawMap::kDefaultCanvasHeight;
    // Cells of a grid as fine as the count asks; a room takes part of its cell.
    const double cell = std::sqrt(double(width) * height / n);
    const int columns = std::max(1, int(width / cell));
    for (int i = 0; i < n; ++i) {
        const int col = i % columns, row = i / columns;
        const int x0 = int(col * cell), y0 = int(row * cell);
        const double scale = std::exp(std::uniform_real_distribution<double>(std::log(0.3), std::log(0.95))(random));
        const int w = std::max(2, int(cell * scale)), h = std::max(2, int(cell * scale * between(60, 140) / 100));
        const int x = x0 + between(0, std::max(0, int(cell) - w)), y = y0 + between(0, std::max(0, int(cell) - h));
        Figure* f = drawing.makeFigure();
        const int kind = between(0, 99);
        f->type = kind < 80 ? Quadrilateral : kind < 88 ? Circle : kind < 94 ? Triangle : Polyline;
        f->name = i % 5 == 0 ? "R" + std::to_string(i % 1000) : std::string(texts::kUnnamed);
        f->lineColor = 0;
        f->fillColor = (between(0, 7) * 0x202020 + 0x1F1F1F) & 0xFFFFFF;
        f->textColor = 0x800000;
        f->lineWidth = 1;
        f->textSize = 9;
        auto point = [&](int px, int py) { drawing.appendPoint(f, drawing.makePoint(px, py)); };
        switch (f->type) {
        case Triangle: point(x, y + h), point(x + w / 2, y), point(x + w, y + h); break;
        case Polyline:
            f->fillColor = kNoFill;
            point(x, y), point(x + w, y), point(x + w, y + h);
            break;
        default: point(x, y), point(x + w, y), point(x + w, y + h), point(x, y + h); break;
        }
        drawing.appendFigure(f);
    }
}

}  // namespace bench
