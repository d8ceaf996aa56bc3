// The real main window offscreen: its menus, accelerators, status bar and the
// way it hands events to the canvas.
#include <algorithm>
#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QThread>
#include <QTreeView>
#include <QWheelEvent>

#include <QTextBrowser>
#include "AppFixture.h"
#include "CanvasBuilder.h"
#include "app/CanvasWidget.h"
#include "app/CommandIds.h"
#include "app/Dialogs.h"
#include "app/HelpWindow.h"
#include "app/QtEditorHost.h"
#include "app/VemoApp.h"

namespace {

// A menu as text: item texts, "-" for separators, "填充色>" before a submenu's items.
QStringList itemsOf(QMenu& menu) {
    QStringList items;
    // Submenus are flattened by recursion and closed with "<", so the fill submenu becomes 填充色>,
    // 选择填充色, 取消填充色, <. Without the closing mark an item after the submenu would look like part of
    // it.
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) items << QStringLiteral("-");
        else if (a->menu() != nullptr)
            items << a->text() + QStringLiteral(">") << itemsOf(*a->menu()) << QStringLiteral("<");
        else items << a->text();
    }
    return items;
}

// Lets an expected menu be written as one string; "|" is free as a divider because no expected
// item text contains it.
QStringList split(const char* items) { return QString::fromUtf8(items).split(QLatin1Char('|')); }

}  // namespace

TEST_F(MainWindowTest, MenuBarHasEveryMenuInOrderWithSeparatorsAndTheFillSubmenu) {
    // clang-format off
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"文件(&F)",
         "新建(&N)\tCtrl+N|打开(&O)\tCtrl+O|保存(&S)\tCtrl+S|另存为(&A)\tCtrl+Shift+S|-|存为Bmp文件|-|设置|-|"
         "导出图片(&E)...|打印(&P)...\tCtrl+P|打印预览(&V)|-|退出(&X)\tCtrl+Q"},
        {"编辑(&E)", "撤消(&U)\tCtrl+Z|重做(&R)\tCtrl+Y|-|剪切(&T)\tCtrl+X|复制(&C)\tCtrl+C|粘贴(&P)\tCtrl+V|删除(&D)\tDel"},
        {"查看(&V)", "状态栏(&S)|工具栏(&T)|网格|背景图|-|更换背景图|更换背景色|-|适合窗口\tCtrl+0|选中对象"},
        {"基本图形绘制", "允许绘制|-|直线|三角形|四边形|折线|圆形|点|-|位图"},
        {"基本图形编辑",
         "选择对象|-|选择边线颜色|填充色>|选择填充色|取消填充色|<|选择字符颜色|-|第一点顶对齐|第一点左对齐|四边形大小相同"},
        {"基本操作", "移动|放大|缩小|测距"},
        {"帮助(&H)", "关于 Vemo(&A)...|操作手册\tF1"},
    };
    // clang-format on
    const QList<QAction*> menus = frame->menuBar()->actions();
    // Must stop the test on a mismatch: the loop below indexes the menu bar by the size of the
    // expected list.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(menus[i]->text(), QString::fromUtf8(expected[i].first));
        // Compares order, separators and the shortcut text after the tab in one go.
        EXPECT_EQ(itemsOf(*menus[i]->menu()), split(expected[i].second)) << expected[i].first;
    }
}

TEST_F(MainWindowTest, StartsWithDrawingCommandsDisabledAndFileCommandsNeedingFigures) {
    struct Case {
        int id;
        bool enabled;
    };
    // clang-format off
    const Case cases[] = {
        {cmd::fileNew, true},     {cmd::fileOpen, true},      {cmd::fileSave, false},
        {cmd::fileSaveAs, false}, {cmd::exportPicture, false}, {cmd::settings, true},
        {cmd::exportPictureFile, false}, {cmd::filePrint, false}, {cmd::filePrintPreview, false},
        {cmd::editCut, false},    {cmd::editCopy, false},      {cmd::editPaste, false},
        {cmd::toggleDrawing, true}, {cmd::toolLine, false},    {cmd::toolBitmap, false},
        {cmd::toolSelect, false}, {cmd::pickLineColor, false}, {cmd::sameSize, false},
        {cmd::toolPan, true},     {cmd::toolZoomIn, true},     {cmd::toolMeasure, true},
        {cmd::appAbout, true},    {cmd::manual, true},
    };
    // clang-format on
    for (int i = 0; i < frame->menuBar()->actions().size(); ++i) openedMenu(i);
    // Looked at after all menus have been opened, because opening a menu is what applies the
    // enable rules to its items.
    for (const Case& c : cases) EXPECT_EQ(action(c.id)->isEnabled(), c.enabled) << c.id;
    EXPECT_FALSE(action(cmd::toggleDrawing)->isChecked());
    EXPECT_TRUE(action(cmd::viewStatusBar)->isChecked());
}

