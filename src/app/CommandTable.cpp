// Every command of the editor in one table: menus, the tool bar, the context
// menu and the accelerators are all built from it.
#include "app/CommandTable.h"

#include <algorithm>

#include <QRegularExpression>

#include "app/CommandIds.h"
#include "canvas/ChildView.h"

namespace {

// Enable rules and check marks, named for what they ask.
bool hasFigures(const CommandTarget& t) { return t.view().hasFigures(); }
// Save and Save As share this rule, while export, print and preview ask hasFigures instead; a
// change to what may be saved therefore leaves those three as they are.
bool canSave(const CommandTarget& t) { return t.view().canSave(); }
// Rows that act on the selected figure use this rule, from cut and copy to alignment and zoom to
// selection. Most context menu rows go without it.
bool hasCurrentFigure(const CommandTarget& t) { return t.view().hasCurrentFigure(); }
// Paste depends on a figure having been copied, not on one being current, so it can be enabled
// while cut, copy and delete are greyed.
bool hasCopiedFigure(const CommandTarget& t) { return t.view().hasCopiedFigure(); }
// The tool is a template argument, so each instance takes only the target and fits the same table
// column as the plain rules above.
template <ToolKind code>
bool toolEnabled(const CommandTarget& t) {
    return t.view().toolCommandEnabled(code);
}
// The view's drawing, grid and background picture switches are compared with 0 here to give the
// plain bool that a check mark needs.
bool drawingOn(const CommandTarget& t) { return t.view().drawingEnabled() != 0; }
bool gridOn(const CommandTarget& t) { return t.view().showGrid() != 0; }
bool backgroundPictureOn(const CommandTarget& t) { return t.view().showBackgroundPicture() != 0; }
bool statusBarOn(const CommandTarget& t) { return t.statusBarShown(); }
bool toolBarOn(const CommandTarget& t) { return t.toolBarShown(); }
template <ToolKind code>
bool toolChosen(const CommandTarget& t) {
    // The check mark is worked out from the view's current tool at each call. No row stores a
    // checked state, so none has to be cleared when another tool is chosen.
    return t.view().tool() == code;
}
bool canUndo(const CommandTarget& t) { return t.view().canUndo(); }
bool canRedo(const CommandTarget& t) { return t.view().canRedo(); }
// Only the undo and redo rows fill in this column. promptOf with a target then calls it instead of
// using the row's fixed prompt.
QString undoPrompt(const CommandTarget& t) { return t.view().undoPrompt(); }
QString redoPrompt(const CommandTarget& t) { return t.view().redoPrompt(); }
// "撤消 移动(&U)\tCtrl+Z": the step's name before the access key, where there is a step.
QString namingStep(const Command& command, const char* step) {
    QString text = QString::fromUtf8(command.text);
    // The text must contain "(&", as the undo and redo rows do, because that is where the name
    // goes in. A null step, meaning there is nothing to undo or redo, skips this and leaves the
    // fixed text, "撤消(&U)\tCtrl+Z".
    if (step) text.insert(text.indexOf(QLatin1String("(&")), QLatin1Char(' ') + QString::fromUtf8(step));
    return text;
}
// The view is asked for the step name at each call, so a menu or tool tip shows the current step
// only if its text is fetched again after the history changes.
QString undoText(const Command& c, const CommandTarget& t) { return namingStep(c, t.view().undoStepName()); }
QString redoText(const Command& c, const CommandTarget& t) { return namingStep(c, t.view().redoStepName()); }

// Together with toolEnabled and toolChosen this makes up a tool's behaviour. toolCommand
// instantiates all three with the same code, so a row cannot choose one tool and show the check
// mark of another.
template <ToolKind code>
void chooseTool(CommandTarget& t) {
    t.view().chooseTool(code);
}

// A tool's row: choosing it, its enable rule, and its check mark while it is
// the current tool, so that its tool button stays down.
template <ToolKind code>
Command toolCommand(int id, const char* text, const char* prompt = "") {
    // The empty fourth value means that tools have no accelerator. The last two members, current
    // prompt and current text, are left out, so promptOf and textOf fall back on the fixed
    // strings.
    return {id, text, prompt, "", chooseTool<code>, toolEnabled<code>, toolChosen<code>};
}

// Runs a CChildView operation.
template <void (CChildView::*operation)()>
void onView(CommandTarget& t) {
    (t.view().*operation)();
}

// clang-format off
const std::vector<Command> kCommands = {
    // 文件(&F)
    {cmd::fileNew, "新建(&N)\tCtrl+N", "新建一张图纸；提示保存当前图纸的改动\n新建", "Ctrl+N", onView<&CChildView::fileNew>, nullptr, nullptr},
    {cmd::fileOpen, "打开(&O)\tCtrl+O", "打开一个图纸文件\n打开", "Ctrl+O", onView<&CChildView::fileOpen>, nullptr, nullptr},
    {cmd::fileSave, "保存(&S)\tCtrl+S", "把图纸存入它的文件\n保存", "Ctrl+S", onView<&CChildView::fileSave>, canSave, nullptr},
    {cmd::fileSaveAs, "另存为(&A)\tCtrl+Shift+S", "", "Ctrl+Shift+S", onView<&CChildView::fileSaveAs>,
     canSave, nullptr},
    {cmd::exportPicture, "存为Bmp文件", "", "", onView<&CChildView::exportPicture>, hasFigures, nullptr},
    {cmd::settings, "设置", "", "", onView<&CChildView::editSettings>, nullptr, nullptr},
    {cmd::exportPictureFile, "导出图片(&E)...", "把整张图纸按当前放大倍数存为 PNG、SVG、PDF 或 BMP 文件\n导出图片", "",
     onView<&CChildView::exportPictureFile>, hasFigures, nullptr},
    {cmd::filePrint, "打印(&P)...\tCtrl+P", "打印整张图纸\n打印", "Ctrl+P", onView<&CChildView::printSheet>, hasFigures,
     nullptr},
    {cmd::filePrintPreview, "打印预览(&V)", "显示打印出来的样子\n打印预览", "", onView<&CChildView::previewPrint>,
     hasFigures, nullptr},
    {cmd::appExit, "退出(&X)\tCtrl+Q", "退出应用程序；提示保存文档\n退出", "Ctrl+Q",
     [](CommandTarget& t) { t.exitApplication(); }, nullptr, nullptr},

    // 编辑(&E)
    {cmd::editUndo, "撤消(&U)\tCtrl+Z", "撤消上一步操作\n撤消", "Ctrl+Z;Alt+Backspace",
     onView<&CChildView::undo>, canUndo, nullptr, undoPrompt, undoText},
    {cmd::editRedo, "重做(&R)\tCtrl+Y", "重做上次撤消的操作\n重做", "Ctrl+Y;Ctrl+Shift+Z",
     onView<&CChildView::redo>, canRedo, nullptr, redoPrompt, redoText},
    {cmd::editCut, "剪切(&T)\tCtrl+X", "剪切被选对象并将其置于剪贴板上\n剪切", "Ctrl+X",
     onView<&CChildView::cutCurrentFigure>, hasCurrentFigure, nullptr},
    {cmd::editCopy, "复制(&C)\tCtrl+C", "复制被选对象并将其置于剪贴板上\n复制", "Ctrl+C;Ctrl+Ins",
     onView<&CChildView::copyCurrentFigure>, hasCurrentFigure, nullptr},
    {cmd::editPaste, "粘贴(&P)\tCtrl+V", "插入剪贴板内容\n粘贴", "Ctrl+V;Shift+Ins",
     onView<&CChildView::pasteCopiedFigure>, hasCopiedFigure, nullptr},
    {cmd::editDelete, "删除(&D)\tDel", "删除被选对象，不放到剪贴板上\n删除", "Del;Shift+Del",
     onView<&CChildView::deleteCurrentFigure>, hasCurrentFigure, nullptr},
    // Accelerators of standard commands that nothing here handles: the keys are
    // taken and nothing happens.
    {cmd::nextPane, "", "", "F6", nullptr, nullptr, nullptr},
    {cmd::prevPane, "", "", "Shift+F6", nullptr, nullptr, nullptr},

    // 查看(&V)
    {cmd::viewStatusBar, "状态栏(&S)", "显示或隐藏状态栏\n显隐状态栏", "",
     [](CommandTarget& t) { t.toggleStatusBar(); }, nullptr, statusBarOn},
    {cmd::viewToolBar, "工具栏(&T)", "显示或隐藏工具栏\n显隐工具栏", "",
     [](CommandTarget& t) { t.toggleToolBar(); }, nullptr, toolBarOn},
    {cmd::toggleGrid, "网格", "", "", onView<&CChildView::toggleGrid>, nullptr, gridOn},
    {cmd::toggleBackgroundPicture, "背景图", "", "", onView<&CChildView::toggleBackgroundPicture>,
     nullptr, backgroundPictureOn},
    {cmd::changeBackgroundPicture, "更换背景图", "", "", onView<&CChildView::changeBackgroundPicture>,
     nullptr, nullptr},
    {cmd::changeBackgroundColor, "更换背景色", "", "", onView<&CChildView::changeBackgroundColor>,
     nullptr, nullptr},
    {cmd::zoomToSheet, "适合窗口\tCtrl+0", "放大或缩小到整张图纸正好在窗口中\n适合窗口", "Ctrl+0",
     onView<&CChildView::zoomToSheet>, nullptr, nullptr},
    {cmd::zoomToSelection, "选中对象", "放大或缩小到选中的图形正好在窗口中\n选中对象", "",
     onView<&CChildView::zoomToSelection>, hasCurrentFigure, nullptr},
    {cmd::zoomInStep, "", "", "Ctrl+=;Ctrl++", onView<&CChildView::zoomInStep>, nullptr, nullptr},
    {cmd::zoomOutStep, "", "", "Ctrl+-", onView<&CChildView::zoomOutStep>, nullptr, nullptr},

    // 基本图形绘制
    {cmd::toggleDrawing, "允许绘制", "打开或关闭画图和编辑\n允许绘制", "", onView<&CChildView::toggleDrawing>, nullptr, drawingOn},
    toolCommand<ToolKind::line>(cmd::toolLine, "直线", "画直线"),
    toolCommand<ToolKind::triangle>(cmd::toolTriangle, "三角形", "画三角形"),
    toolCommand<ToolKind::quadrilateral>(cmd::toolQuadrilateral, "四边形", "画四边形"),
    toolCommand<ToolKind::polyline>(cmd::toolPolyline, "折线", "画折线：单击加点，右键结束"),
    toolCommand<ToolKind::circle>(cmd::toolCircle, "圆形", "画圆形"),
    toolCommand<ToolKind::point>(cmd::toolPoint, "点", "固定大小的圆"),
    toolCommand<ToolKind::bitmap>(cmd::toolBitmap, "位图", "单击处放一个位图图形"),

    // 基本图形编辑
    toolCommand<ToolKind::select>(cmd::toolSelect, "选择对象", "选择图形，拖动图形或顶点"),
    {cmd::pickLineColor, "选择边线颜色", "", "", onView<&CChildView::pickLineColor>, hasCurrentFigure,
     nullptr},
    {cmd::pickFillColor, "选择填充色", "", "", onView<&CChildView::pickFillColor>, hasCurrentFigure,
     nullptr},
    {cmd::removeFill, "取消填充色", "", "", onView<&CChildView::removeFill>, hasCurrentFigure, nullptr},
    {cmd::pickTextColor, "选择字符颜色", "", "", onView<&CChildView::pickTextColor>, hasCurrentFigure,
     nullptr},
    {cmd::alignTop, "第一点顶对齐", "", "", onView<&CChildView::alignFirstPointsTop>, hasCurrentFigure,
     nullptr},
    {cmd::alignLeft, "第一点左对齐", "", "", onView<&CChildView::alignFirstPointsLeft>, hasCurrentFigure,
     nullptr},
    {cmd::sameSize, "四边形大小相同", "", "", onView<&CChildView::makeQuadrilateralsSameSize>,
     hasCurrentFigure, nullptr},

    // 基本操作
    toolCommand<ToolKind::pan>(cmd::toolPan, "移动", "拖动图纸，移动视图"),
    toolCommand<ToolKind::zoomIn>(cmd::toolZoomIn, "放大", "单击处放大视图"),
    toolCommand<ToolKind::zoomOut>(cmd::toolZoomOut, "缩小", "单击处缩小视图"),
    toolCommand<ToolKind::measure>(cmd::toolMeasure, "测距", "拖动测量两点间的距离"),

    // 帮助(&H)
    {cmd::appAbout, "关于 Vemo(&A)...", "显示程序信息，版本号和版权\n关于", "",
     [](CommandTarget& t) { t.showAbout(); }, nullptr, nullptr},
    {cmd::manual, "操作手册\tF1", "打开操作手册\n操作手册", "F1", [](CommandTarget& t) { t.showManual(); }, nullptr,
     nullptr},

    // 快速操作: the popup opens only with a current figure, so most need no rule.
    {cmd::ctxLineColor, "边线色", "", "", onView<&CChildView::pickLineColor>, nullptr, nullptr},
    {cmd::ctxTextColor, "字符色", "", "", onView<&CChildView::pickTextColor>, nullptr, nullptr},
    {cmd::ctxFillColor, "填充色", "", "", onView<&CChildView::pickFillColor>, nullptr, nullptr},
    {cmd::ctxRemoveFill, "无填充", "", "", onView<&CChildView::removeFill>, nullptr, nullptr},
    {cmd::ctxToBottom, "置底", "", "", onView<&CChildView::sendToBottom>, nullptr, nullptr},
    {cmd::ctxToTop, "置顶", "", "", onView<&CChildView::bringToTop>, nullptr, nullptr},
    {cmd::ctxProperties, "属性", "", "", onView<&CChildView::editProperties>, nullptr, nullptr},
    {cmd::ctxCopy, "复制", "", "", onView<&CChildView::copyCurrentFigure>, hasCurrentFigure, nullptr},
    {cmd::ctxPaste, "粘贴", "", "", onView<&CChildView::pasteCopiedFigure>, hasCopiedFigure, nullptr},
    {cmd::ctxDelete, "删除", "", "", onView<&CChildView::deleteCurrentFigure>, hasCurrentFigure,
     nullptr},
};
// clang-format on

MenuEntry item(int id) { return {MenuEntry::command, id}; }
// A separator carries no id, so code that walks a layout must look at the entry's kind before it
// looks up a command.
MenuEntry separator() { return {MenuEntry::separator}; }
// The id is 0 because a submenu only opens and has no row in the table. The entries are taken by
// value and moved into the result, so a braced list can be passed directly.
MenuEntry submenu(const char* title, std::vector<MenuEntry> entries) {
    return {MenuEntry::submenu, 0, title, std::move(entries)};
}

}  // namespace

