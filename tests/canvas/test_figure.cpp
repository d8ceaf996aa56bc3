// The right button, the quick menu, the properties dialog and the colours.
#include <climits>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "model/Texts.h"

namespace {

class FigureTest : public EditFixture {};

TEST_F(FigureTest, RightButtonWithDrawingOffOnlyChoosesSelect) {
    canvas.setTool(ToolKind::zoomIn);
    canvas.onRightButtonDown({5, 5});
    EXPECT_EQ(canvas.tool(), ToolKind::select);
    EXPECT_EQ(host.repaints, 0);
}

TEST_F(FigureTest, RightButtonBeforeAnyPolylineClickMakesNoFigure) {
    CCanvasBuilder(canvas).drawingEnabled() = 1;
    canvas.setTool(ToolKind::polyline);
    // A single entry counts as no click yet. In these tests the first entry stands where the
    // button is pressed, and the clicked vertices follow it.
    CCanvasBuilder(canvas).polylinePoints() = {{40, 40}};
    canvas.onRightButtonDown({40, 40});
    EXPECT_TRUE(canvas.document().drawing().isEmpty());
    EXPECT_EQ(canvas.tool(), ToolKind::select);
}

TEST_F(FigureTest, RightButtonFinishesThePolylineInProgress) {
    CCanvasBuilder(canvas).drawingEnabled() = 1;
    canvas.setTool(ToolKind::polyline);
    // The first entry is the pointer's place and the other three are clicked vertices, enough to
    // make a figure.
    CCanvasBuilder(canvas).polylinePoints() = {{90, 90}, {10, 10}, {50, 10}, {50, 60}};
    canvas.onRightButtonDown({90, 90});
    ASSERT_EQ(canvas.document().drawing().figureCount(), 1);
    EXPECT_EQ(canvas.document().drawing().firstFigure->type, Polyline);
    EXPECT_EQ(canvas.tool(), ToolKind::select);
}

// The release after the press that finished the polyline opens no menu over
// it; the next right click does.
TEST_F(FigureTest, RightClickThatFinishesAPolylineOpensNoMenu) {
    CCanvasBuilder(canvas).drawingEnabled() = 1;
    canvas.setTool(ToolKind::polyline);
    CCanvasBuilder(canvas).polylinePoints() = {{90, 90}, {10, 10}, {50, 10}};
    canvas.onRightButtonDown({90, 90});
    // The finished polyline is already current, so the missing menu below can't be explained by
    // there being no figure to open it for.
    ASSERT_NE(canvas.currentFigure(), nullptr);
    canvas.onContextMenu({300, 400});
    EXPECT_TRUE(host.contextMenus.empty());
    canvas.onRightButtonDown({90, 90});
    canvas.onContextMenu({310, 410});
    EXPECT_EQ(host.contextMenus, (std::vector<Point>{Point{310, 410}}));
}

TEST_F(FigureTest, ContextMenuOpensOnlyForACurrentFigure) {
    Figure* f = addFigure(Line, {{0, 0}, {10, 0}});
    canvas.onContextMenu({300, 400});
    EXPECT_TRUE(host.contextMenus.empty());
    // The figure existed before as well, so it is being current that opens the menu, not merely
    // being in the drawing.
    CCanvasBuilder(canvas).currentFigure() = f;
    canvas.onContextMenu({300, 400});
    EXPECT_EQ(host.contextMenus, (std::vector<Point>{Point{300, 400}}));
}

// Member pointers let one test body serve the line, fill and text colours: pick runs the command,
// current reads the canvas's colour, and field is the matching member of a figure.
struct ColorCase {
    const char* name;
    void (CChildView::*pick)();
    int (CChildView::*current)() const;
    int Figure::*field;
};

// GoogleTest finds this overload by argument lookup. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class ColorTest : public EditFixture, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorTest, ChosenColourGoesToNewFiguresAndTheWholeSelection) {
    const ColorCase& c = GetParam();
    Figure* a = addFigure(Triangle, {{0, 0}, {9, 0}, {5, 5}}, 1);
    Figure* b = addFigure(Triangle, {{0, 0}, {9, 0}, {5, 5}}, 1);
    Figure* unselected = addFigure(Triangle, {{0, 0}, {9, 0}, {5, 5}}, 0);
    // A value unlike the chosen 0x00FF00, so that a colour wrongly given to the unselected figure
    // would show.
    unselected->*c.field = 0x010101;
    CCanvasBuilder(canvas).currentFigure() = a;
    CCanvasBuilder(canvas).drawingEnabled() = 0;  // the switch does not matter

