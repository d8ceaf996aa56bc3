#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "model/DrawMap.h"
#include "model/Texts.h"

namespace {

const std::string kHeader = "Vemo 1 Vemo Data\r\n";
const std::string kColumns = std::string(texts::kColumnLine) + "\r\n";
const std::string kUnnamed = texts::kUnnamed;

// Header, a drawing line and the column line, ready for figure lines.
std::string fileStart(const std::string& drawingLine = "101900 66800 1 0 0 T") {
    return kHeader + drawingLine + "\r\n" + kColumns;
}

// Every stored field of every figure, one line each, for comparisons.
std::string describe(const CDrawMap& map) {
    std::string text;
    for (const Figure* f = map.firstFigure; f; f = f->next) {
        text += std::to_string(f->type) + "|" + f->name + "|" + std::to_string(f->lineColor) + "|" +
                std::to_string(f->fillColor) + "|" + std::to_string(f->textColor) + "|" + std::to_string(f->lineWidth) +
                "|" + std::to_string(f->pointCount) + "|" + std::to_string(f->textSize) + "|" +
                std::to_string(f->selected) + ":";
        for (const FigurePoint* p = f->points; p; p = p->next)
            text += " " + std::to_string(p->x) + "," + std::to_string(p->y);
        text += "\n";
    }
    return text;
}

class MapFormat : public ::testing::Test {
protected:
    ~MapFormat() override { map.clearFigures(); }

    Figure* add(int type, const std::string& name, std::vector<Point> points, int lineColor = 0, int fillColor = 0,
                int textColor = 0, int lineWidth = 1, int textSize = 0) {
        Figure* f = map.makeFigure();
        f->type = type;
        f->name = name;
        f->lineColor = lineColor;
        f->fillColor = fillColor;
        f->textColor = textColor;
        f->lineWidth = lineWidth;
        f->textSize = textSize;
        for (Point p : points) map.appendPoint(f, map.makePoint(p.x, p.y));
        map.appendFigure(f);
        return f;
    }

    std::string saved() {
        EXPECT_TRUE(map.saveToFile(folder.file("out.map")));
        return TempFolder::read(folder.file("out.map"));
    }

    // Loads bytes into `map`; true unless the first line was refused.
    bool load(const std::string& bytes) {
        TempFolder::write(folder.file("in.map"), bytes);
        try {
            EXPECT_TRUE(map.loadFromFile(folder.file("in.map")));
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.cause(), CArchiveException::badFormat);
            return false;
        }
        EXPECT_EQ(map.checkInvariants(), "");
        return true;
    }

    std::vector<Point> vertices(int figure) const {
        const Figure* f = map.firstFigure;
        for (int i = 0; f && i < figure; ++i) f = f->next;
        std::vector<Point> points;
        for (const FigurePoint* p = f ? f->points : nullptr; p; p = p->next) points.push_back({p->x, p->y});
        return points;
    }

    TempFolder folder;
    ViewTransform view;
    CDrawMap map{view};
};

TEST_F(MapFormat, WorkedExampleIsWrittenByteForByte) {
    add(Line, kUnnamed, {{1000, 2000}, {6000, 2000}}, 0, 16777215, 0, 1, 0);
    add(Triangle, "A1", {{5000, 0}, {0, 5000}, {10000, 5000}}, 255, -1, 0, 2, 15);
    const std::string expected = kHeader + "101900 66800 1 0 0 " + texts::kDefaultTitle + "\r\n" + kColumns + "2 " +
                                 kUnnamed + " 0 16777215 0 1 2 0\r\n" +
                                 "1000 2000 6000 2000 \r\n"
                                 "3 A1 255 -1 0 2 3 15\r\n"
                                 "5000 0 0 5000 10000 5000 \r\n"
                                 "\r\n";
    EXPECT_EQ(saved(), expected);
    EXPECT_EQ(map.title, texts::kDefaultTitle);  // an empty title takes the default
}