TEST_F(MainWindowTest, EnableRulesAndCheckMarksAreAskedAgainEachTimeAMenuOpens) {
    openedMenu(0);
    openedMenu(3);
    // Fixes the starting state, so the later checks prove a change and not a state that was there
    // from the start.
    ASSERT_FALSE(action(cmd::fileSave)->isEnabled());
    ASSERT_FALSE(action(cmd::toolLine)->isEnabled());

    action(cmd::toggleDrawing)->trigger();
    EXPECT_EQ(view().drawingEnabled(), 1);
    // The new line also becomes the current figure, which the Copy and fill checks further down
    // depend on.
    drawLine();
    ASSERT_TRUE(view().hasCurrentFigure());

    // The same menu is opened a second time on purpose: the trigger changed the state, and the
    // items are expected to follow on the next opening.
    openedMenu(3);
    EXPECT_TRUE(action(cmd::toolLine)->isEnabled());
    EXPECT_TRUE(action(cmd::toggleDrawing)->isChecked());
    openedMenu(0);
    EXPECT_TRUE(action(cmd::fileSave)->isEnabled());
    EXPECT_TRUE(action(cmd::exportPicture)->isEnabled());
    for (int id : {cmd::exportPictureFile, cmd::filePrint, cmd::filePrintPreview})
        EXPECT_TRUE(action(id)->isEnabled()) << id;
    openedMenu(1);
    EXPECT_TRUE(action(cmd::editCopy)->isEnabled());
    EXPECT_FALSE(action(cmd::editPaste)->isEnabled());                     // nothing copied yet
    // The submenu is reached through the parent of one of its actions, which works as long as the
    // menu that shows the action also owns it.
    auto* fill = qobject_cast<QMenu*>(action(cmd::removeFill)->parent());  // the submenu "填充色"
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->title(), QStringLiteral("填充色"));
    // Opening the menu above does not open its submenu, so the signal is sent by hand to have the
    // submenu's own rules applied.
    emit fill->aboutToShow();
    EXPECT_TRUE(action(cmd::removeFill)->isEnabled());

    action(cmd::toggleGrid)->trigger();
    openedMenu(2);
    EXPECT_TRUE(action(cmd::toggleGrid)->isChecked());
    EXPECT_EQ(view().showGrid(), 1);
}

TEST_F(MainWindowTest, StatusBarShowsReadyAndTheCommandPromptWhileAnItemIsHighlighted) {
    EXPECT_EQ(frame->messagePane()->text(), QStringLiteral("就绪"));
    struct Case {
        int id;
        const char* prompt;
    };
    const Case cases[] = {
        {cmd::editCopy, "复制被选对象并将其置于剪贴板上"},
        {cmd::editCut, "剪切被选对象并将其置于剪贴板上"},
        {cmd::editPaste, "插入剪贴板内容"},
        {cmd::appAbout, "显示程序信息，版本号和版权"},
        {cmd::appExit, "退出应用程序；提示保存文档"},
        {cmd::viewStatusBar, "显示或隐藏状态栏"},
        {cmd::toolQuadrilateral, "画四边形"},
        {cmd::toolTriangle, "画三角形"},
        {cmd::toolLine, "画直线"},
        {cmd::toolPoint, "固定大小的圆"},
        {cmd::toolCircle, "画圆形"},
    };
    for (const Case& c : cases) {
        // Sends the frame the status tip event that highlighting the item would cause, without
        // showing a menu.
        action(c.id)->showStatusText(frame.get());
        EXPECT_EQ(frame->messagePane()->text(), QString::fromUtf8(c.prompt)) << c.id;
    }
    // Closing the menu must bring the idle text back; otherwise the last prompt would stay in the
    // pane.
    emit menu(1)->aboutToHide();
    EXPECT_EQ(frame->messagePane()->text(), QStringLiteral("就绪"));
}

TEST_F(MainWindowTest, UndoAndRedoItemsNameTheirStepAndAreEnabledOnlyWithOne) {
    // The items and their tool buttons read as the step they take.
    auto reads = [this](int id, const char* text, const char* tip) {
        // The step name goes between the verb and the mnemonic: 撤消(&U) turns into 撤消 绘制直线(&U). The
        // tool tip drops the mnemonic and puts the key in parentheses.
        EXPECT_EQ(action(id)->text(), QString::fromUtf8(text));
        EXPECT_EQ(action(id)->toolTip(), QString::fromUtf8(tip));
    };
    openedMenu(1);
    EXPECT_FALSE(action(cmd::editUndo)->isEnabled());
    EXPECT_FALSE(action(cmd::editRedo)->isEnabled());
    reads(cmd::editUndo, "撤消(&U)\tCtrl+Z", "撤消 (Ctrl+Z)");
    drawLine();
    // The texts are checked after the menu is opened again, as the drawn line alone is not assumed
    // to have updated them.
    openedMenu(1);
    EXPECT_TRUE(action(cmd::editUndo)->isEnabled());
    reads(cmd::editUndo, "撤消 绘制直线(&U)\tCtrl+Z", "撤消 绘制直线 (Ctrl+Z)");
    reads(cmd::editRedo, "重做(&R)\tCtrl+Y", "重做 (Ctrl+Y)");
    action(cmd::editUndo)->showStatusText(frame.get());
    EXPECT_EQ(frame->messagePane()->text(), QStringLiteral("撤消：绘制直线"));

    // Moves the single step from undo to redo, so the two items swap state: Undo loses its step
    // name and Redo gains it.
    action(cmd::editUndo)->trigger();
    EXPECT_TRUE(view().document().drawing().isEmpty());
    openedMenu(1);
    EXPECT_FALSE(action(cmd::editUndo)->isEnabled());
    EXPECT_TRUE(action(cmd::editRedo)->isEnabled());
    reads(cmd::editUndo, "撤消(&U)\tCtrl+Z", "撤消 (Ctrl+Z)");
    reads(cmd::editRedo, "重做 绘制直线(&R)\tCtrl+Y", "重做 绘制直线 (Ctrl+Y)");
    action(cmd::editRedo)->showStatusText(frame.get());
    EXPECT_EQ(frame->messagePane()->text(), QStringLiteral("重做：绘制直线"));
    action(cmd::editRedo)->trigger();
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
}

