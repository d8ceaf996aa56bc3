// The tool bar: its buttons are the menus' own items, they follow the editor's
// state, and the sheet keeps its place on the canvas below the bar.
#include <set>

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "AppFixture.h"
#include "CanvasBuilder.h"
#include "app/ToolIcons.h"

namespace {

// Buttons are found by command id through the action they share with the menu, so the tests never
// depend on a button's position or caption.
class ToolBarTest : public MainWindowTest {
protected:
    // The result is null when the action is not on the bar or its widget is no QToolButton.
    QToolButton* button(int id) { return qobject_cast<QToolButton*>(frame->toolBar()->widgetForAction(action(id))); }

    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    void click(int id) {
        QToolButton* b = button(id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // This and down() use the button unchecked, so the id must be one that has a button on the
    // bar.
    bool enabled(int id) { return button(id)->isEnabled(); }
    bool down(int id) { return button(id)->isChecked(); }
};

}  // namespace

TEST_F(ToolBarTest, ButtonsAreTheMenuItemsOfTheCommandTableInTheirGroups) {
    // A 0 stands for a separator, so one comparison covers the buttons, their order and their
    // grouping.
    const std::vector<int> expected = {cmd::fileNew,
                                       cmd::fileOpen,
                                       cmd::fileSave,
                                       0,
                                       cmd::editUndo,
                                       cmd::editRedo,
                                       0,
                                       cmd::editCut,
                                       cmd::editCopy,
                                       cmd::editPaste,
                                       0,
                                       cmd::toggleDrawing,
                                       0,
                                       cmd::toolLine,
                                       cmd::toolTriangle,
                                       cmd::toolQuadrilateral,
                                       cmd::toolPolyline,
                                       cmd::toolCircle,
                                       cmd::toolPoint,
                                       cmd::toolBitmap,
                                       0,
                                       cmd::toolSelect,
                                       0,
                                       cmd::toolPan,
                                       cmd::toolZoomIn,
                                       cmd::toolZoomOut,
                                       cmd::toolMeasure};
    std::vector<int> shown;
    for (QAction* a : frame->toolBar()->actions()) {
        shown.push_back(a->isSeparator() ? 0 : a->data().toInt());
        if (a->isSeparator()) continue;
        // The pointers are compared, not the texts: sharing one QAction is what keeps enabled and
        // checked states the same in menu and bar.
        EXPECT_EQ(a, action(a->data().toInt())) << "a button is its menu item's action";
        EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
        EXPECT_FALSE(a->isIconVisibleInMenu()) << "the menu item looks as it did";
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(frame->toolBar()->windowTitle(), QStringLiteral("工具栏"));
}

TEST_F(ToolBarTest, TipsAreTheCommandsTextsAndHoverShowsTheirPrompts) {
    struct Case {
        int id;
        const char* tip;
        const char* prompt;
    };
    const Case cases[] = {
        {cmd::fileNew, "新建 (Ctrl+N)", "新建一张图纸；提示保存当前图纸的改动"},
        {cmd::fileOpen, "打开 (Ctrl+O)", "打开一个图纸文件"},
        {cmd::fileSave, "保存 (Ctrl+S)", "把图纸存入它的文件"},
        {cmd::toggleDrawing, "允许绘制", "打开或关闭画图和编辑"},
        {cmd::editCut, "剪切 (Ctrl+X)", "剪切被选对象并将其置于剪贴板上"},
        {cmd::toolLine, "直线", "画直线"},
        {cmd::toolPoint, "点", "固定大小的圆"},
        {cmd::toolPolyline, "折线", "画折线：单击加点，右键结束"},
        {cmd::toolCircle, "圆形", "画圆形"},
        {cmd::toolBitmap, "位图", "单击处放一个位图图形"},
        {cmd::toolSelect, "选择对象", "选择图形，拖动图形或顶点"},
        {cmd::toolPan, "移动", "拖动图纸，移动视图"},
        {cmd::toolZoomIn, "放大", "单击处放大视图"},
        {cmd::toolZoomOut, "缩小", "单击处缩小视图"},
        {cmd::toolMeasure, "测距", "拖动测量两点间的距离"},
    };
    showAndActivate();
    for (const Case& c : cases) {
        EXPECT_EQ(button(c.id)->toolTip(), QString::fromUtf8(c.tip));
        // A different text is put in the pane first, so the prompt found below can only have come
        // from the Enter event.
        frame->messagePane()->setText(QStringLiteral("x=1000 y=2000 放大倍数=1"));  // the pointer's last place
        QEvent enter(QEvent::Enter);
        // sendEvent delivers at once, so the pane can be read on the next line without running the
        // event loop or moving a real pointer.
        QApplication::sendEvent(button(c.id), &enter);
        EXPECT_EQ(frame->messagePane()->text(), QString::fromUtf8(c.prompt)) << c.id;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button(c.id), &leave);
        // Leaving shows the idle text and does not bring back the coordinates that stood there
        // before the hover.
        EXPECT_EQ(frame->messagePane()->text(), QStringLiteral("就绪"));
    }
}

TEST_F(ToolBarTest, ButtonsFollowTheEnableRulesAndTheCurrentToolsButtonIsDown) {
    showAndActivate();
    EXPECT_TRUE(enabled(cmd::fileNew));
    EXPECT_FALSE(enabled(cmd::fileSave));
    EXPECT_FALSE(enabled(cmd::editUndo));
    // Drawing is not allowed yet, so the line tool is disabled while zooming, which changes no
    // figure, is available.
    EXPECT_FALSE(enabled(cmd::toolLine));
    EXPECT_FALSE(down(cmd::toggleDrawing));
    EXPECT_TRUE(enabled(cmd::toolZoomIn));

    click(cmd::toggleDrawing);
    EXPECT_EQ(view().drawingEnabled(), 1);
    EXPECT_TRUE(down(cmd::toggleDrawing));
    EXPECT_TRUE(enabled(cmd::toolLine));
    // Once drawing is allowed, the button of the tool already in use shows as down, without a
    // click on it.
    EXPECT_TRUE(down(cmd::toolSelect));

    click(cmd::toolLine);
    EXPECT_EQ(view().tool(), ToolKind::line);
    EXPECT_TRUE(down(cmd::toolLine));
    EXPECT_FALSE(down(cmd::toolSelect));
    click(cmd::toolLine);  // a second click leaves the tool chosen and its button down
    EXPECT_TRUE(down(cmd::toolLine));

    dragLineOnCanvas();  // the canvas's gestures reach the buttons too
    // The enabled states below follow from this one line, so without it they would not be worth
    // checking.
    ASSERT_EQ(view().document().drawing().figureCount(), 1);
    EXPECT_TRUE(enabled(cmd::fileSave));
    EXPECT_TRUE(enabled(cmd::editUndo));
    EXPECT_TRUE(enabled(cmd::editCut));
    // Nothing has been copied in this test; drawing a line alone does not give Paste anything to
    // insert.
    EXPECT_FALSE(enabled(cmd::editPaste));
    QTest::mouseClick(frame->canvas(), Qt::RightButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_TRUE(down(cmd::toolSelect));  // the right button goes back to selecting
    EXPECT_FALSE(down(cmd::toolLine));
}

// The figure count shows that each click had its effect: 1 after the drag, 2 after Paste, 1 after
// Cut and 2 again after Undo.
TEST_F(ToolBarTest, AClickRunsTheSameCommandAsTheMenuItem) {
    showAndActivate();
    dragLineOnCanvas();
    click(cmd::editCopy);
    EXPECT_FALSE(view().copiedFigures().empty());
    EXPECT_TRUE(enabled(cmd::editPaste));
    click(cmd::editPaste);
    EXPECT_EQ(view().document().drawing().figureCount(), 2);
    click(cmd::editCut);
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
    // Cut leaves no figure current, so it cannot be run twice in a row, although one figure
    // remains.
    EXPECT_FALSE(enabled(cmd::editCut));
    // Redo needs an undone step, and there is none until the Undo click below.
    EXPECT_FALSE(enabled(cmd::editRedo));
    click(cmd::editUndo);
    EXPECT_EQ(view().document().drawing().figureCount(), 2);
    EXPECT_TRUE(enabled(cmd::editRedo));

    click(cmd::toolZoomIn);
    EXPECT_EQ(view().tool(), ToolKind::zoomIn);
    openedMenu(5);
    EXPECT_TRUE(action(cmd::toolZoomIn)->isChecked());  // the menu item is checked as well
}

TEST_F(ToolBarTest, TheCanvasStartsBelowTheBarAndTheSheetKeepsItsPlaceOnIt) {
    showAndActivate();
    CCanvasWidget* canvas = frame->canvas();
    QToolBar* bar = frame->toolBar();
    EXPECT_GT(bar->geometry().top(), frame->menuBar()->geometry().top());
    EXPECT_GT(canvas->geometry().top(), bar->geometry().bottom());
    const QImage shown = canvas->grab().toImage();
    // One pixel close to the corner is enough to show that the sheet is painted from the canvas's
    // own origin and not shifted by the bar's height.
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(0x00, 0x80, 0x80));  // the sheet from the top-left pixel
    // Kept from before the bar is hidden, to be compared with the height the canvas has without
    // it.
    const int height = canvas->height();

    action(cmd::viewToolBar)->trigger();
    openedMenu(2);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(action(cmd::viewToolBar)->isChecked());
    // The layout gives the freed space to the canvas only when the event loop runs.
    QTest::qWait(20);
    EXPECT_GT(canvas->height(), height);  // the canvas takes the space
    const QImage taller = canvas->grab().toImage();
    // The top-left part of the larger picture, cut to the old size, must match pixel for pixel.
    // The extra space therefore appears at the bottom, and the sheet does not move within the
    // canvas.
    EXPECT_EQ(taller.copy(0, 0, shown.width(), shown.height()), shown);

    action(cmd::viewToolBar)->trigger();
    openedMenu(2);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(action(cmd::viewToolBar)->isChecked());
}

TEST(CommandIcons, EachButtonHasItsOwnPictureDrawnAtEverySize) {
    std::set<QByteArray> pictures;
    int buttons = 0;
    // The ids come from the layout the bar is described by, so a button added there is checked
    // here without a change to this test.
    for (const MenuEntry& entry : toolBarLayout().entries) {
        if (entry.kind != MenuEntry::command) continue;
        ++buttons;
        const QImage small = commandIconImage(entry.id, 16);
        // The set holds a copy of the raw pixels, so two commands with the same picture fall
        // together into one element, and the bytes outlive the image.
        pictures.insert(QByteArray(reinterpret_cast<const char*>(small.constBits()), small.sizeInBytes()));
        const QIcon icon = commandIcon(entry.id);
        for (int size : kCommandIconSizes) {
            EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << entry.id << " " << size;
        }
        // On a 2x screen a 24-pixel button gets the picture drawn at 48.
        EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).size(), QSize(48, 48));
    }
    // Fewer pictures than buttons would mean that at least two buttons look alike.
    EXPECT_EQ(pictures.size(), static_cast<size_t>(buttons));
    // A command that has no button gets a null image instead of some default picture.
    EXPECT_TRUE(commandIconImage(cmd::appAbout, 16).isNull());
}

