#pragma once
#include <array>
#include <memory>
#include <string>

#include <QImage>

class CDrawMap;
class CSurface;
class CDib;

// Draws the figures of a drawing and keeps what lives as long as the drawing:
// the cache of pictures named by figures and the work picture of bitmap figures.
// New and Open keep both, so a picture once loaded under a name stays.
class CFigureRenderer {
public:
    static constexpr int kCacheSlots = 255;

    CFigureRenderer();
    ~CFigureRenderer();
    CFigureRenderer(const CFigureRenderer&) = delete;
    CFigureRenderer& operator=(const CFigureRenderer&) = delete;

    // Every figure in list order, bottom first. Leaves pen, brush and font as found.
    void drawAll(CDrawMap& drawing, CSurface& surface);
    // The ellipse inscribed in (left, top, right, bottom), one segment per column,
    // starting with a move to (left, cy) so that it can be recorded into a path.
    static void drawEllipse(CSurface& surface, int left, int top, int right, int bottom);
    // The picture loaded from the file a figure names (GBK), or null.
    const QImage* lookupPicture(const std::string& gbkName);

    std::array<std::string, kCacheSlots> bitmapNames;  // empty = free slot
    std::array<QImage, kCacheSlots> bitmapHandles;      // null = none
    CDib& dib();

private:
    std::unique_ptr<CDib> dib_;
};