    host.colorAnswers = {0x00FF00};
    (canvas.*c.pick)();
    EXPECT_EQ((canvas.*c.current)(), 0x00FF00);
    EXPECT_EQ(a->*c.field, 0x00FF00);
    EXPECT_EQ(b->*c.field, 0x00FF00);
    EXPECT_EQ(unselected->*c.field, 0x010101);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(canvas.document().modified(), 1);

    // Clears the modified mark left by the first pick. Otherwise the check after the cancelled one
    // would find 1 whatever that pick did.
    CCanvasBuilder(canvas).saved();
    // An empty answer stands for a cancelled colour dialog. The repaint count isn't reset, so it
    // must stay at the 1 from the first pick.
    host.colorAnswers = {std::nullopt};
    (canvas.*c.pick)();
    EXPECT_EQ((canvas.*c.current)(), 0x00FF00);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(canvas.document().modified(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Colours, ColorTest,
    ::testing::Values(
        ColorCase{"Line", &CChildView::pickLineColor, &CChildView::currentLineColor, &Figure::lineColor},
        ColorCase{"Fill", &CChildView::pickFillColor, &CChildView::currentFillColor, &Figure::fillColor},
        ColorCase{"Text", &CChildView::pickTextColor, &CChildView::currentTextColor, &Figure::textColor}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(FigureTest, RemoveFillClearsOnlyTheCurrentFigure) {
    Figure* a = addFigure(Circle, {{0, 0}, {9, 9}}, 1);
    Figure* b = addFigure(Circle, {{0, 0}, {9, 9}}, 1);
    CCanvasBuilder(canvas).currentFigure() = b;
    host.colorAnswers = {0x0000FF};
    // Both figures are selected, so both get the fill. Only b is current, and removeFill then
    // takes it from b alone, setting -1 for no fill. The pick and the removal each repaint once,
    // which makes 2.
    canvas.pickFillColor();
    canvas.removeFill();
    EXPECT_EQ(a->fillColor, 0x0000FF);
    EXPECT_EQ(b->fillColor, -1);
    EXPECT_EQ(canvas.currentFillColor(), -1);
    EXPECT_EQ(host.repaints, 2);

    CCanvasBuilder(canvas).currentFigure() = nullptr;
    // The canvas's fill is already -1 from the first removal, so it is set to something else to
    // make the next change visible. With no current figure the canvas's colour is still cleared,
    // but nothing is repainted.
    CCanvasBuilder(canvas).currentFillColor() = 0xFFFFFF;
    canvas.removeFill();
    EXPECT_EQ(canvas.currentFillColor(), -1);
    EXPECT_EQ(host.repaints, 2);
}

// Takes a string rather than a char because a Chinese character is several bytes in UTF-8.
std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

struct NameCase {
    const char* name;
    std::string typed;  // UTF-8
    bool refused;
    std::string stored;  // GBK, when accepted
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// The length limit counts GBK bytes, not characters. A Chinese character takes two, so 127 of them
// and one letter make 255 and pass, while 128 make 256 and are refused. An empty name is accepted
// and stored as texts::kUnnamed. A space, a tab, an ideographic space or a character that GBK
// lacks gets the name refused.
class PropertiesNameTest : public EditFixture, public ::testing::WithParamInterface<NameCase> {};

// A refused name keeps the dialog open: the next answer (Cancel here) decides.
TEST_P(PropertiesNameTest, NameStaysOneReadableToken) {
    const NameCase& c = GetParam();
    Figure* f = addFigure(Quadrilateral, {{0, 0}, {9, 0}, {9, 9}, {0, 9}});
    CCanvasBuilder(canvas).currentFigure() = f;
    // The numbers are valid in every case, so only the name decides whether the answer is
    // accepted.
    host.propertiesAnswers = {PropertiesValues{QString::fromStdString(c.typed), 2, 18}};
    canvas.editProperties();
    if (c.refused) {
        ASSERT_EQ(host.dialogRefusals.size(), 1u);
        EXPECT_FALSE(host.dialogRefusals[0].isEmpty());
        EXPECT_EQ(f->name, "fig");
        // The entered width was 2. Finding 0 shows that a refused name holds back the whole
        // answer, not just the name.
        EXPECT_EQ(f->lineWidth, 0);
    } else {
        EXPECT_TRUE(host.dialogRefusals.empty());
        EXPECT_EQ(f->name, c.stored);
        EXPECT_EQ(f->lineWidth, 2);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, PropertiesNameTest,
    ::testing::Values(NameCase{"Plain", "door", false, "door"},
                      NameCase{"Picture", "plan.bmp", false, "plan.bmp"},
                      NameCase{"Chinese", "大门", false, "\xb4\xf3\xc3\xc5"},
                      NameCase{"EmptyIsUnnamed", "", false, texts::kUnnamed},
                      NameCase{"Longest", repeat("a", 255), false, repeat("a", 255)},
                      NameCase{"LongestChinese", repeat("门", 127) + "a", false, repeat("\xc3\xc5", 127) + "a"},
                      NameCase{"Space", "front door", true, ""},
                      NameCase{"Tab", "front\tdoor", true, ""},
                      NameCase{"IdeographicSpace", "大　门", true, ""},
                      NameCase{"TooLong", repeat("a", 256), true, ""},
                      NameCase{"TooLongChinese", repeat("门", 128), true, ""},
                      NameCase{"NotGbk", "door\xF0\x9F\x9A\xAA", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(FigureTest, PropertiesShowTheFigureAndStoreTheNumbersAsEntered) {
    Figure* f = addFigure(Line, {{0, 0}, {9, 0}});
    f->name = "\xb4\xf3\xc3\xc5";  // 大门
    f->lineWidth = 3;
    f->textSize = 12;
    CCanvasBuilder(canvas).currentFigure() = f;
    // The space in the first name gets that answer refused, and the dialog takes the second. The 1
    // and 1 entered with the refused name must not reach the figure.
    host.propertiesAnswers = {PropertiesValues{"a b", 1, 1}, PropertiesValues{"gate", -4, 0}};
    canvas.editProperties();

    // The values are shown once although two answers were taken, because a refusal leaves the same
    // dialog open.
    ASSERT_EQ(host.propertiesShown.size(), 1u);
    // The figure holds its name in GBK, and the dialog receives it converted to Unicode.
    EXPECT_EQ(host.propertiesShown[0].name, QStringLiteral("大门"));
    EXPECT_EQ(host.propertiesShown[0].lineWidth, 3);
    EXPECT_EQ(host.propertiesShown[0].textSize, 12);
    EXPECT_EQ(host.dialogRefusals.size(), 1u);
    EXPECT_EQ(f->name, "gate");
    // A negative width is stored as it is, neither refused nor clamped. The canvas's current width
    // and text size take the same values as the figure.
    EXPECT_EQ(f->lineWidth, -4);
    EXPECT_EQ(f->textSize, 0);  // a line without its arrow head
    EXPECT_EQ(canvas.currentLineWidth(), -4);
    EXPECT_EQ(canvas.currentTextSize(), 0);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(canvas.document().modified(), 1);
}

TEST_F(FigureTest, CancelledPropertiesChangeNothing) {
    Figure* f = addFigure(Line, {{0, 0}, {9, 0}});
    CCanvasBuilder(canvas).currentFigure() = f;
    // No answer is queued, which counts as Cancel. The figure's line width is 0 while the canvas's
    // stays at 1, so opening the dialog must not copy the figure's values to the canvas.
    canvas.editProperties();
    EXPECT_EQ(f->name, "fig");
    EXPECT_EQ(canvas.currentLineWidth(), 1);
    EXPECT_EQ(canvas.currentTextSize(), 15);
    EXPECT_EQ(host.repaints, 0);
}

struct IntegerCase {
    const char* text;
    // Empty when the text must be refused, which keeps a refusal apart from a valid 0.
    std::optional<int> value;
};

// A sign and surrounding spaces are accepted, but a space between digits is not. Both ends of the
// int range pass, and 2147483648, one above INT_MAX, is refused rather than wrapped to a negative
// number. The full-width zero is refused although Unicode counts it as a digit.
TEST(DialogIntegerTest, OnlyWholeNumbersWithinThirtyTwoBitsPass) {
    // clang-format off
    const IntegerCase cases[] = {
        {"12", 12},         {" -3 ", -3},   {"+5", 5},      {"0", 0},
        {"2147483647", INT_MAX},            {"-2147483648", INT_MIN},
        {"2147483648", {}}, {"1.5", {}},    {"1e3", {}},    {"abc", {}},
        {"", {}},           {"-", {}},      {"1 2", {}},    {"０", {}},
    };
    // clang-format on
    for (const IntegerCase& c : cases) EXPECT_EQ(parseDialogInteger(QString::fromUtf8(c.text)), c.value) << c.text;
    EXPECT_FALSE(notAnIntegerMessage().isEmpty());
}

}  // namespace