// The pixels of a picture laid on the bar that stand out from it clearly.
int pixelsStandingOut(const QImage& picture, QColor bar) {
    QImage onBar(picture.size(), QImage::Format_RGB32);
    // The picture is laid over an opaque ground of the bar's colour, so its clear pixels differ
    // from the bar by nothing and are not counted.
    onBar.fill(bar);
    // The temporary painter ends with this statement, so the image is finished before its pixels
    // are read.
    QPainter(&onBar).drawImage(0, 0, picture);
    // The lightness runs from 0 to 255, and a difference of 96 either way counts, so dark ink on a
    // light bar and light ink on a dark one are treated alike. On a bar of 0x20 (32), full ink of
    // 0xe8 (232) differs by 200 and counts; a pixel covered to 40 percent comes to about 112,
    // differs by 80 and does not.
    int standing = 0;
    for (int y = 0; y < onBar.height(); ++y)
        for (int x = 0; x < onBar.width(); ++x)
            standing += std::abs(onBar.pixelColor(x, y).lightness() - bar.lightness()) >= 96;
    return standing;
}

TEST(CommandIcons, EveryPictureShowsOnALightAndOnADarkBarAndFollowsTheApplicationsPalette) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    const QPalette light;
    for (const MenuEntry& entry : toolBarLayout().entries) {
        if (entry.kind != MenuEntry::command) continue;
        for (const QPalette& palette : {light, dark}) {
            const QImage picture = commandIconImage(entry.id, 24, inksOf(palette));
            // The picture has 24 x 24 = 576 pixels; at least 24 of them, as many as one full row,
            // must be clearly visible.
            EXPECT_GE(pixelsStandingOut(picture, palette.color(QPalette::Window)), 24)
                << entry.id << " on " << qPrintable(palette.color(QPalette::Window).name());
        }
    }
    // The palette belongs to the whole application, so it is saved here and put back before the
    // comparison, whatever that finds.
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(dark);
    // No palette is passed, so the icon has to take the application's at the time it is drawn. The
    // conversion matters because QImage treats images of different formats as unequal.
    const QImage shown =
        commandIcon(cmd::toolPan).pixmap(24).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QGuiApplication::setPalette(before);
    EXPECT_EQ(shown, commandIconImage(cmd::toolPan, 24, inksOf(dark)));
}