TEST_F(MapFormat, NumbersAreWrittenAsPrintfWritesThem) {
    const std::vector<int> numbers = {0,       7,        9,         10,         99,         100,     101,
                                      -1,      -9,       -10,       -100,       4096,       65535,   999999,
                                      1000000, -1234567, 123456789, 1000000000, 2000000009, INT_MAX, INT_MIN};
    std::vector<Point> points;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) points.push_back({numbers[i], numbers[i + 1]});
    add(Polyline, "n", points, INT_MIN, INT_MAX, -7, 0, numbers.back());
    map.canvasWidth = -42;
    std::string expected = "1 n " + std::to_string(INT_MIN) + " " + std::to_string(INT_MAX) + " -7 0 " +
                           std::to_string(points.size()) + " " + std::to_string(numbers.back()) + "\r\n";
    char text[16];
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        std::snprintf(text, sizeof text, "%d ", numbers[i]);
        expected += text;
    }
    expected += "\r\n";
    const std::string file = saved();
    EXPECT_EQ(file.substr(kHeader.size(), 4), "-42 ");
    EXPECT_NE(file.find(kColumns + expected + "\r\n"), std::string::npos) << file;
}

// A drawing large enough to be written in stretches on several threads is
// written as one figure after another would be, and reads back the same.
TEST_F(MapFormat, ALargeDrawingIsWrittenInOrderByteForByte) {
    std::mt19937 random(3);
    auto any = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string expected = kHeader + "101900 66800 1 0 0 T\r\n" + kColumns;
    map.title = "T";
    for (int i = 0; i < 70000; ++i) {
        std::vector<Point> points(std::size_t(any(0, 9)));
        for (Point& p : points) p = {any(INT_MIN, INT_MAX), any(-99, 99999)};
        const std::string name = i % 3 == 0 ? kUnnamed : "F" + std::to_string(i);
        const int colors[] = {any(0, 0xFFFFFF), any(-1, 0xFFFFFF), any(0, 0xFFFFFF)};
        const int type = any(1, 9), width = any(0, 9), textSize = any(-5, 40);
        add(type, name, points, colors[0], colors[1], colors[2], width, textSize);
        expected += std::to_string(type) + " " + name;
        for (int v : {colors[0], colors[1], colors[2], width, int(points.size()), textSize})
            expected += " " + std::to_string(v);
        expected += "\r\n";
        for (Point p : points) expected += std::to_string(p.x) + " " + std::to_string(p.y) + " ";
        expected += "\r\n";
    }
    expected += "\r\n";
    // Compared whole, the two texts of megabytes would be told apart at length.
    auto firstDifference = [](const std::string& a, const std::string& b) {
        return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    };
    const std::string file = saved();
    ASSERT_TRUE(file == expected) << "the file differs from byte " << firstDifference(file, expected);
    const std::string before = describe(map);
    ASSERT_TRUE(load(expected));
    const std::string after = describe(map);
    EXPECT_TRUE(after == before) << "the figures differ from byte " << firstDifference(after, before);
}