TEST_F(MainWindowTest, StatusBarToggleHidesAndShowsTheBarWithItsCheckMark) {
    showAndActivate();
    // Measured after the window is up, so the comparison further down is between two real layouts.
    const int fullHeight = frame->canvas()->height();
    action(cmd::viewStatusBar)->trigger();
    openedMenu(2);
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_FALSE(action(cmd::viewStatusBar)->isChecked());
    // Gives the event loop time to lay the window out again; the canvas may not have its new
    // height before that.
    QTest::qWait(20);
    EXPECT_GT(frame->canvas()->height(), fullHeight);  // the canvas takes the space

    action(cmd::viewStatusBar)->trigger();
    openedMenu(2);
    EXPECT_FALSE(frame->statusBar()->isHidden());
    EXPECT_TRUE(action(cmd::viewStatusBar)->isChecked());
}

TEST_F(MainWindowTest, LockPanesShowTheirTextOnlyWhileTheKeyIsOn) {
    // The flags stand for caps, num and scroll in this order: with {true, false, true} the first
    // and third panes have text and the middle one is empty.
    frame->showLockKeys(LockKeyState{true, false, true});
    EXPECT_EQ(frame->capsPane()->text(), QStringLiteral("大写"));
    EXPECT_EQ(frame->numPane()->text(), QString());
    EXPECT_EQ(frame->scrollPane()->text(), QStringLiteral("滚动"));
    frame->showLockKeys(LockKeyState{false, true, false});
    EXPECT_EQ(frame->numPane()->text(), QStringLiteral("数字"));
    EXPECT_EQ(frame->capsPane()->text(), QString());
    // An unknown state is different from "off": the pane is hidden rather than left empty.
    frame->showLockKeys(std::nullopt);  // a window system that cannot tell
    EXPECT_TRUE(frame->capsPane()->isHidden());
}

TEST_F(MainWindowTest, FocusGivenToTheFrameGoesToTheCanvas) {
    showAndActivate();
    // The frame itself must not keep the focus, or keys meant for the canvas would stop at the
    // frame.
    frame->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), frame->canvas());
}

