// Arbitrary bytes as a drawing file: reading never crashes, reads the same in
// parts side by side as straight through, and whatever was read saves and
// reads back as the same drawing.
#include <cstdint>

#include "FuzzSupport.h"
#include "model/DrawMap.h"

namespace {

struct Drawing {
    ViewTransform view;
    CDrawMap map{view};
    ~Drawing() { map.clearFigures(); }
};

bool sameFigure(const Figure& a, const Figure& b) {
    if (a.type != b.type || a.name != b.name || a.lineColor != b.lineColor || a.fillColor != b.fillColor ||
        a.textColor != b.textColor || a.lineWidth != b.lineWidth || a.textSize != b.textSize ||
        a.pointCount != b.pointCount)
        return false;
    for (const FigurePoint *p = a.points, *q = b.points; p || q; p = p->next, q = q->next)
        if (!p || !q || p->x != q->x || p->y != q->y) return false;
    return true;
}

void requireSameDrawing(const CDrawMap& a, const CDrawMap& b) {
    require(a.canvasWidth == b.canvasWidth && a.canvasHeight == b.canvasHeight, "sheet size changed");
    require(a.title == b.title, "title changed");
    require(a.view().zoomPercent == b.view().zoomPercent, "zoom changed");
    require(a.view().worldOrigin == b.view().worldOrigin, "origin changed");
    const Figure *f = a.firstFigure, *g = b.firstFigure;
    for (; f && g; f = f->next, g = g->next) require(sameFigure(*f, *g), "figure changed");
    require(!f && !g, "figure count changed");
}

// Every token of the input, to the end: no token is lost or cut.
void readAllTokens(const FuzzFile& file, std::size_t size) {
    std::FILE* f = std::fopen(file.path().c_str(), "rb");
    require(f != nullptr, "cannot reopen input");
    CTextArchive archive(f, CTextArchive::Mode::load);
    CTextData data;
    std::size_t consumed = 0;
    for (std::string token; !(token = data.readToken(archive)).empty();) {
        consumed += token.size();
        require(consumed <= size, "tokens longer than the input");
    }
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzFile input("vemo-fuzz-map");
    static FuzzFile saved("vemo-fuzz-map-saved");
    input.write(data, size);
    readAllTokens(input, size);

    Drawing first;
    try {
        if (!first.map.loadFromFile(input.path())) return 0;
    } catch (const CArchiveException&) {
        return 0;  // a bad first line: the distinct format error
    }
    require(first.map.checkInvariants().empty(), "list invariants broken after load");

    // Read in small parts side by side, and read as it streams in, it is the same drawing.
    Drawing inParts, streamed;
    ReadProgress watched;
    streamed.map.reportReadingTo(&watched);
    require(streamed.map.loadFromFile(input.path()), "reading as it streams in failed");
    inParts.map.readFilesWhole(true);
    const CDrawMap::ReadSplit before = CDrawMap::splitReading({1 + size % 61, 2 + size % 7});
    const bool readInParts = inParts.map.loadFromFile(input.path());
    CDrawMap::splitReading(before);
    require(readInParts, "reading in parts failed");
    requireSameDrawing(first.map, streamed.map);
    requireSameDrawing(first.map, inParts.map);
    require(inParts.map.checkInvariants().empty(), "list invariants broken after a load in parts");

    require(first.map.saveToFile(saved.path()), "saving what was read failed");
    Drawing second;
    require(second.map.loadFromFile(saved.path()), "reading back the save failed");
    require(!second.map.lastLoadReport().illegalData, "the save does not read back cleanly");
    requireSameDrawing(first.map, second.map);
    return 0;
}