TEST_F(MapFormat, EverythingTheWriterProducesReadsBack) {
    const std::string longName(5000, 'n');
    add(Polyline, "\xce\xde\xc3\xfb\xb1\xea", {{-5, -6}, {INT_MAX, INT_MIN}, {0, 0}}, 1, 2, 3, 4, 5);
    add(Line, kUnnamed, {{1, 2}, {3, 4}}, 0, -1, 0, 1, 12);
    add(Quadrilateral, "pic.bmp", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 16777215, 8421504, 255, 3, 20);
    add(Circle, longName, {{0, 0}, {9, 0}, {9, 9}, {0, 9}});
    add(PointFigure, "P", {{100, 200}, {12, 0}});
    add(Bitmap, texts::kDemoPictureName, {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {1, 1}, {2, 2}, {3, 1}});
    add(9, "future", {{7, 8}, {9, 10}, {11, 12}});  // a kind from a newer program
    add(Polyline, "empty", {});
    map.canvasWidth = 12345;
    map.canvasHeight = -6789;
    map.title = "\xb5\xd8\xcd\xbc";
    map.setDataSetName("Data");
    view.zoomPercent = 37;
    view.worldOrigin = {-500, 1200};
    map.firstFigure->selected = 1;

    const std::string first = saved();
    std::string expected = describe(map);
    expected.replace(expected.find("|1:"), 3, "|0:");  // selection is not stored

    ViewTransform otherView;
    CDrawMap other(otherView);
    ASSERT_TRUE(other.loadFromFile(folder.file("out.map")));
    EXPECT_EQ(describe(other), expected);
    EXPECT_EQ(other.canvasWidth, 12345);
    EXPECT_EQ(other.canvasHeight, -6789);
    EXPECT_EQ(other.title, "\xb5\xd8\xcd\xbc");
    EXPECT_EQ(other.getDataSetName(), "Data");
    EXPECT_EQ(otherView.zoomPercent, 37);
    EXPECT_EQ(otherView.worldOrigin, (Point{-500, 1200}));
    EXPECT_EQ(other.checkInvariants(), "");

    ASSERT_TRUE(other.saveToFile(folder.file("again.map")));
    EXPECT_EQ(TempFolder::read(folder.file("again.map")), first);
    other.clearFigures();
}

TEST_F(MapFormat, EmptyDrawingReadsBackEmpty) {
    map.canvasWidth = 500;
    map.canvasHeight = 400;
    map.title = "T";
    view.zoomPercent = 3;
    view.worldOrigin = {1, 2};
    const std::string bytes = saved();
    EXPECT_EQ(bytes, fileStart("500 400 3 1 2 T") + "\r\n");
    add(Line, "old", {{1, 1}, {2, 2}});
    view = ViewTransform{};
    ASSERT_TRUE(load(bytes));
    EXPECT_TRUE(map.isEmpty());
    EXPECT_TRUE(map.lastLoadReport().clearedFigures);
    EXPECT_FALSE(map.lastLoadReport().illegalData);
    EXPECT_EQ(map.canvasWidth, 500);
    EXPECT_EQ(map.canvasHeight, 400);
    EXPECT_EQ(view.zoomPercent, 3);
    EXPECT_EQ(view.worldOrigin, (Point{1, 2}));
    EXPECT_EQ(map.title, "T");
}

TEST_F(MapFormat, TitleWithABlankIsWrittenWholeAndReadAsItsFirstWord) {
    map.title = "two words";
    const std::string bytes = saved();
    EXPECT_NE(bytes.find(" two words\r\n"), std::string::npos);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(map.title, "two");
}

TEST_F(MapFormat, TolerantVertexForms) {
    struct Case {
        const char* vertexText;
        std::vector<Point> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"10,20,30,40\r\n", {{10, 20}, {30, 40}}},
        {"10.9 -10.9 0 0 \r\n", {{10, -10}, {0, 0}}},
        {"10 20\r\n30 40 \r\n", {{10, 20}, {30, 40}}},
        {"10\t20 ,30,  40\n", {{10, 20}, {30, 40}}},
        {"1e2 abc .5 -0.9\r\n", {{100, 0}, {0, 0}}},
        {"+7 99999999999 -1e300 12x\r\n", {{7, INT_MAX}, {INT_MIN, 12}}},
        {"123456789 -123456789 1234567890 +-5\r\n", {{123456789, -123456789}, {1234567890, 0}}},
        {"\r\n\r\n5 6 7 8 \r\n", {{5, 6}, {7, 8}}},  // line ends are separators too
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertexText);
        // A figure after the one under test shows that reading stayed in step.
        ASSERT_TRUE(load(fileStart() + "2 L 0 0 0 1 2 0\r\n" + c.vertexText + "3 after 1 2 3 4 3 5\r\n" +
                         "1 1 2 2 3 3 \r\n\r\n"));
        ASSERT_EQ(map.figureCount(), 2);
        EXPECT_EQ(vertices(0), c.expected);
        EXPECT_EQ(map.lastFigure->name, "after");
        EXPECT_EQ(vertices(1), (std::vector<Point>{{1, 1}, {2, 2}, {3, 3}}));
    }
}