TEST(CommandIcons, StraightEdgesAreSharpAtEverySize) {
    // Across the middle of the quadrilateral every pixel is either clear or
    // fully covered: outline and fill have no blurred edges.
    for (int size : kCommandIconSizes) {
        const QImage picture = commandIconImage(cmd::toolQuadrilateral, size);
        // The size is asserted first because the loop below reads pixels by this width and height.
        ASSERT_EQ(picture.size(), QSize(size, size));
        int covered = 0;
        for (int x = 0; x < size; ++x) {
            const int alpha = picture.pixelColor(x, size / 2).alpha();
            EXPECT_TRUE(alpha == 0 || alpha == 255) << size << " px, x=" << x << ": " << alpha;
            covered += alpha == 255;
        }
        // Without this a blank picture would pass, since all its pixels are clear. More than half
        // of the row must be covered: at least 13 pixels in a picture 24 wide.
        EXPECT_GT(covered, size / 2) << size;
    }
}

TEST(CommandTable, EveryCommandHasAPlainNameForScreenReaders) {
    // The pattern finds what belongs to keys and not to a name: an ampersand, a tab, a single
    // character in brackets at the end, and the words Ctrl and Del.
    const QRegularExpression keyMarks(QStringLiteral("&|\\t|\\(.\\)$|Ctrl|Del"));
    for (const Command& command : commandTable()) {
        if (*command.text == '\0') continue;  // keys only, never shown
        const QString name = plainNameOf(command);
        EXPECT_FALSE(name.isEmpty()) << command.id;
        EXPECT_FALSE(keyMarks.match(name).hasMatch()) << command.id << " " << qPrintable(name);
        // The name must begin as the command's text does. An empty name would pass this line,
        // which is why emptiness is checked on its own above.
        EXPECT_TRUE(QString::fromUtf8(command.text).startsWith(name.left(1))) << command.id;
    }
    EXPECT_EQ(plainNameOf(*findCommand(cmd::fileNew)), QStringLiteral("新建"));
}

