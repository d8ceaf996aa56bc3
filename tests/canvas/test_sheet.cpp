// The settings dialog's arithmetic and rules, the switches, and the background.
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "model/Texts.h"

namespace {

// The host plays the user: a test queues answers before it gives a command, and each dialog takes
// the next one. A dialog that finds no answer left counts as cancelled, which several tests use on
// purpose.
class SheetTest : public EditFixture {};

// Widths are in world units, lengths in the dialog's hundreds. A sheet 101950 wide is shown as
// 1019, and confirming that gives 101900, so the odd 50 units are lost. The expected zoom equals
// 1000 / enteredLength without its fraction and at least 1: 500 gives 2, 3 gives 333, and 1019
// gives 1 rather than 0.
struct ExtentCase {
    int widthBefore;
    int shownLength;
    int enteredLength;
    int widthAfter;
    int zoomAfter;
};

// GoogleTest finds this by argument type and uses it to describe the parameter in its messages. It
// has to stay in the same namespace as the struct to be found.
void PrintTo(const ExtentCase& c, std::ostream* os) {
    *os << "length " << c.enteredLength << " entered for a sheet " << c.widthBefore << " wide";
}

class SettingsExtentTest : public EditFixture, public ::testing::WithParamInterface<ExtentCase> {};

// The dialog works in hundreds of world units; OK fits the sheet's width into
// about 1000 pixels and shows its top edge 50 pixels down.
TEST_P(SettingsExtentTest, LengthSetsTheSheetAndResetsTheView) {
    const ExtentCase& c = GetParam();
    CCanvasBuilder(canvas).sheetWidth(c.widthBefore);
    // The height is cut like the width: 66850 is shown as 668 and comes back as 66800.
    CCanvasBuilder(canvas).sheetHeight(66850);
    // Zoom and origin start away from the values expected afterwards, so that a view left as it
    // was cannot pass.
    CCanvasBuilder(canvas).view().zoomPercent = 7;
    CCanvasBuilder(canvas).view().worldOrigin = {1234, 5678};
    host.settingsAnswers = {SettingsValues{"plan", c.enteredLength, 668}};
    canvas.editSettings();

    ASSERT_EQ(host.settingsShown.size(), 1u);
    EXPECT_EQ(host.settingsShown[0].length, c.shownLength);
    EXPECT_EQ(host.settingsShown[0].width, 668);
    EXPECT_EQ(canvas.document().sheet().width, c.widthAfter);
    EXPECT_EQ(canvas.document().sheet().height, 66800);
    EXPECT_EQ(canvas.view().zoomPercent, c.zoomAfter);
    // One pixel covers 100 / zoom world units, so the origin lies 50 of those above the sheet. At
    // zoom 1 that is -5000, at zoom 2 it is -2500, and at zoom 333 it is -15.015, rounded to -15.
    const int expectedOriginY = ViewTransform::roundHalfUp(-50 * 100.0 / c.zoomAfter);
    EXPECT_EQ(canvas.view().worldOrigin, (Point{0, expectedOriginY}));
    EXPECT_EQ(host.repaints, 1);
}

// The largest length, 21474836, gives 2147483600, which still fits a signed 32-bit int; one more
// would not. The generated test names are built from the entered length alone, so each length may
// appear only once in the list.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SettingsExtentTest,
    ::testing::Values(ExtentCase{101950, 1019, 1019, 101900, 1}, ExtentCase{101900, 1019, 500, 50000, 2},
                      ExtentCase{101900, 1019, 1000, 100000, 1}, ExtentCase{101900, 1019, 100, 10000, 10},
                      ExtentCase{101900, 1019, 3, 300, 333}, ExtentCase{101900, 1019, 21474836, 2147483600, 1}),
    [](const auto& info) { return "Entered" + std::to_string(info.param.enteredLength); });

// The dialog deals in Unicode text while the sheet keeps GBK bytes, two for each of these
// characters. The second dialog must show the first title again, which checks the conversion back
// as well.
TEST_F(SheetTest, TitleIsStoredAsGbkAndAnEmptyOneIsTheDefault) {
    host.settingsAnswers = {SettingsValues{"平面图", 1019, 668}};
    canvas.editSettings();
    EXPECT_EQ(canvas.document().sheet().title, "\xc6\xbd\xc3\xe6\xcd\xbc");

    host.settingsAnswers = {SettingsValues{"", 1019, 668}};
    canvas.editSettings();
    EXPECT_EQ(host.settingsShown.back().title, QStringLiteral("平面图"));
    EXPECT_EQ(canvas.document().sheet().title, texts::kDefaultTitle);
}

TEST_F(SheetTest, CancelKeepsSheetAndView) {
    CCanvasBuilder(canvas).view().zoomPercent = 7;
    CCanvasBuilder(canvas).view().worldOrigin = {1234, 5678};
    // No answer is queued, so the dialog is cancelled.
    canvas.editSettings();
    EXPECT_EQ(canvas.document().sheet().width, 101900);
    EXPECT_EQ(canvas.view().zoomPercent, 7);
    EXPECT_EQ(canvas.view().worldOrigin, (Point{1234, 5678}));
    EXPECT_EQ(host.repaints, 0);
}

