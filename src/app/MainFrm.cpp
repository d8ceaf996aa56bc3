#include "app/MainFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "app/CanvasWidget.h"
#include "app/CommandIds.h"
#include "app/Cursors.h"
#include "app/Dialogs.h"
#include "app/HelpWindow.h"
#include "app/Menus.h"
#include "app/QtEditorHost.h"
#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

QLabel* makeLockPane(QWidget* parent) {
    auto* pane = new QLabel(parent);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("大写")) + 12);
    return pane;
}

}  // namespace

CMainFrame::CMainFrame() {
    setWindowTitle(QString::fromUtf8(texts::kAppName));
    setWindowIcon(appIcon());
    host_ = std::make_unique<QtEditorHost>(*this, *this);
    createStatusBar();
    createCanvas();
    createMenus();
    createToolBar();
    createAccelerators();
    updateFromEditor();
    setAcceptDrops(true);
    resize(960, 640);  // when it is not maximized
    // Key presses anywhere in the window can change a lock key.
    qApp->installEventFilter(this);
    showLockKeys(readLockKeys());
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    canvas_->attach(nullptr);
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setAccessibleName(QStringLiteral("状态栏"));
    messagePane_ = new QLabel(QString::fromUtf8(texts::kReady), bar);
    messagePane_->setTextInteractionFlags(Qt::NoTextInteraction);
    // Texts of any length fit without laying the bar out again at every move.
    messagePane_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(messagePane_, 1);
    capsPane_ = makeLockPane(bar);
    numPane_ = makeLockPane(bar);
    scrollPane_ = makeLockPane(bar);
    bar->addPermanentWidget(capsPane_);
    bar->addPermanentWidget(numPane_);
    bar->addPermanentWidget(scrollPane_);
    host_->setMessagePane(messagePane_);
}

void CMainFrame::createCanvas() {
    canvas_ = new CCanvasWidget(this);
    setCentralWidget(canvas_);
    host_->setCanvas(canvas_);
    // The canvas's constructor may already ask the host for a message box.
    view_ = std::make_unique<CChildView>(*host_);
    canvas_->attach(view_.get());
    // Whatever gives the frame the focus gives it to the canvas.
    setFocusProxy(canvas_);
    canvas_->setFocus();
}

void CMainFrame::createMenus() {
    menuBar()->setAccessibleName(QStringLiteral("菜单栏"));
    buildMenuBar(*menuBar(), *this);
    showRecentFiles();
    for (QAction* action : menuBar()->actions()) {
        if (QMenu* menu = action->menu()) connect(menu, &QMenu::aboutToHide, this, &CMainFrame::showReady);
    }
}

void CMainFrame::createToolBar() {
    toolBar_ = addToolBar(QString());
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMovable(false);
    buildToolBar(*toolBar_, *menuBar());
    // Every gesture on the canvas may change what the buttons allow; every
    // change of the document may change them and the title.
    connect(canvas_, &CCanvasWidget::handled, this, &CMainFrame::updateFromEditor);
    view_->document().listen([this](const DocumentChange&) { updateFromEditor(); });
}

void CMainFrame::updateFromEditor() {
    refreshActions(toolBar_->actions(), *this);
    showDocumentTitle();
    noteCurrentFile();
}

void CMainFrame::createAccelerators() {
    for (const Command& command : commandTable()) {
        const QString keys = QString::fromUtf8(command.keys);
        if (keys.isEmpty()) continue;
        const int id = command.id;
        for (const QString& key : keys.split(QLatin1Char(';'))) {
            auto* shortcut = new QShortcut(QKeySequence(key, QKeySequence::PortableText), this);
            shortcut->setContext(Qt::WindowShortcut);
            // The enable rule is asked at the moment the key acts.
            connect(shortcut, &QShortcut::activated, this, [this, id] { runCommand(id, *this); });
        }
    }
}

void CMainFrame::showReady() { messagePane_->setText(QString::fromUtf8(texts::kReady)); }

void CMainFrame::showLockKeys(const std::optional<LockKeyState>& state) {
    const LockKeyState s = state.value_or(LockKeyState{});
    struct Pane {
        QLabel* label;
        bool on;
        const char* text;
    };
    for (const Pane& pane :
         {Pane{capsPane_, s.caps, "大写"}, Pane{numPane_, s.num, "数字"}, Pane{scrollPane_, s.scroll, "滚动"}}) {
        pane.label->setVisible(state.has_value());
        pane.label->setText(pane.on ? QString::fromUtf8(pane.text) : QString());
    }
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // A highlighted menu item shows its prompt; leaving it brings back "就绪".
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty()) showReady();
        else messagePane_->setText(tip);
        return true;
    }
    if (event->type() == QEvent::WindowActivate) showLockKeys(readLockKeys());
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && watched == static_cast<QObject*>(windowHandle()))
        showLockKeys(readLockKeys());
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The canvas goes with the window; first it asks about unsaved changes,
    // and Cancel keeps the editor open.
    if (!canvasDestroyed_) {
        if (!view_->confirmClose()) {
            event->ignore();
            return;
        }
        canvasDestroyed_ = true;
    }
    if (help_ != nullptr) help_->close();
    event->accept();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // After the window has been painted, so that the boxes stand in front of it.
    QTimer::singleShot(0, this, [this] { host_->showWaitingMessages(); });
}

void CMainFrame::showAbout() {
    CAboutDialog about(this);
    about.exec();
}

void CMainFrame::showManual() {
    if (help_ == nullptr) help_ = new CHelpWindow(this);
    help_->showTopic(cmd::manualTopic);
}

void CMainFrame::exitApplication() { close(); }

// Asked of the bar's own switch, so the answer holds while the window is hidden.
void CMainFrame::toggleStatusBar() { statusBar()->setVisible(statusBar()->isHidden()); }

bool CMainFrame::statusBarShown() const { return !statusBar()->isHidden(); }

void CMainFrame::toggleToolBar() { toolBar_->setVisible(toolBar_->isHidden()); }

bool CMainFrame::toolBarShown() const { return !toolBar_->isHidden(); }