TEST_F(ToolBarTest, EveryControlOfTheWindowHasAPlainNameAndTheButtonsTheirPrompts) {
    showAndActivate();
    // findChildren searches the whole tree, so widgets nested in the bars and panes are covered,
    // and also the helper widgets Qt makes itself.
    for (QWidget* widget : frame->findChildren<QWidget*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // Skipped are widgets without an accessible interface, hidden ones, and Qt's own
        // separators and size grip, which are not controls that need a name.
        if (accessible == nullptr || !widget->isVisible() || widget->inherits("QToolBarSeparator") ||
            widget->inherits("QSizeGrip"))
            continue;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << qPrintable(widget->metaObject()->className());
    }
    for (QAction* a : frame->toolBar()->actions()) {
        if (a->isSeparator()) continue;
        const Command& command = *findCommand(a->data().toInt());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button(command.id));
        EXPECT_EQ(accessible->text(QAccessible::Name), plainNameOf(command));
        // Without a prompt of its own a button is described by its tip.
        const QString description = promptOf(command).isEmpty() ? toolTipOf(command) : promptOf(command);
        EXPECT_EQ(accessible->text(QAccessible::Description), description) << command.id;
    }
}

// The title and the buttons follow the document whatever changes it, also
// outside a command or a gesture: here work restored from a copy of it.
TEST_F(ToolBarTest, TitleAndButtonsFollowTheDocumentOutsideCommands) {
    drawLine();
    // The snapshot is taken before the document is marked as saved and serves below as the
    // recovered work.
    const std::string copy = view().document().snapshot();
    CCanvasBuilder(view()).saved();
    // The builder changes the document outside any command, so the frame is brought up to date by
    // hand to get a known, unmodified start. No such call follows the restore below: there the
    // frame has to follow by itself.
    frame->updateFromEditor();
    ASSERT_FALSE(frame->isWindowModified());

    const std::string path = QDir(folder.path()).filePath(QStringLiteral("kept.map")).toStdString();
    ASSERT_TRUE(view().restoreRecoverySnapshot(copy, path));
    EXPECT_TRUE(frame->isWindowModified());
    // windowTitle() returns the text with its [*] placeholder, which Qt replaces only in the title
    // shown on screen.
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("kept.map[*]")));
    EXPECT_TRUE(enabled(cmd::fileSave));
    EXPECT_FALSE(enabled(cmd::editUndo)) << "a restored drawing has a history of its own";
    EXPECT_FALSE(enabled(cmd::editCut)) << "no figure is current";
}