// An entry the dialog must turn down. Lengths and widths must be positive and still fit 32 bits
// when multiplied by 100: 21474837 would become 2147483700, above the limit of 2147483647. Titles
// are refused for a space, for a character GBK lacks, and for too great a length, here 128
// characters that take 256 bytes in GBK. The name also ends up in the test's name, so it may hold
// only letters and digits.
struct RefusalCase {
    const char* name;
    SettingsValues refused;
    const char* field;  // named in the message
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SettingsRefusalTest : public EditFixture, public ::testing::WithParamInterface<RefusalCase> {};

// The dialog stays open on a refused entry; the next entry is then taken.
TEST_P(SettingsRefusalTest, DialogRefusesAndStaysOpen) {
    const RefusalCase& c = GetParam();
    // Both answers belong to a single call of editSettings(): the first is refused, the second is
    // taken by the same dialog. Exactly one refusal and the second answer's values on the sheet
    // show this.
    host.settingsAnswers = {c.refused, SettingsValues{"ok", 500, 300}};
    canvas.editSettings();
    ASSERT_EQ(host.dialogRefusals.size(), 1u);
    EXPECT_TRUE(host.dialogRefusals[0].contains(QString::fromUtf8(c.field))) << host.dialogRefusals[0].toStdString();
    EXPECT_EQ(canvas.document().sheet().width, 50000);
    EXPECT_EQ(canvas.document().sheet().height, 30000);
    EXPECT_EQ(canvas.document().sheet().title, "ok");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entries, SettingsRefusalTest,
    ::testing::Values(RefusalCase{"ZeroLength", {"t", 0, 668}, "长"},
                      RefusalCase{"ZeroWidth", {"t", 1019, 0}, "宽"},
                      RefusalCase{"NegativeLength", {"t", -5, 668}, "长"},
                      RefusalCase{"NegativeWidth", {"t", 1019, -1}, "宽"},
                      RefusalCase{"LengthBeyond32Bits", {"t", 21474837, 668}, "长"},
                      RefusalCase{"WidthBeyond32Bits", {"t", 1019, 2147483647}, "宽"},
                      RefusalCase{"TitleWithSpace", {"my plan", 1019, 668}, "标题"},
                      RefusalCase{"TitleTooLong", {QString(128, QChar(0x56fe)), 1019, 668}, "标题"},
                      RefusalCase{"TitleNotGbk", {QStringLiteral("plan\U0001F3E0"), 1019, 668}, "标题"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SheetTest, SettingsRefusedByTheCanvasItselfChangeNothing) {
    // A host whose dialog lets anything through: the canvas still refuses.
    struct LaxHost : ScriptedHost {
        // Reports OK with a length of zero, an entry that the scripted dialog would have refused.
        bool runSettingsDialog(SettingsValues& values) override {
            values = {"t", 0, 668};
            return true;
        }
    } lax;
    CChildView view(lax);
    // Building the view can already produce a message about a missing background picture. Clearing
    // the list leaves only the refusal to be counted.
    lax.messages.clear();
    view.editSettings();
    EXPECT_EQ(view.document().sheet().width, 101900);
    EXPECT_EQ(view.view().zoomPercent, 1);
    ASSERT_EQ(lax.messages.size(), 1u);
    EXPECT_TRUE(lax.messages[0].text.contains(QStringLiteral("长")));
}

TEST_F(SheetTest, SwitchesFlipAndFlipBack) {
    canvas.toggleGrid();
    canvas.toggleBackgroundPicture();
    EXPECT_EQ(canvas.showGrid(), 1);
    EXPECT_EQ(canvas.showBackgroundPicture(), 1);
    canvas.toggleGrid();
    canvas.toggleBackgroundPicture();
    EXPECT_EQ(canvas.showGrid(), 0);
    EXPECT_EQ(canvas.showBackgroundPicture(), 0);
    EXPECT_EQ(host.repaints, 4);
}

TEST_F(SheetTest, BackgroundPictureIsReplacedOrLostWithAMessage) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.bmp");
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(good, "BMP"));
    const QString bad = dir.filePath("bad.bmp");
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    // The file exists and can be opened but holds no image, so loading fails at decoding.
    badFile.write("not a picture");
    badFile.close();

    host.fileAnswers = {good};
    canvas.changeBackgroundPicture();
    EXPECT_EQ(canvas.backgroundPicture().size(), QSize(6, 4));
    EXPECT_EQ(canvas.showBackgroundPicture(), 0);  // loading does not switch it on
    ASSERT_FALSE(host.fileDialogs.empty());
    EXPECT_EQ(host.fileDialogs.back(), FileDialogKind::backgroundPicture);

    // A difference is checked rather than a total, because the canvas may have reported a missing
    // picture when it was built.
    const std::size_t messagesBefore = host.messages.size();
    canvas.changeBackgroundPicture();  // cancelled: kept, repainted
    EXPECT_FALSE(canvas.backgroundPicture().isNull());
    EXPECT_EQ(host.messages.size(), messagesBefore);

    // A failed load does not fall back on the earlier picture: the canvas ends up with none.
    host.fileAnswers = {bad};
    canvas.changeBackgroundPicture();
    EXPECT_TRUE(canvas.backgroundPicture().isNull());
    ASSERT_EQ(host.messages.size(), messagesBefore + 1);
    EXPECT_EQ(host.messages.back().text, QString::fromUtf8(texts::kOpenFileFailed));
    EXPECT_EQ(host.messages.back().caption, QString::fromUtf8(texts::kNoticeCaption));
    EXPECT_EQ(host.messages.back().icon, MessageIcon::error);
    // Each of the three commands repaints once, the cancelled and the failed one included.
    EXPECT_EQ(host.repaints, 3);
}

TEST_F(SheetTest, BackgroundColourTakesTheChoiceOrStays) {
    // The empty second answer stands for a cancelled colour dialog. Unlike the picture command, a
    // cancelled colour choice does not repaint, so the count stays at 1.
    host.colorAnswers = {0x123456, std::nullopt};
    canvas.changeBackgroundColor();
    EXPECT_EQ(canvas.backgroundColor(), 0x123456);
    canvas.changeBackgroundColor();
    EXPECT_EQ(canvas.backgroundColor(), 0x123456);
    EXPECT_EQ(host.repaints, 1);
}

// The window's picture is kept from paint to paint; a change of the sheet's
// look must show at the next paint, as a paint of the whole window shows it,
// not only once the view changes.
struct LookCase {
    const char* name;
    // May be null when the case needs no preparation; the test checks before calling it.
    std::function<void(CChildView&, ScriptedHost&)> before;  // done before the first paint
    std::function<void(CChildView&, ScriptedHost&)> change;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

QImage filled(Qt::GlobalColor color) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

class SheetLookTest : public EditFixture, public ::testing::WithParamInterface<LookCase> {};

// The same window image is painted twice, with the change between, and then compared with an image
// painted from nothing. Anything stale that the canvas keeps from the first paint shows up as a
// difference.
TEST_P(SheetLookTest, TheNextPaintShowsTheChange) {
    const LookCase& c = GetParam();
    addFigure(Quadrilateral, {{1000, 1000}, {6000, 1000}, {6000, 5000}, {1000, 5000}});
    if (c.before) c.before(canvas, host);
    // SettingsUndone changes the settings in its preparation, which moves the view. Setting the
    // view after that step gives all cases the same one.
    CCanvasBuilder(canvas).view() = ViewTransform{};             // the settings reset it
    // At 100 units to the pixel the sheet's corner lands 30 pixels from the left and 40 from the
    // top, so the window shows both the sheet and the area around it.
    CCanvasBuilder(canvas).view().worldOrigin = {-3000, -4000};  // the sheet's corner shows
    QImage window(200, 150, QImage::Format_RGB32), whole(200, 150, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    const QImage earlier = window.copy();
    c.change(canvas, host);
    canvas.onPaint(window, window.rect());
    canvas.paintAfresh(whole);
    // Guards the comparison below: if the change had no visible effect, a stale window would match
    // too and the case would prove nothing.
    ASSERT_NE(whole, earlier) << "the change does not show at all";
    EXPECT_EQ(window, whole);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SheetLookTest,
    ::testing::Values(
        LookCase{"GridSwitchedOn", nullptr, [](CChildView& v, ScriptedHost&) { v.toggleGrid(); }},
        LookCase{"GridSwitchedOff", [](CChildView& v, ScriptedHost&) { v.toggleGrid(); },
                 [](CChildView& v, ScriptedHost&) { v.toggleGrid(); }},
        LookCase{"BackgroundColour", nullptr,
                 [](CChildView& v, ScriptedHost& h) {
                     h.colorAnswers = {0x3366CC};
                     v.changeBackgroundColor();
                 }},
        LookCase{"BackgroundPictureSwitchedOn",
                 [](CChildView& v, ScriptedHost&) { CCanvasBuilder(v).backgroundPicture() = filled(Qt::red); },
                 [](CChildView& v, ScriptedHost&) { v.toggleBackgroundPicture(); }},
        LookCase{"AnotherBackgroundPicture",
                 [](CChildView& v, ScriptedHost&) {
                     // The picture has to be switched on as well, or replacing red with blue would
                     // change nothing visible.
                     CCanvasBuilder(v).backgroundPicture() = filled(Qt::red);
                     v.toggleBackgroundPicture();
                 },
                 [](CChildView& v, ScriptedHost&) { CCanvasBuilder(v).backgroundPicture() = filled(Qt::blue); }},
        // An undo of the settings gives back the title and extent but keeps the view.
        LookCase{"SettingsUndone",
                 [](CChildView& v, ScriptedHost& h) {
                     // Ten by eight hundreds make a sheet of 1000 by 800 units, only 10 by 8
                     // pixels in the test's view. Undoing it brings back a far larger sheet, which
                     // the next paint must show.
                     h.settingsAnswers = {SettingsValues{QStringLiteral("新图"), 10, 8}};
                     v.editSettings();
                 },
                 [](CChildView& v, ScriptedHost&) { v.undo(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
