#include "app/QtEditorHost.h"

#include "render/Surface.h"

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
    // A picture still being written is finished before the program goes.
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

void QtEditorHost::showMessage(const QString& caption, const QString& text, MessageIcon icon) {
    QMessageBox box(qtIconOf(icon), captionOrAppName(caption), text, QMessageBox::Ok, &window_);
    box.exec();
}

bool QtEditorHost::askYesNo(const QString& caption, const QString& text, MessageIcon icon) {
    QMessageBox box(qtIconOf(icon), captionOrAppName(caption), text,
                    QMessageBox::Yes | QMessageBox::No, &window_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<int> QtEditorHost::chooseColor() {
    const QColor chosen = QColorDialog::getColor(Qt::black, &window_, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return std::nullopt;
    return colorRefOf(chosen);
}

std::optional<QString> QtEditorHost::chooseFile(FileDialogKind kind) {
    QFileDialog dialog(&window_, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (kind == FileDialogKind::map) {
        // Open and Save As share this dialog, so a new name may be typed.
        dialog.setNameFilter(QStringLiteral("(*.map)"));
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setNameFilter(QStringLiteral("(*.bmp)"));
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