// Numbers of ten digits and more saturate wherever they stand: in a vertex (both
// where plain integers are read quickly and where they are not), in a figure's
// line and in the drawing's line.
TEST_F(MapFormat, NumbersBeyond32BitsSaturate) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"2147483647", INT_MAX},  {"2147483648", INT_MAX},  {"4294967296", INT_MAX},  {"9999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"-4294967297", INT_MIN}, {"-9999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string n = c.text;
        ASSERT_TRUE(load(fileStart(n + " 66800 1 " + n + " 0 T") + "2 L " + n + " 0 0 1 2 0\r\n" + n + " 5 6 " + n +
                         ".0 \r\n\r\n"));
        EXPECT_EQ(map.canvasWidth, c.expected);
        EXPECT_EQ(view.worldOrigin.x, c.expected);
        ASSERT_EQ(map.figureCount(), 1);
        EXPECT_EQ(map.firstFigure->lineColor, c.expected);
        EXPECT_EQ(vertices(0), (std::vector<Point>{{c.expected, 5}, {6, c.expected}}));
    }
}

TEST_F(MapFormat, FileEndingEarlyGivesZeroVertices) {
    ASSERT_TRUE(load(fileStart() + "2 L 0 0 0 1 2 0\r\n"));
    EXPECT_EQ(vertices(0), (std::vector<Point>{{0, 0}, {0, 0}}));
    ASSERT_TRUE(load(fileStart() + "3 L 0 0 0 1 3 0\r\n4 5 6"));
    EXPECT_EQ(vertices(0), (std::vector<Point>{{4, 5}, {6, 0}, {0, 0}}));
}

TEST_F(MapFormat, LinesThatAreNoFigureLinesAreSkipped) {
    ASSERT_TRUE(load(fileStart() + "hello\r\n2 short 0 0\r\n\r\n2 ok 0 0 0 1 2 0\r\n1 2 3 4 \r\n# 9 9\r\n"));
    ASSERT_EQ(map.figureCount(), 1);
    EXPECT_EQ(map.firstFigure->name, "ok");
    // Without the column line the first figure line stands in for it and is lost.
    ASSERT_TRUE(load(kHeader + "1 1 1 0 0 T\r\n2 lost 0 0 0 1 2 0\r\n1 2 3 4 \r\n"));
    EXPECT_TRUE(map.isEmpty());
}

TEST_F(MapFormat, FiguresKeepTheirFieldsAndOrder) {
    ASSERT_TRUE(load(fileStart() + "5 bottom -1 -1 -1 0 4 -7\r\n0 0 1 0 1 1 0 1 \r\n" +
                     "6 mid 16777215 255 65280 2 2 99\r\n50 60 8 0 \r\n" +
                     "3 top 0 0 0 1 1 0\r\n5 5 \r\n\r\n"));  // fewer vertices than a triangle needs
    EXPECT_EQ(describe(map),
              "5|bottom|-1|-1|-1|0|4|-7|0: 0,0 1,0 1,1 0,1\n"
              "6|mid|16777215|255|65280|2|2|99|0: 50,60 8,0\n"
              "3|top|0|0|0|1|1|0|0: 5,5\n");
    EXPECT_EQ(map.firstFigure->points->owner, map.firstFigure);
}