TEST_F(MainWindowTest, AcceleratorsRunTheirCommandsOnlyWhenTheRuleAllows) {
    showAndActivate();
    drawLine();
    // Kept for the cut near the end, where this line is made the current figure again after the
    // paste and its undo steps.
    Figure* line = view().currentFigure();
    ASSERT_NE(line, nullptr);

    QTest::keyClick(frame.get(), Qt::Key_V, Qt::ControlModifier);  // nothing copied: no paste
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
    // Ctrl+Insert and Shift+Insert are the second pair of keys for copy and paste; the paste
    // raises the count from 1 to 2.
    QTest::keyClick(frame.get(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_FALSE(view().copiedFigures().empty());
    QTest::keyClick(frame.get(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(view().document().drawing().figureCount(), 2);

    // F6, with or without Shift, must leave the drawing as it is.
    for (auto [key, modifiers] : {std::pair{Qt::Key_F6, Qt::NoModifier}, {Qt::Key_F6, Qt::ShiftModifier}}) {
        QTest::keyClick(frame.get(), key, modifiers);
        EXPECT_EQ(view().document().drawing().figureCount(), 2) << key;
    }
    // Undo and redo of the paste, by each of their keys; nothing is left to redo at the end.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The count expected after the key, starting from 2. The rows give 1, 2, 1, 2 and 2: undo,
        // redo, undo, redo, and a last redo that finds no step and changes nothing.
        int figures;
    };
    for (const Key& k :
         {Key{Qt::Key_Z, Qt::ControlModifier, 1}, Key{Qt::Key_Y, Qt::ControlModifier, 2},
          Key{Qt::Key_Backspace, Qt::AltModifier, 1}, Key{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 2},
          Key{Qt::Key_Y, Qt::ControlModifier, 2}}) {
        QTest::keyClick(frame.get(), k.key, k.modifiers);
        EXPECT_EQ(view().document().drawing().figureCount(), k.figures) << k.key;
    }
    EXPECT_FALSE(view().canRedo());
    // Sets the current figure directly, so the cut has a known target whatever the paste and the
    // undo steps selected.
    CCanvasBuilder(view()).currentFigure() = line;
    // Shift+Delete cuts. With the current figure gone afterwards, the plain Delete below has
    // nothing to act on and the count stays at 1.
    QTest::keyClick(frame.get(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
    EXPECT_EQ(view().currentFigure(), nullptr);
    QTest::keyClick(frame.get(), Qt::Key_Delete);  // no current figure: nothing to delete
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
}

// Cut and Delete need a current figure: without one their keys change neither
// the drawing nor the copy.
TEST_F(MainWindowTest, CutKeysWithoutACurrentFigureLeaveTheCopy) {
    showAndActivate();
    drawLine();
    view().copyCurrentFigure();
    // A copy of the text, so a key that replaced the view's own text would show up as a
    // difference.
    const std::string copied = view().copiedFigures();
    // The line stays in the drawing and merely stops being current, so a key that ignored the rule
    // would still have something to remove.
    CCanvasBuilder(view()).currentFigure() = nullptr;
    for (auto [key, modifiers] : {std::pair{Qt::Key_X, Qt::ControlModifier},
                                  {Qt::Key_Delete, Qt::ShiftModifier},
                                  {Qt::Key_Delete, Qt::NoModifier}}) {
        QTest::keyClick(frame.get(), key, modifiers);
        EXPECT_EQ(view().copiedFigures(), copied) << key;
    }
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
    // No redo step may appear either: a refused key must leave no trace in the history.
    EXPECT_FALSE(view().canRedo());
}

TEST_F(MainWindowTest, CanvasWidgetHandsPointerWheelAndButtonsToTheCanvas) {
    showAndActivate();
    CCanvasWidget* canvas = frame->canvas();
    QTest::mouseMove(canvas, QPoint(10, 20));
    // At zoom 1 a pixel is 100 world units, so pixel (10, 20) reads x=1000 y=2000.
    EXPECT_EQ(frame->messagePane()->text(), QStringLiteral("x=1000 y=2000 放大倍数=1"));

    const int y = view().view().worldOrigin.y;
    // An angle delta of 120 is one notch of an ordinary wheel. It moves the origin by 1200 units,
    // which is 12 pixels at this zoom.
    QWheelEvent notch(QPointF(10, 20), canvas->mapToGlobal(QPointF(10, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &notch);
    EXPECT_EQ(view().view().worldOrigin.y, y - 1200);

    view().chooseTool(ToolKind::measure);
    // A right click leaves the measuring tool and returns to selection.
    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(view().tool(), ToolKind::select);
}

TEST_F(MainWindowTest, RightClickWithACurrentFigureOpensTheQuickMenu) {
    showAndActivate();
    drawLine();
    // The point is away from the line, which starts at (40, 40): having a current figure is enough
    // for the menu, and the pointer need not be over it.
    QTest::mouseClick(frame->canvas(), Qt::RightButton, Qt::NoModifier, QPoint(15, 15));
    // The menu may open from the event loop after the click has returned, so the loop is run
    // before the record is read.
    QTest::qWait(50);
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_EQ(watcher.seen.back().menuItems, split("边线色|字符色|填充色|无填充|-|置底|置顶|-|属性|-|复制|粘贴|删除"));
}

TEST_F(MainWindowTest, QuickMenuItemsFollowTheirEnableRules) {
    drawLine();
    // The caller owns the menu it gets back, hence the unique_ptr.
    std::unique_ptr<QMenu> quick(frame->host().buildContextMenu());
    EXPECT_EQ(quick->title(), QStringLiteral("快速操作"));
    // Applies the enable rules without putting the menu on screen, where it would wait for input.
    // It is sent again after the copy, because Paste depends on what that copy left behind.
    emit quick->aboutToShow();
    EXPECT_TRUE(findAction(*quick, cmd::ctxCopy)->isEnabled());
    EXPECT_FALSE(findAction(*quick, cmd::ctxPaste)->isEnabled());
    findAction(*quick, cmd::ctxCopy)->trigger();
    emit quick->aboutToShow();
    EXPECT_TRUE(findAction(*quick, cmd::ctxPaste)->isEnabled());
}

TEST_F(MainWindowTest, AboutCommandShowsTheAboutBoxModally) {
    action(cmd::appAbout)->trigger();
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_EQ(watcher.seen.back().title, QStringLiteral("关于 Vemo"));
}

// F1 opens the manual at its topic, as its menu item does; Escape closes it.
TEST_F(MainWindowTest, F1OpensTheHelpWindowAndEscapeClosesIt) {
    showAndActivate();
    QTest::keyClick(frame.get(), Qt::Key_F1);
    CHelpWindow* help = frame->helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->browser()->source(), CHelpWindow::topicUrl(cmd::manualTopic));
    // Sent to the browser inside the window, where the focus is while reading, so the key has to
    // work from there. The main window must stay open.
    QTest::keyClick(help->browser(), Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(MainWindowTest, ManualCommandOpensTheHelpWindowAtTopic102) {
    action(cmd::manual)->trigger();
    ASSERT_NE(frame->helpWindow(), nullptr);
    EXPECT_TRUE(frame->helpWindow()->isVisible());
    // The topic is written as a number here, so a change of the constant behind the command does
    // not go unnoticed.
    EXPECT_EQ(frame->helpWindow()->browser()->source(), CHelpWindow::topicUrl(102));
    // The manual names every menu and every command of the menus and the quick
    // menu as the menus show them: "文件(F)", without the mnemonic's "&".
    const QString manual = frame->helpWindow()->browser()->toPlainText();
    // Gathers the menu titles and the whole command table, so a new command fails this test until
    // the manual names it.
    QStringList shown;
    for (QAction* top : frame->menuBar()->actions()) shown << top->text();
    for (const Command& command : commandTable())
        shown << QString::fromUtf8(command.text).section(QLatin1Char('\t'), 0, 0);
    // Iterates over copies because the text is changed: "文件(&F)" is looked up as "文件(F)".
    for (QString text : shown) {
        if (text.isEmpty()) continue;
        text.remove(QLatin1Char('&'));
        EXPECT_TRUE(manual.contains(text)) << text.toStdString();
    }
    EXPECT_FALSE(manual.contains(QStringLiteral("(&"))) << "mnemonic markup shown literally";
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndAsksAboutUnsavedChanges) {
    showAndActivate();
    drawLine();
    // Checks that there really is an unsaved change; without one Exit would have no reason to ask.
    ASSERT_EQ(view().document().modified(), 1);
    action(cmd::appExit)->trigger();
    EXPECT_FALSE(frame->isVisible());
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_EQ(watcher.seen.back().text, QStringLiteral("文件已修改，是否保存？"));
}

// No dialog is told to be Qt's own, so a desktop's dialog is used wherever the
// platform offers one; offscreen there is none and Qt's widget shows.
TEST_F(MainWindowTest, FileAndColourDialogsAreTheDesktopsWhereOfferedAndCancelGivesNothing) {
    // Setting this attribute would force Qt's own dialogs everywhere, so it must stay off for the
    // whole application.
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    const QStringList mapFilters{QStringLiteral("Vemo 图形文件 (*.map)"), QStringLiteral("所有文件 (*)")};
    const QStringList pictureFilters{QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("SVG 矢量图 (*.svg)"),
                                     QStringLiteral("PDF 文档 (*.pdf)"), QStringLiteral("BMP 图片 (*.bmp)")};
    struct Case {
        FileDialogKind kind;
        const char* title;
        QStringList filters;
        QFileDialog::AcceptMode mode;
        QFileDialog::FileMode files;
    };
    for (const Case& c :
         {Case{FileDialogKind::openMap, "打开", mapFilters, QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
          Case{FileDialogKind::saveMap, "另存为", mapFilters, QFileDialog::AcceptSave, QFileDialog::AnyFile},
          Case{FileDialogKind::backgroundPicture,
               "打开",
               {QStringLiteral("(*.bmp)")},
               QFileDialog::AcceptOpen,
               QFileDialog::ExistingFile},
          Case{FileDialogKind::picture, "导出图片", pictureFilters, QFileDialog::AcceptSave, QFileDialog::AnyFile}}) {
        SCOPED_TRACE(c.title);
        // The watcher has no file name to offer here, so it cancels and the host must report that
        // no file was chosen.
        EXPECT_EQ(frame->host().chooseFile(c.kind), std::nullopt);
        ASSERT_FALSE(watcher.seen.empty());
        // Refers into the watcher's list, so it must be used before another box is recorded.
        const ModalWatcher::Seen& seen = watcher.seen.back();
        EXPECT_EQ(seen.className, QStringLiteral("QFileDialog"));
        EXPECT_FALSE(seen.forcesQtWidgets);
        EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
        EXPECT_EQ(seen.nameFilters, c.filters);
        EXPECT_EQ(seen.acceptMode, c.mode);
        EXPECT_EQ(seen.fileMode, c.files);
        // A desktop's dialog always asks before its choice is replaced; Qt's asks too.
        EXPECT_TRUE(seen.confirmsOverwrite || c.mode == QFileDialog::AcceptOpen);
    }
    // The colour dialog follows the same two rules: cancelling gives no value, and Qt's widgets
    // are not forced.
    EXPECT_EQ(frame->host().chooseColor(), std::nullopt);
    EXPECT_EQ(watcher.seen.back().className, QStringLiteral("QColorDialog"));
    EXPECT_FALSE(watcher.seen.back().forcesQtWidgets);
}

// The dialog asks about the name it returns, the program only about a name
// completed with an extension: one question however the name was typed.
TEST_F(MainWindowTest, ReplacingAFileIsAskedOnceWhetherTheDialogOrTheProgramAsks) {
    // These two files exist, while "plan" without an extension and "new.png" do not. That decides
    // who asks: typing "plan" for a picture gives the dialog nothing to ask about, but the
    // completed plan.png exists, so the program asks once.
    for (const char* name : {"plan.png", "plan.map"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString png = folder.filePath(QStringLiteral("plan.png"));
    // The exact wording tells the program's question from the dialog's, as both appear as message
    // boxes.
    const QString programsQuestion = QStringLiteral("“plan.png”已经存在。\n要替换它吗？");
    struct Case {
        FileDialogKind kind;
        const char* typed;
        QMessageBox::StandardButton answer;
        // Empty when the user gives up, otherwise the full path with a picture's extension already
        // added.
        std::optional<QString> chosen;
        int questions;
        bool programAsks;
    };
    for (const Case& c :
         {Case{FileDialogKind::picture, "plan.png", QMessageBox::Yes, png, 1, false},
          Case{FileDialogKind::picture, "plan", QMessageBox::Yes, png, 1, true},
          Case{FileDialogKind::picture, "plan", QMessageBox::No, std::nullopt, 1, true},
          Case{FileDialogKind::picture, "new", QMessageBox::No, folder.filePath(QStringLiteral("new.png")), 0, false},
          // The canvas completes Save As's name and asks about that itself.
          Case{FileDialogKind::saveMap, "plan.map", QMessageBox::Yes, folder.filePath(QStringLiteral("plan.map")), 1,
               false},
          Case{FileDialogKind::saveMap, "plan", QMessageBox::No, folder.filePath(QStringLiteral("plan")), 0, false}}) {
        SCOPED_TRACE(c.typed);
        watcher.seen.clear();
        watcher.fileNames = {folder.filePath(QString::fromUtf8(c.typed))};  // No brings the dialog back: cancelled
        watcher.answers = {c.answer};
        EXPECT_EQ(frame->host().chooseFile(c.kind), c.chosen);
        int questions = 0;
        bool programAsked = false;
        for (const ModalWatcher::Seen& s : watcher.seen) {
            // The record also holds the file dialog itself, so the class name is used to count
            // questions alone.
            questions += s.className == QStringLiteral("QMessageBox");
            programAsked |= s.text == programsQuestion;
        }
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(programAsked, c.programAsks);
    }
}

// Under LANG=C.UTF-8 Qt's file list wrote sizes and dates in English and cut
// its columns; as the program starts it, every text of the list is Chinese and
// every column shows whole.
TEST_F(MainWindowTest, QtsOwnFileDialogIsChineseAndShowsEveryColumnWhole) {
    CVemoApp app;
    ASSERT_TRUE(app.loadQtTranslations()) << "qt6-translations-l10n is not installed";
    // A default-constructed QLocale copies the current default. It is put back right after the
    // dialog closes and before the first check on the result, so a failing check cannot leave the
    // Chinese locale to later tests.
    const QLocale before;
    QLocale::setDefault(interfaceLocale());
    QFile file(folder.filePath(QStringLiteral("plan.map")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("12345"), 5);
    // Closed before the dialog lists the folder, so that all 5 bytes are on disk and the size
    // column can read "5 字节".
    file.close();

    struct Shown {
        QStringList headers, cells;
        int sections = 0, viewport = 0;
        QStringList cut;  // columns whose text does not fit
    };
    // Stays empty when the list never showed the file; the assertion after the dialog turns that
    // into a failure instead of a hang.
    std::optional<Shown> shown;
    int ticks = 0;
    int ticksSinceListed = 0;
    // Called again and again while the dialog is open: false means look again later, true means
    // finished.
    watcher.inspect = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        auto* list = dialog.findChild<QTreeView*>();
        if (files == nullptr || list == nullptr || ++ticks > 500) return true;  // nothing shown: fails below
        // Changed only when it differs, as setting the folder on each call would start the listing
        // over.
        if (files->directory() != QDir(folder.path())) files->setDirectory(folder.path());  // as a user would
        const QAbstractItemModel* model = list->model();
        // Looks for the row by its exact name, starting from the first entry of the folder shown.
        const QModelIndexList found = model->match(model->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                                                   QStringLiteral("plan.map"), 1, Qt::MatchExactly);
        // The folder is read in the background, and the columns follow a little later.
        if (found.isEmpty() || ++ticksSinceListed < 5) return false;
        Shown s;
        s.viewport = list->viewport()->width();
        for (int column = 0; column < model->columnCount(list->rootIndex()); ++column) {
            const QModelIndex cell = found.first().siblingAtColumn(column);
            s.headers << model->headerData(column, Qt::Horizontal).toString();
            s.cells << cell.data().toString();
            s.sections += list->header()->sectionSize(column);
            // A column counts as cut when either its cell or its header wants more width than the
            // section has, because a fitting date under a clipped title is still unreadable.
            if (list->sizeHintForIndex(cell).width() > list->header()->sectionSize(column) ||
                list->header()->sectionSizeHint(column) > list->header()->sectionSize(column))
                s.cut << s.headers.back();
        }
        shown = s;
        return true;
    };
    EXPECT_EQ(frame->host().chooseFile(FileDialogKind::openMap), std::nullopt);
    QLocale::setDefault(before);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->headers, QStringList({QStringLiteral("名称"), QStringLiteral("体积"), QStringLiteral("类型"),
                                           QStringLiteral("修改日期")}));
    // Cells 1 and 3 are read by index below, so a list with fewer columns must end the test here.
    ASSERT_EQ(shown->cells.size(), 4);
    EXPECT_EQ(shown->cells[1], QStringLiteral("5 字节"));
    // The date is formatted from the file's own time stamp, which keeps the check independent of
    // the day and of the time zone.
    EXPECT_EQ(shown->cells[3],
              interfaceLocale().toString(QFileInfo(file.fileName()).lastModified(), QLocale::ShortFormat));
    EXPECT_TRUE(shown->cut.isEmpty()) << shown->cut.join(QLatin1Char(' ')).toStdString();
    // The columns together must not be wider than the visible area, or the last one would need
    // scrolling.
    EXPECT_LE(shown->sections, shown->viewport);
}

TEST_F(MainWindowTest, CanvasWidgetShowsThePaintedSheetAndHandsOnDoubleClicks) {
    showAndActivate();
    CCanvasWidget* canvas = frame->canvas();
    // At zoom 1 with the origin at (0, 0) the sheet starts at the top-left pixel.
    EXPECT_EQ(canvas->grab().toImage().pixelColor(20, 20), QColor(0x00, 0x80, 0x80));

    // Drawing is off in a new window, and the tool is chosen after it has been switched on.
    view().toggleDrawing();
    view().chooseTool(ToolKind::polyline);
    // Two clicks place the two vertices, and the right button below ends the polyline there; the
    // pointCount check confirms it.
    for (Point p : {Point{30, 30}, Point{130, 30}}) {
        view().onMouseMove(p);
        view().onLeftButtonDown(p);
        view().onLeftButtonUp(p);
    }
    view().onRightButtonDown({130, 30});
    ASSERT_NE(view().currentFigure(), nullptr);
    ASSERT_EQ(view().currentFigure()->pointCount, 2);

    // (80, 30) lies halfway between (30, 30) and (130, 30), so the double click hits the segment
    // and not a vertex, and the count goes from 2 to 3.
    QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(80, 30));
    EXPECT_EQ(view().currentFigure()->pointCount, 3);  // a vertex inserted on the segment
}

TEST_F(MainWindowTest, BackgroundWorkRunsOnAWorkerAndItsCompletionOnTheGuiThread) {
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    frame->host().runInBackground([&] { workThread = QThread::currentThread(); },
                                  [&] { doneThread = QThread::currentThread(); });
    // The completion is delivered through this thread's event loop, which qWaitFor keeps running;
    // blocking here without it would wait in vain. Waiting for the second callback also means the
    // first has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return doneThread != nullptr; }, 5000));
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
}

TEST_F(MainWindowTest, ExportFromTheMenuWritesThePictureAndConfirmsIt) {
    showAndActivate();
    drawLine();
    openedMenu(0);
    ASSERT_TRUE(action(cmd::exportPicture)->isEnabled());
    // Returns before the file is written, so nothing about the file may be checked yet.
    action(cmd::exportPicture)->trigger();
    // The next paint captures the sheet; a worker writes the file; the
    // confirmation comes back to this thread.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !watcher.seen.empty() && watcher.seen.back().text == QStringLiteral("“效果图.bmp”文件保存完毕！");
        },
        5000));
    // Read only after the confirmation, when the worker has finished writing. The name is
    // relative, so it is looked up in the current folder.
    QImage written(QStringLiteral("效果图.bmp"));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.width(), 1019);  // the sheet at zoom 1: 101900 units, 100 per pixel
    EXPECT_EQ(written.height(), 668);
}

TEST_F(MainWindowTest, MessageBoxesAreWideEnoughForTheirCaption) {
    showAndActivate();
    // An empty caption falls back to the program's name, which is then what the width has to fit.
    frame->host().showMessage(QString(), QStringLiteral("好"), MessageIcon::information);
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_EQ(watcher.seen.back().title, QStringLiteral("Vemo"));
    // The message is a single character, so without a minimum width the box would be narrower than
    // its caption needs.
    EXPECT_GE(watcher.seen.back().width, captionWidth(*frame, QStringLiteral("Vemo")));
    frame->host().askYesNo(QStringLiteral("一个相当长的提示框标题"), QStringLiteral("好？"), MessageIcon::warning);
    EXPECT_GE(watcher.seen.back().width, captionWidth(*frame, QStringLiteral("一个相当长的提示框标题")));
}

// Asked for while the frame is being built, the box waits for the window.
TEST_F(MainWindowTest, TheMissingBackgroundPictureIsReportedOnceTheWindowIsUp) {
    // Must come before the second frame is built, as that frame looks for the picture while it
    // starts. The assertion also proves that the picture was there for the fixture.
    ASSERT_TRUE(QFile::remove(QStringLiteral("背景图.bmp")));
    const QString notice = QStringLiteral("无“背景图.bmp”文件");
    auto reported = [&] {
        return std::any_of(watcher.seen.begin(), watcher.seen.end(),
                           [&](const ModalWatcher::Seen& s) { return s.text == notice; });
    };
    CMainFrame other;
    // Runs the event loop while the new frame is still hidden: the notice must wait for the window
    // and not merely for the loop.
    QTest::qWait(50);
    EXPECT_FALSE(reported());
    other.show();
    ASSERT_TRUE(QTest::qWaitFor(reported, 5000));
    // The search cannot come back empty, because reported() has just found the same text.
    const ModalWatcher::Seen& seen = *std::find_if(watcher.seen.begin(), watcher.seen.end(),
                                                   [&](const ModalWatcher::Seen& s) { return s.text == notice; });
    EXPECT_EQ(seen.title, QStringLiteral("提示"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}

namespace {

// Answers the next message box by doing what a user would do to it.
class BoxHandler : public QObject {
public:
    // Polls every 10 ms. A message box runs its own event loop while the caller is blocked, and
    // the timer fires inside that loop, so the action reaches the open box.
    explicit BoxHandler(std::function<void(QMessageBox&)> act) : act_(std::move(act)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Noted before the action runs, since the action may close the box.
                buttons = box->buttons().size();
                hasCancel = box->button(QMessageBox::Cancel) != nullptr;
                // Runs again on later ticks for as long as a box stays open, so an action may
                // leave the box alone and deal with it the next time.
                act_(*box);
            }
        });
        timer_.start(10);
    }
    // Stays 0 until a box has been seen, which makes a question that never came fail the test.
    int buttons = 0;
    bool hasCancel = false;

private:
    std::function<void(QMessageBox&)> act_;
    QTimer timer_;
};

}  // namespace

// No watcher here: the boxes are answered with Escape and the close box.
TEST(ExitQuestion, EscapeAndTheCloseBoxKeepTheEditorOpen) {
    // Declared ahead of the frame, so the folder outlives it and the frame finds the background
    // picture when it starts.
    WorkingFolder folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(saveBackgroundPicture());
    {
        CMainFrame frame;
        frame.show();
        // Marks the drawing as changed without drawing anything; without a change, closing would
        // not ask.
        CCanvasBuilder(frame.view()).unsaved();
        struct Case {
            const char* what;
            std::function<void(QMessageBox&)> act;
            bool closes;
        };
        // The order matters: "No" really closes the window, so it has to come last, after the two
        // cases that keep it open.
        const std::vector<Case> cases = {
            {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
            {"close box", [](QMessageBox& box) { box.close(); }, false},
            {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Created before close(), which does not return until the box is answered, and new for
            // each case so the counts start from 0.
            BoxHandler handler(c.act);
            frame.close();
            // Yes, No and Cancel. Escape and the close box depend on the Cancel button, because Qt
            // maps both of them to it.
            EXPECT_EQ(handler.buttons, 3);
            EXPECT_TRUE(handler.hasCancel);
            EXPECT_EQ(frame.isVisible(), !c.closes);
        }
    }
}

// The end of an export in the background can come while a question is open; its
// box waits until the question is answered instead of covering it.
TEST(WaitingBoxes, ABoxAskedForWhileAQuestionIsOpenShowsOnceItIsAnswered) {
    WorkingFolder folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(saveBackgroundPicture());
    CMainFrame frame;
    frame.show();
    const QString question = QStringLiteral("文件已修改，是否保存？");
    const QString notice = QStringLiteral("“效果图.bmp”文件保存完毕！");
    // A log of what appeared and what was answered, in order. Were the notice to cover the
    // question, it would be logged ahead of 否.
    QStringList shown;
    bool noticeAsked = false;
    BoxHandler handler([&](QMessageBox& box) {
        // First sight of the question: it is logged and left open, and the notice is requested
        // meanwhile. The flag keeps later ticks from asking for a second notice.
        if (box.text() == question && !noticeAsked) {  // the question stays open a while
            shown << question;
            noticeAsked = true;
            // A zero timer fires from the question's own event loop, so showMessage is called
            // while the question is still up, as the end of a background export would do.
            QTimer::singleShot(0, &frame,
                               [&] { frame.host().showMessage(QString(), notice, MessageIcon::information); });
            return;
        }
        if (box.text() != question) shown << box.text();
        // Only the question has a No button, so its presence tells the two boxes apart; the notice
        // is dismissed with OK.
        if (QAbstractButton* no = box.button(QMessageBox::No)) {
            no->click();
            shown << QStringLiteral("否");
        } else {
            box.button(QMessageBox::Ok)->click();
        }
    });
    // Blocks until a later tick clicks No, and that answer must come back unchanged by the waiting
    // notice.
    EXPECT_EQ(frame.host().askYesNoCancel(QStringLiteral("提示"), question, MessageIcon::error), Answer::no);
    // Three entries make the complete run: the question, its answer and the notice, which may
    // appear after askYesNoCancel has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 3; }, 5000)) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown, (QStringList{question, QStringLiteral("否"), notice}));
}

// Copy offers the figure to other windows and programs: our own type with the
// figure's .map text, and a PNG and an SVG of it as drawn, no larger than it.
TEST_F(MainWindowTest, CopyPutsTheFigureAndItsPicturesOnTheSystemClipboard) {
    showAndActivate();
    drawLine();  // from (40, 40) to (120, 90), its end pixel left out
    QTest::keyClick(frame.get(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(view().copiedFigures().empty());

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QByteArray figures = data->data(QString::fromLatin1(kFiguresMimeType));
    // The bytes offered to other windows must be the very text the view pastes from.
    EXPECT_EQ(figures.toStdString(), view().copiedFigures());
    EXPECT_TRUE(figures.startsWith("Vemo "));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    // The line covers columns 40 to 119 and rows 40 to 89, so the picture is 120 - 40 = 80 by 90 -
    // 40 = 50 pixels.
    EXPECT_EQ(png.size(), QSize(80, 50));
    // Programs that ask for a plain image rather than for PNG data must get the same picture.
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), png.size());
    const QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("width=\"80\"")) << svg.left(400).toStdString();
}

// With two figures selected, the clipboard holds both, and its pictures are
// as large as where the two paint together.
TEST_F(MainWindowTest, CopyOfASelectionPutsAllOfItOnTheSystemClipboard) {
    showAndActivate();
    drawLine();  // from (40, 40) to (120, 90)
    // Draws the second line with raw pointer events, since drawLine() would put it in the same
    // place as the first.
    view().onMouseMove({200, 150});
    view().onLeftButtonDown({200, 150});
    view().onMouseMove({250, 200});
    view().onLeftButtonUp({250, 200});  // diagonal: its last pixel is (249, 199)
    ASSERT_EQ(view().document().drawing().figureCount(), 2);
    for (Figure* f = view().document().drawing().firstFigure; f; f = f->next)
        CCanvasBuilder(view()).drawing().setSelected(f, 1);
    QTest::keyClick(frame.get(), Qt::Key_C, Qt::ControlModifier);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ViewTransform readView;
    CDrawMap read{readView};
    // Parses the clipboard text back into a drawing, so the count comes from what another window
    // would read and not from this view.
    ASSERT_TRUE(read.readMapText(data->data(QString::fromLatin1(kFiguresMimeType)).toStdString()));
    EXPECT_EQ(read.figureCount(), 2);
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    // The two lines together reach from (40, 40) to (249, 199): 249 - 40 + 1 = 210 wide and 199 -
    // 40 + 1 = 160 high.
    EXPECT_EQ(png.size(), QSize(210, 160));
    EXPECT_TRUE(data->data(QStringLiteral("image/svg+xml")).contains("width=\"210\""));
}

// A second window pastes what the first one copied, through the system
// clipboard; cut there, the figure is still there to paste.
TEST_F(MainWindowTest, ASecondWindowPastesTheFigureCopiedInTheFirst) {
    showAndActivate();
    drawLine();
    // A name to recognise the figure by once it arrives in the other window.
    CCanvasBuilder(view()).currentFigure()->name = "line";
    CMainFrame second;
    // Must fail before the cut; otherwise the later paste would not show that the figure came from
    // the first window.
    EXPECT_FALSE(runCommand(cmd::editPaste, second));  // nothing on the clipboard yet

    // Cut rather than copy: the figure is gone from the first drawing, so the paste has to work
    // from the clipboard alone.
    QTest::keyClick(frame.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(view().document().drawing().isEmpty());
    ASSERT_TRUE(runCommand(cmd::editPaste, second));
    ASSERT_EQ(second.view().document().drawing().figureCount(), 1);
    EXPECT_EQ(second.view().document().drawing().firstFigure->name, "line");
    EXPECT_EQ(second.view().document().drawing().firstFigure->type, Line);

    // Pasting in the second window must not use the clipboard up, so the first window gets its
    // figure back.
    QTest::keyClick(frame.get(), Qt::Key_V, Qt::ControlModifier);  // and back into the first
    EXPECT_EQ(view().document().drawing().figureCount(), 1);
}
