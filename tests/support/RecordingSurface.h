#pragma once
#include <string>
#include <vector>

#include <QImage>

#include "render/Surface.h"

// A surface that also writes down what it is asked to draw, one line per call,
// so that tests can compare exact call sequences. It draws as well, into its own
// picture, so regions and pixels can be checked alongside.
struct RecordingPicture {
    QImage image;
};

class CRecordingSurface : private RecordingPicture, public CSurface {
public:
    explicit CRecordingSurface(int width = 64, int height = 64);

    std::vector<std::string> calls;
    // The calls whose text starts with prefix, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

    CPen selectPen(const CPen& pen) override;
    CBrush selectBrush(const CBrush& brush) override;
    CFont selectFont(const CFont& font) override;
    COLORREF setTextColor(COLORREF color) override;
    bool setOpaqueText(bool opaque) override;
    void moveTo(Point p) override;
    void lineTo(Point p) override;
    void polylineTo(const Point* points, std::size_t count) override;
    void rectangle(int left, int top, int right, int bottom) override;
    void ellipse(int left, int top, int right, int bottom) override;
    void fullCircle(Point centre, int radius) override;
    void fillRect(int left, int top, int right, int bottom, const CBrush& brush) override;
    void beginPath() override;
    void endPath() override;
    void widenPath() override;
    CRegion regionFromPath() override;
    void fillRegion(const CRegion& region, const CBrush& brush) override;
    void fillPathOf(CSurface& paths, const CBrush& brush) override;
    void setClipRegion(const CRegion* region) override;
    void drawTextInRect(int left, int top, int right, int bottom, const QString& text) override;
    void textOut(Point p, const QString& text) override;
    void blockCopy(int x, int y, const QImage& picture) override;
    void stretchCopy(int x, int y, int w, int h, const QImage& picture) override;

private:
    void note(std::string text);
};