TEST_F(MapFormat, IllegalDrawingLineKeepsFiguresAndTitle) {
    struct Case {
        std::string drawingLine;
        int width, height, zoom;
    };
    const Case cases[] = {
        {"100 200", 100, 200, 7},
        {"1 2 3 4 5", 1, 2, 3},  // no title
        {"", 11, 22, 7},
        {"x 5 5 5 5 T", 11, 22, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawingLine);
        map.clearFigures();
        add(Line, "kept", {{1, 2}, {3, 4}});
        map.title = "old";
        map.canvasWidth = 11;
        map.canvasHeight = 22;
        view.zoomPercent = 7;
        ASSERT_TRUE(load(kHeader + c.drawingLine + "\r\n" + kColumns + "2 new 0 0 0 1 2 0\r\n1 2 3 4 \r\n"));
        EXPECT_TRUE(map.lastLoadReport().illegalData);
        EXPECT_FALSE(map.lastLoadReport().clearedFigures);
        ASSERT_EQ(map.figureCount(), 1);
        EXPECT_EQ(map.firstFigure->name, "kept");
        EXPECT_EQ(map.title, "old");
        EXPECT_EQ(map.canvasWidth, c.width);
        EXPECT_EQ(map.canvasHeight, c.height);
        EXPECT_EQ(view.zoomPercent, c.zoom);
    }
    // A file of nothing but the header line is illegal data too.
    ASSERT_TRUE(load(kHeader));
    EXPECT_TRUE(map.lastLoadReport().illegalData);
}

TEST_F(MapFormat, BadFirstLineIsAFormatErrorAndChangesNothing) {
    add(Line, "kept", {{1, 2}, {3, 4}});
    map.title = "old";
    view.zoomPercent = 5;
    EXPECT_FALSE(load("Vemo 2 Vemo\r\n1 1 9 9 9 new\r\n" + kColumns + "\r\n"));
    EXPECT_FALSE(load("Vemox 1 Vemo\r\n1 1 9 9 9 new\r\n"));
    EXPECT_FALSE(load(""));
    EXPECT_EQ(map.figureCount(), 1);
    EXPECT_EQ(map.title, "old");
    EXPECT_EQ(view.zoomPercent, 5);
    EXPECT_EQ(map.getDataSetName(), "Vemo Data");
}

TEST_F(MapFormat, ZoomIsBroughtIntoRange) {
    struct Case {
        const char* zoom;
        int expected;
    };
    for (Case c :
         {Case{"0", 1}, Case{"-40", 1}, Case{"99999999999", ViewTransform::kMaxZoomPercent}, Case{"250", 250}}) {
        ASSERT_TRUE(load(fileStart(std::string("10 10 ") + c.zoom + " 0 0 T") + "\r\n"));
        EXPECT_EQ(view.zoomPercent, c.expected) << c.zoom;
    }
}

TEST_F(MapFormat, PointCountsAreBounded) {
    // Negative: no vertices, and the next line is read as a line again.
    ASSERT_TRUE(load(fileStart() + "1 neg 0 0 0 1 -3 0\r\n\r\n2 next 0 0 0 1 2 0\r\n1 2 3 4 \r\n"));
    ASSERT_EQ(map.figureCount(), 2);
    EXPECT_EQ(map.firstFigure->pointCount, 0);
    EXPECT_EQ(map.firstFigure->points, nullptr);

    // A count far beyond the file: what is there, plus a bounded number made up.
    ASSERT_TRUE(load(fileStart() + "1 huge 0 0 0 1 2000000000 0\r\n1 2 3 4 \r\n"));
    ASSERT_EQ(map.figureCount(), 1);
    EXPECT_EQ(map.firstFigure->pointCount, 2 + CDrawMap::kMaxMadeUpPoints);
    EXPECT_EQ(vertices(0)[1], (Point{3, 4}));
    EXPECT_EQ(vertices(0).back(), (Point{0, 0}));
}