// The table is constructed during this file's static initialisation, so it must not be asked for
// from the static initialisers of other files, which may run earlier.
const std::vector<Command>& commandTable() { return kCommands; }

// Searches from the top, so if two rows had the same id the later one would never be found; ids
// must stay unique. An unknown id gives null. The pointer leads into the constant table and stays
// good while the program runs.
const Command* findCommand(int id) {
    auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const Command& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

// A prompt can hold two parts split by a line break, and this keeps the first: "打开一个图纸文件\n打开"
// gives "打开一个图纸文件". Without a break the whole prompt is returned, and an empty one stays empty.
QString promptOf(const Command& command) { return QString::fromUtf8(command.prompt).section(QLatin1Char('\n'), 0, 0); }

namespace {

QString plainName(const QString& text) {
    // The shortcut after the tab is cut first, then the access key is removed with its brackets,
    // or a bare & alone. "打印(&P)...\tCtrl+P" becomes "打印...", keeping the dots.
    return text.section(QLatin1Char('\t'), 0, 0).remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
}

// Puts the shortcut in brackets after the plain name: "保存(&S)\tCtrl+S" gives "保存 (Ctrl+S)", while
// "直线", which has no tab, stays "直线". The keys come from the menu text, not from the accelerator
// column, so the two must be kept in step by hand.
QString toolTip(const QString& text) {
    const QString keys = text.section(QLatin1Char('\t'), 1);
    // Both values go to a single arg call, which fills the places in one pass, so a percent sign
    // and digit inside the name would not be taken for a place.
    return keys.isEmpty() ? plainName(text) : QStringLiteral("%1 (%2)").arg(plainName(text), keys);
}

}  // namespace

// Works from the fixed text, so undo gives "撤消" whatever the next step is. The same holds for the
// toolTipOf overload without a target.
QString plainNameOf(const Command& command) { return plainName(QString::fromUtf8(command.text)); }

QString toolTipOf(const Command& command) { return toolTip(QString::fromUtf8(command.text)); }

// A row without a currentText function has the same text in every state. Undo and redo have one,
// and it needs the target to learn the step's name.
QString textOf(const Command& command, const CommandTarget& target) {
    return command.currentText ? command.currentText(command, target) : QString::fromUtf8(command.text);
}

// Going through textOf brings the step's name into the tip: with a step called 移动, undo gives "撤消
// 移动 (Ctrl+Z)".
QString toolTipOf(const Command& command, const CommandTarget& target) { return toolTip(textOf(command, target)); }

QString promptOf(const Command& command, const CommandTarget& target) {
    // A prompt that comes from the target is returned whole. Only the fixed prompt is cut at its
    // line break, by the overload without a target.
    return command.currentPrompt ? command.currentPrompt(target) : promptOf(command);
}

// A row without a rule counts as enabled. This does not ask whether the row has an action: F6 has
// neither, so it is enabled here and yet runCommand refuses it.
bool isEnabled(const Command& command, const CommandTarget& target) {
    return command.enabled == nullptr || command.enabled(target);
}

namespace {

// What may run while a file is read in the background: commands that leave
// the drawing alone, and those that settle with the open themselves (Open
// asks to stop it, leaving stops it).
bool runsWhileOpening(int id) {
    // This is a list of exceptions: a new command is held back during an open until its id is
    // added here. Add only commands that neither change nor depend on the drawing being read.
    switch (id) {
    case cmd::fileOpen:
    case cmd::appExit:
    case cmd::viewToolBar:
    case cmd::viewStatusBar:
    case cmd::appAbout:
    case cmd::manual: return true;
    default: return false;
    }
}

}  // namespace

// Returns true if the command was run, which does not say that it achieved anything, since the
// actions report no result. An unknown id, a row without an action, a disabled command and one
// held back by an open all return false.
bool runCommand(int id, CommandTarget& target) {
    const Command* command = findCommand(id);
    // The enable rule is asked again here, so a command reached by a key or a stale menu is still
    // refused. The null test must come first, because the other two read the row.
    if (command == nullptr || command->run == nullptr || !isEnabled(*command, target)) return false;
    // The view is asked last, and only for commands that could otherwise run, so a disabled
    // command or one on the list above never reaches holdForOpen.
    if (!runsWhileOpening(id) && target.view().holdForOpen()) return false;
    command->run(target);
    // Called only after an action has run, never after a refusal. The target is used again here,
    // so no action may destroy it, not even the one that exits.
    target.commandDone();
    return true;
}

// Built at the first call and shared from then on. Entries hold only ids, so each needs a row in
// kCommands for its text, rule and action. The order here is independent of the order of the rows,
// and commands with only a key, such as zoomInStep, are left out.
const std::vector<MenuLayout>& menuBarLayout() {
    // clang-format off
    static const std::vector<MenuLayout> layout = {
        {"文件(&F)",
         {item(cmd::fileNew), item(cmd::fileOpen), item(cmd::fileSave), item(cmd::fileSaveAs),
          separator(), item(cmd::exportPicture), separator(), item(cmd::settings), separator(),
          item(cmd::exportPictureFile), item(cmd::filePrint), item(cmd::filePrintPreview), separator(),
          item(cmd::appExit)}},
        {"编辑(&E)",
         {item(cmd::editUndo), item(cmd::editRedo), separator(), item(cmd::editCut), item(cmd::editCopy),
          item(cmd::editPaste), item(cmd::editDelete)}},
        {"查看(&V)",
         {item(cmd::viewStatusBar), item(cmd::viewToolBar), item(cmd::toggleGrid), item(cmd::toggleBackgroundPicture),
          separator(), item(cmd::changeBackgroundPicture), item(cmd::changeBackgroundColor), separator(),
          item(cmd::zoomToSheet), item(cmd::zoomToSelection)}},
        {"基本图形绘制",
         {item(cmd::toggleDrawing), separator(), item(cmd::toolLine), item(cmd::toolTriangle),
          item(cmd::toolQuadrilateral), item(cmd::toolPolyline), item(cmd::toolCircle),
          item(cmd::toolPoint), separator(), item(cmd::toolBitmap)}},
        {"基本图形编辑",
         {item(cmd::toolSelect), separator(), item(cmd::pickLineColor),
          submenu("填充色", {item(cmd::pickFillColor), item(cmd::removeFill)}),
          item(cmd::pickTextColor), separator(), item(cmd::alignTop), item(cmd::alignLeft),
          item(cmd::sameSize)}},
        {"基本操作",
         {item(cmd::toolPan), item(cmd::toolZoomIn), item(cmd::toolZoomOut), item(cmd::toolMeasure)}},
        {"帮助(&H)", {item(cmd::appAbout), item(cmd::manual)}},
    };
    // clang-format on
    return layout;
}

// The buttons use the same ids as the menu bar, so a button and its menu item share one rule, one
// check mark and one action. Commands not listed here are reached through the menus or keys.
const MenuLayout& toolBarLayout() {
    static const MenuLayout layout = {
        "工具栏",
        {item(cmd::fileNew),
         item(cmd::fileOpen),
         item(cmd::fileSave),
         separator(),
         item(cmd::editUndo),
         item(cmd::editRedo),
         separator(),
         item(cmd::editCut),
         item(cmd::editCopy),
         item(cmd::editPaste),
         separator(),
         item(cmd::toggleDrawing),
         separator(),
         item(cmd::toolLine),
         item(cmd::toolTriangle),
         item(cmd::toolQuadrilateral),
         item(cmd::toolPolyline),
         item(cmd::toolCircle),
         item(cmd::toolPoint),
         item(cmd::toolBitmap),
         separator(),
         item(cmd::toolSelect),
         separator(),
         item(cmd::toolPan),
         item(cmd::toolZoomIn),
         item(cmd::toolZoomOut),
         item(cmd::toolMeasure)},
    };
    return layout;
}

// These entries have ids of their own, although copying, for example, runs the same view operation
// as in the edit menu. A rule changed on one row therefore does not reach the other. None of these
// ids is in runsWhileOpening, so the whole popup is subject to holdForOpen.
const MenuLayout& contextMenuLayout() {
    static const MenuLayout layout = {
        "快速操作",
        {item(cmd::ctxLineColor), item(cmd::ctxTextColor), item(cmd::ctxFillColor), item(cmd::ctxRemoveFill),
         separator(), item(cmd::ctxToBottom), item(cmd::ctxToTop), separator(), item(cmd::ctxProperties), separator(),
         item(cmd::ctxCopy), item(cmd::ctxPaste), item(cmd::ctxDelete)},
    };
    return layout;
}
