#include "app/QtEditorHost.h"

#include <utility>

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "app/CommandTable.h"
#include "app/Dialogs.h"
#include "app/Menus.h"
#include "model/Texts.h"
#include "render/Surface.h"

namespace {

QMessageBox::Icon qtIconOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::information: return QMessageBox::Information;
    case MessageIcon::warning: return QMessageBox::Warning;
    case MessageIcon::error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Boxes without a caption of their own carry the application's name.
QString captionOrAppName(const QString& caption) {
    return caption.isEmpty() ? QString::fromUtf8(texts::kAppName) : caption;
}

}  // namespace

QtEditorHost::QtEditorHost(QWidget& window, CommandTarget& commands)
    : window_(window), commands_(commands), threadReceiver_(std::make_unique<QObject>()) {}

QtEditorHost::~QtEditorHost() {
    // A picture still being written is finished before the program goes; its
    // done call, queued on threadReceiver_, goes with it unrun, so it never
    // reaches the canvas, which is already gone.
    for (QThread* worker : workers_) worker->wait();
    threadReceiver_.reset();
    for (QThread* worker : workers_) delete worker;
}

void QtEditorHost::setCanvas(QWidget* canvas) { canvas_ = canvas; }
void QtEditorHost::setMessagePane(QLabel* pane) { messagePane_ = pane; }

void QtEditorHost::requestRepaint() {
    if (canvas_) canvas_->update();  // pending repaints coalesce into one paint
}

void QtEditorHost::setStatusText(const QString& text) {
    if (messagePane_) messagePane_->setText(text);
}

// A box asked for before the main window is up would stand alone on an empty
// screen; it waits until the window shows.
void QtEditorHost::showMessage(const QString& caption, const QString& text, MessageIcon icon) {
    if (!window_.isVisible()) {
        waitingMessages_.push_back({caption, text, icon});
        return;
    }
    runMessageBox(&window_, qtIconOf(icon), captionOrAppName(caption), text, QMessageBox::Ok);
}

void QtEditorHost::showWaitingMessages() {
    const std::vector<WaitingMessage> waiting = std::exchange(waitingMessages_, {});
    for (const WaitingMessage& m : waiting) showMessage(m.caption, m.text, m.icon);
}

bool QtEditorHost::askYesNo(const QString& caption, const QString& text, MessageIcon icon) {
    return runMessageBox(&window_, qtIconOf(icon), captionOrAppName(caption), text,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

Answer QtEditorHost::askYesNoCancel(const QString& caption, const QString& text, MessageIcon icon) {
    switch (runMessageBox(&window_, qtIconOf(icon), captionOrAppName(caption), text,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                          QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::yes;
    case QMessageBox::No: return Answer::no;
    default: return Answer::cancel;  // Cancel, Escape, the close box
    }
}

std::optional<int> QtEditorHost::chooseColor() {
    const QColor chosen = QColorDialog::getColor(Qt::black, &window_, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return std::nullopt;
    return colorRefOf(chosen);
}

std::optional<QString> QtEditorHost::chooseFile(FileDialogKind kind) {
    const bool saving = kind == FileDialogKind::saveMap;
    QFileDialog dialog(&window_, saving ? QStringLiteral("另存为") : QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (kind == FileDialogKind::backgroundPicture) {
        dialog.setNameFilter(QStringLiteral("(*.bmp)"));
    } else {
        dialog.setNameFilters({QStringLiteral("Vemo 图形文件 (*.map)"), QStringLiteral("所有文件 (*)")});
    }
    if (saving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The canvas adds the extension and asks about the file it will really write.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

bool QtEditorHost::runSettingsDialog(SettingsValues& values) {
    CSettingsDialog dialog(&window_);
    dialog.setValues(values);
    if (dialog.exec() != QDialog::Accepted) return false;
    values = dialog.values();
    return true;
}

bool QtEditorHost::runPropertiesDialog(PropertiesValues& values) {
    CFigurePropertiesDialog dialog(&window_);
    dialog.setValues(values);
    if (dialog.exec() != QDialog::Accepted) return false;
    values = dialog.values();
    return true;
}

QMenu* QtEditorHost::buildContextMenu() {
    return buildMenu(contextMenuLayout(), &window_, commands_);
}

void QtEditorHost::showContextMenu(Point screenPosition) {
    std::unique_ptr<QMenu> menu(buildContextMenu());
    menu->exec(QPoint(screenPosition.x, screenPosition.y));
}

void QtEditorHost::runInBackground(std::function<void()> work, std::function<void()> done) {
    QThread* worker = QThread::create(std::move(work));
    workers_.push_back(worker);
    QObject::connect(worker, &QThread::finished, threadReceiver_.get(),
                     [this, worker, done = std::move(done)] {
                         std::erase(workers_, worker);
                         worker->deleteLater();
                         if (done) done();
                     },
                     Qt::QueuedConnection);
    worker->start();
}

int QtEditorHost::displayColorDepth() {
    const QScreen* screen = window_.screen();
    return screen != nullptr ? screen->depth() : 32;
}