TEST_F(MapFormat, UnknownKindsKeepTheirVerticesAndAreWrittenBack) {
    // The one-word data-set name is the form a loaded file is written back with.
    const std::string bytes = "Vemo 1 Vemo\r\n101900 66800 1 0 0 T\r\n" + kColumns +
                              "9 new 1 2 3 4 3 5\r\n10 20 30 40 50 60 \r\n" + "0 zero 0 0 0 1 1 0\r\n7 8 \r\n" +
                              "2 L 0 0 0 1 2 0\r\n1 2 3 4 \r\n\r\n";
    ASSERT_TRUE(load(bytes));
    ASSERT_EQ(map.figureCount(), 3);
    EXPECT_EQ(vertices(0), (std::vector<Point>{{10, 20}, {30, 40}, {50, 60}}));
    EXPECT_EQ(vertices(1), (std::vector<Point>{{7, 8}}));
    EXPECT_EQ(saved(), bytes);
}

TEST_F(MapFormat, TokensOfAnyLength) {
    const std::string title(70000, 't');
    const std::string name(300000, 'n');
    ASSERT_TRUE(load(fileStart("1 1 1 0 0 " + title) + "2 " + name + " 0 0 0 1 2 0\r\n1 2 3 4 \r\n"));
    EXPECT_EQ(map.title, title);
    ASSERT_EQ(map.figureCount(), 1);
    EXPECT_EQ(map.firstFigure->name, name);
}

TEST_F(MapFormat, WriterKeepsEveryFigureLineReadable) {
    add(Line, "", {{1, 2}, {3, 4}});
    add(Line, "a b\tc", {{5, 6}, {7, 8}});
    Figure* broken = add(Line, "short", {{9, 9}});
    broken->pointCount = 5;  // a chain that lost count of itself: only what exists is written
    map.title = "line\rbreak\nend";
    const std::string bytes = saved();
    const std::size_t drawingLine = bytes.find("\r\n") + 2;
    EXPECT_EQ(bytes.substr(drawingLine, bytes.find("\r\n", drawingLine) - drawingLine),
              "101900 66800 1 0 0 line break end");
    map.clearFigures();
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(map.title, "line");
    EXPECT_EQ(describe(map), "2|" + kUnnamed + "|0|0|0|1|2|0|0: 1,2 3,4\n" + "2|a_b_c|0|0|0|1|2|0|0: 5,6 7,8\n" +
                                 "2|short|0|0|0|1|1|0|0: 9,9\n");
}

// Random drawings: every name and title in GBK or ASCII, every number from
// the whole range. What is saved reads back to the same drawing, and so does
// the file with its blanks and line ends changed to any the reader accepts (runs
// of white space, commas between vertices, vertices over several lines, bare
// line feeds); each saves again to the same bytes.
TEST_F(MapFormat, RandomDrawingsReadBackWhateverTheirWhiteSpace) {
    std::mt19937 random(20261231);
    auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
    auto anyInt = [&] {
        switch (below(4)) {
        case 0: return below(2) ? INT_MAX : INT_MIN;
        case 1: return below(201) - 100;
        default: return static_cast<int>(random());
        }
    };
    auto word = [&] {
        std::string w;
        for (int n = 1 + below(6); n > 0; --n) {
            if (below(2)) {
                w += static_cast<char>(0x81 + below(0x7E));  // a GBK character: lead and trail byte
                const int trail = 0x40 + below(0xBE);
                w += static_cast<char>(trail == 0x7F ? 0x80 : trail);
            } else {
                w += "aZ9_.,-"[below(7)];
            }
        }
        return w;
    };
    // The saved text with its separators chosen anew: line by line, figure
    // lines taking runs of white space, vertex lines also commas and breaks.
    auto respace = [&](const std::string& text) {
        std::string out;
        std::size_t lineStart = 0;
        for (int line = 0; lineStart < text.size(); ++line) {
            const std::size_t end = text.find("\r\n", lineStart);
            const std::string_view content(text.data() + lineStart, end - lineStart);
            // The header and the column line stay; figure lines take turns with vertex lines.
            const bool fixed = line == 0 || line == 2;
            const bool vertexLine = line > 2 && line % 2 == 0;
            if (!fixed && below(2)) out += (vertexLine ? " \t,," : " \t\v\f")[below(4)];
            for (char c : content) {
                if (fixed || c != ' ') {
                    out += c;
                    continue;
                }
                const char* const blanks = vertexLine ? " \t,\n," : " \t\v\f\r";
                for (int n = 1 + below(3); n > 0; --n) out += blanks[below(5)];
            }
            out += below(3) == 0 ? "\n" : "\r\n";
            lineStart = end + 2;
        }
        return out;
    };

    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        map.clearFigures();
        for (int n = below(12); n > 0; --n) {
            std::vector<Point> points;
            for (int k = below(9); k > 0; --k) points.push_back({anyInt(), anyInt()});
            const int type = below(8) == 0 ? anyInt() : 1 + below(7);
            add(type, below(3) == 0 ? kUnnamed : word(), points, anyInt(), anyInt(), anyInt(), anyInt(), anyInt());
        }
        map.canvasWidth = anyInt();
        map.canvasHeight = anyInt();
        map.title = word();
        map.setDataSetName(word());
        view.zoomPercent = 1 + below(ViewTransform::kMaxZoomPercent);
        view.worldOrigin = {anyInt(), anyInt()};

        const std::string first = saved();
        const std::string expected = describe(map);
        const int width = map.canvasWidth, height = map.canvasHeight, zoom = view.zoomPercent;
        const std::string title = map.title;
        for (const std::string& bytes : {first, respace(first), respace(first)}) {
            ASSERT_TRUE(load(bytes));
            EXPECT_FALSE(map.lastLoadReport().illegalData);
            EXPECT_EQ(describe(map), expected) << bytes;
            EXPECT_EQ(map.canvasWidth, width);
            EXPECT_EQ(map.canvasHeight, height);
            EXPECT_EQ(view.zoomPercent, zoom);
            EXPECT_EQ(map.title, title);
            EXPECT_EQ(saved(), first);
        }
    }
}

// Files cut, spliced and sprinkled with noise: the reader must neither crash nor
// leave a list that breaks its invariants, and what it read must save and read
// back to the same list.
TEST_F(MapFormat, MalformedFilesNeverBreakTheList) {
    std::mt19937 random(20261230);
    const std::vector<std::string> pieces = {
        "2 n 0 0 0 1 2 0\r\n",
        "7 b 1 1 1 1 2147483647 1\r\n",
        "1 p 0 0 0 1 -9 0\r\n",
        "12 34 ",
        ",",
        "\r\n",
        "\n",
        "\r",
        "\t",
        " ",
        "-",
        "1.5e",
        "e9",
        "\xce\xde",
        "\xff",
        std::string(1, '\0'),
        "9999999999999",
        "Vemo 1 x\r\n",
        "3 t 0 0 0 1 3 0\r\n1 2 3 4 5 6 \r\n",
    };
    for (int round = 0; round < 400; ++round) {
        std::string body;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            if (random() % 5 == 0) body.push_back(static_cast<char>(random() % 256));
            else body += pieces[random() % pieces.size()];
        }
        const std::string drawingLine =
            round % 7 == 0 ? "1 2 3" : "10 20 " + std::to_string(int(random() % 5) - 2) + " 0 0 T";
        std::string bytes = fileStart(drawingLine) + body;
        if (round % 3 == 0) bytes.resize(random() % (bytes.size() + 1));  // cut anywhere, the header too
        SCOPED_TRACE(round);
        load(bytes);
        ASSERT_EQ(map.checkInvariants(), "");
        ASSERT_GE(view.zoomPercent, 1);

        const std::string list = describe(map);
        const std::string again = saved();
        load(again);
        EXPECT_EQ(describe(map), list);
    }
}

// A file read whole is read in parts side by side; it must read exactly as
// when it is read as it streams in, at every size and number of parts: files
// as written, with vertices across lines, counts that run over the following
// figures, cut anywhere, with noise and lines that only look like figures.
TEST_F(MapFormat, AFileReadInPartsReadsAsOneReadStraightThrough) {
    std::mt19937 random(20261229);
    auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
    const std::vector<std::string> pieces = {
        "4 room 1 2 3 1 4 15\r\n10 20 30 40 50 60 70 80 \r\n",
        "2 n 0 0 0 1 2 0\r\n1 2\r\n3 4 \r\n",
        "1 p 0 0 0 1 6 0\r\n1 2 3 4 \r\n5 6 7 8 9 10 11 12 \r\n",
        "7 b 1 1 1 1 2147483647 1\r\n",
        "6 q 0 0 0 1 -3 0\r\n \r\n",
        "3 t 0 0 0 1 3 0\r\n1,2,3\n4\t5 6 \r\n",
        "1 2 3 4 5 6 7 8 \r\n",
        "12 34 ",
        "\r\n",
        "\n",
        " \n",
        "1.5e3 ",
        "\xce\xde",
        std::string(1, '\0'),
    };
    ReadProgress watched;
    map.readFilesWhole(true);
    const CDrawMap::ReadSplit before = CDrawMap::splitReading({});
    for (int round = 0; round < 300; ++round) {
        std::string bytes = fileStart();
        for (int n = below(80); n > 0; --n) {
            if (below(8) == 0) bytes.push_back(static_cast<char>(random() % 256));
            else bytes += pieces[below(pieces.size())];
        }
        if (round % 4 == 0) bytes.resize(fileStart().size() + random() % (bytes.size() - fileStart().size() + 1));
        SCOPED_TRACE(round);
        map.reportReadingTo(&watched);
        ASSERT_TRUE(load(bytes));
        map.reportReadingTo(nullptr);
        const std::string streamed = describe(map);
        for (const CDrawMap::ReadSplit split :
             {CDrawMap::ReadSplit{1, 8}, CDrawMap::ReadSplit{7, 3},
              CDrawMap::ReadSplit{std::size_t(1 + below(64)), std::size_t(2 + below(7))}}) {
            CDrawMap::splitReading(split);
            ASSERT_TRUE(load(bytes));
            EXPECT_EQ(describe(map), streamed) << split.bytesPerPart << " bytes, " << split.mostParts << " parts";
            ASSERT_TRUE(map.readMapText(bytes));
            EXPECT_EQ(describe(map), streamed) << split.bytesPerPart << " bytes, " << split.mostParts << " parts";
        }
        CDrawMap::splitReading({});
        // The figures taken over from the parts live in this drawing's store
        // now: they can be removed and more made.
        while (Figure* f = map.firstFigure) {
            map.unlinkFigure(f);
            map.freeFigure(f);
            if (below(3) == 0) add(Line, "x", {{1, 2}, {3, 4}});
            if (below(2) == 0) break;
        }
        EXPECT_EQ(map.checkInvariants(), "");
    }
    // Vertices one to a line that run on for thousands of lines into the
    // next part, which reads them as lines that are no figure lines.
    std::string longRun = fileStart() + "1 long 0 0 0 1 9000 0\r\n";
    for (int i = 0; i < 18000; ++i) longRun += std::to_string(i % 10) + "\n";
    longRun += "2 n 0 0 0 1 2 0\r\n1 2 \r\n";
    map.reportReadingTo(&watched);
    ASSERT_TRUE(load(longRun));
    map.reportReadingTo(nullptr);
    const std::string streamed = describe(map);
    ASSERT_EQ(map.figureCount(), 2);
    for (const std::size_t parts : {2, 3, 8}) {
        CDrawMap::splitReading({1, parts});
        ASSERT_TRUE(load(longRun));
        EXPECT_EQ(describe(map), streamed) << parts << " parts";
    }
    CDrawMap::splitReading(before);
}

}  // namespace
