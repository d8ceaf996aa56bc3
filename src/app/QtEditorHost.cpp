#include "app/QtEditorHost.h"

#include <utility>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "app/CommandTable.h"
#include "app/Dialogs.h"
#include "app/Menus.h"
#include "model/Texts.h"
#include "render/SheetFiles.h"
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

void QtEditorHost::offerToClipboard(const ClipboardOffer& offer) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kFiguresMimeType),
                  QByteArray(offer.figures.data(), qsizetype(offer.figures.size())));
    if (!offer.picture.isNull()) {
        // The PNG bytes themselves, and the picture for programs that ask for
        // another image type.
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (offer.picture.save(&out, "PNG")) data->setData(QStringLiteral("image/png"), png);
        data->setImageData(offer.picture);
    }
    if (!offer.svg.isEmpty()) data->setData(QStringLiteral("image/svg+xml"), offer.svg);
    QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it
}

std::string QtEditorHost::figuresOnClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(QString::fromLatin1(kFiguresMimeType))) return {};
    const QByteArray bytes = data->data(QString::fromLatin1(kFiguresMimeType));
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The enable rule of Paste asks often: the types on offer answer it, without
// the data being sent.
bool QtEditorHost::clipboardHoldsFigures() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromLatin1(kFiguresMimeType));
}

void QtEditorHost::setStatusText(const QString& text) {
    if (messagePane_) messagePane_->setText(text);
}

QSize QtEditorHost::canvasWindowSize() const { return canvas_ ? canvas_->size() : QSize(); }

// A box asked for before the main window is up would stand alone on an empty
// screen; it waits until the window shows. One asked for while a dialog is open
// (the end of an export in the background, say) would cover the question being
// asked; it waits until that dialog closes.
void QtEditorHost::showMessage(const QString& caption, const QString& text, MessageIcon icon) {
    if (!window_.isVisible()) {
        waitingMessages_.push_back({caption, text, icon});
        return;
    }
    if (QWidget* open = QApplication::activeModalWidget()) {
        waitingMessages_.push_back({caption, text, icon});
        showWaitingMessagesAfter(*open);
        return;
    }
    runMessageBox(&window_, qtIconOf(icon), captionOrAppName(caption), text, QMessageBox::Ok);
}

void QtEditorHost::showWaitingMessagesAfter(QWidget& dialog) {
    auto showSoon = [this] { QTimer::singleShot(0, &window_, [this] { showWaitingMessages(); }); };
    if (auto* asking = qobject_cast<QDialog*>(&dialog))
        QObject::connect(asking, &QDialog::finished, &window_, showSoon, Qt::SingleShotConnection);
    else QObject::connect(&dialog, &QObject::destroyed, &window_, showSoon);
}

void QtEditorHost::showWaitingMessages() {
    const std::vector<WaitingMessage> waiting = std::exchange(waitingMessages_, {});
    for (const WaitingMessage& m : waiting) showMessage(m.caption, m.text, m.icon);
}

bool QtEditorHost::askYesNo(const QString& caption, const QString& text, MessageIcon icon) {
    return runMessageBox(&window_, qtIconOf(icon), captionOrAppName(caption), text, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::Yes) == QMessageBox::Yes;
}

Answer QtEditorHost::askYesNoCancel(const QString& caption, const QString& text, MessageIcon icon) {
    return askWithAnswers(caption, text, icon, {});
}

Answer QtEditorHost::askWithAnswers(const QString& caption, const QString& text, MessageIcon icon,
                                    const AnswerTexts& answers) {
    QList<ButtonText> texts;
    for (const ButtonText& named : {ButtonText{QMessageBox::Yes, answers.yes}, ButtonText{QMessageBox::No, answers.no},
                                    ButtonText{QMessageBox::Cancel, answers.cancel}})
        if (!named.text.isEmpty()) texts << named;
    switch (runMessageBox(&window_, qtIconOf(icon), captionOrAppName(caption), text,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                          QMessageBox::Cancel, texts)) {
    case QMessageBox::Yes: return Answer::yes;
    case QMessageBox::No: return Answer::no;
    default: return Answer::cancel;  // Cancel, Escape, the close box
    }
}

std::optional<int> QtEditorHost::chooseColor() {
    const QColor chosen = QColorDialog::getColor(Qt::black, &window_);
    if (!chosen.isValid()) return std::nullopt;
    return colorRefOf(chosen);
}

std::optional<QString> QtEditorHost::chooseFile(FileDialogKind kind) {
    if (kind == FileDialogKind::picture) return choosePictureFile();
    const bool saving = kind == FileDialogKind::saveMap;
    QFileDialog dialog(&window_, saving ? QStringLiteral("另存为") : QStringLiteral("打开"));
    fitQtFileDialog(dialog);
    if (kind == FileDialogKind::backgroundPicture) {
        dialog.setNameFilter(QStringLiteral("(*.bmp)"));
    } else {
        dialog.setNameFilters({QStringLiteral("Vemo 图形文件 (*.map)"), QStringLiteral("所有文件 (*)")});
    }
    if (saving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // No default suffix: the canvas adds ".map" by a rule of its own.
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

namespace {

struct PictureFilter {
    PictureFormat format;
    const char* filter;
};
constexpr PictureFilter kPictureFilters[] = {
    {PictureFormat::png, "PNG 图片 (*.png)"},
    {PictureFormat::svg, "SVG 矢量图 (*.svg)"},
    {PictureFormat::pdf, "PDF 文档 (*.pdf)"},
    {PictureFormat::bmp, "BMP 图片 (*.bmp)"},
};

PictureFormat formatOfFilter(const QString& filter) {
    for (const PictureFilter& f : kPictureFilters)
        if (filter == QString::fromUtf8(f.filter)) return f.format;
    return PictureFormat::png;
}

}  // namespace

// A name without one of the four extensions gets the chosen filter's. That is
// done here, not by the dialog's default suffix: a desktop's dialog asks about
// the name as typed and Qt adds the suffix to its answer afterwards, so the
// file really written would never be asked about.
std::optional<QString> QtEditorHost::choosePictureFile() {
    QFileDialog dialog(&window_, QStringLiteral("导出图片"));
    fitQtFileDialog(dialog);
    QStringList filters;
    for (const PictureFilter& f : kPictureFilters) filters << QString::fromUtf8(f.filter);
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString chosen = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
        QString path = chosen;
        if (!pictureFormatOf(path)) path += QLatin1Char('.') + extensionOf(formatOfFilter(dialog.selectedNameFilter()));
        if (mayWriteCompletedName(*this, dialog.windowTitle(), chosen, path)) return path;
    }
}

namespace {

// False when the printer or its file cannot be started.
bool printPages(QPrinter& printer, const PrintJob& job) {
    QPainter painter(&printer);
    if (!painter.isActive()) return false;
    job.paintPage(painter, QRectF(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size()));
    return true;
}

}  // namespace

void QtEditorHost::print(const PrintJob& job, bool preview) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(job.title);
    printer.setPageOrientation(job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (preview) {
        QPrintPreviewDialog dialog(&printer, &window_);
        dialog.setWindowTitle(QStringLiteral("打印预览"));
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&job](QPrinter* shown) { printPages(*shown, job); });
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, &window_);
    dialog.setWindowTitle(QStringLiteral("打印"));
    // Qt proposes a file in the working or home folder; the drawing's own folder
    // is where its PDF belongs. The printer chosen stays the default one.
    if (auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        fileName != nullptr && !job.pdfFileName.isEmpty())
        fileName->setText(job.pdfFileName);
    if (dialog.exec() == QDialog::Accepted && !printPages(printer, job))
        showMessage(QString(),
                    printer.outputFileName().isEmpty()
                        ? QStringLiteral("无法打印：打印机没有准备好。")
                        : QStringLiteral("无法打印到文件“%1”：请检查文件名和文件夹。").arg(printer.outputFileName()),
                    MessageIcon::error);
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

QMenu* QtEditorHost::buildContextMenu() { return buildMenu(contextMenuLayout(), &window_, commands_); }

void QtEditorHost::showContextMenu(Point screenPosition) {
    std::unique_ptr<QMenu> menu(buildContextMenu());
    menu->exec(QPoint(screenPosition.x, screenPosition.y));
}

void QtEditorHost::runInBackground(std::function<void()> work, std::function<void()> done) {
    QThread* worker = QThread::create(std::move(work));
    workers_.push_back(worker);
    QObject::connect(
        worker, &QThread::finished, threadReceiver_.get(),
        [this, worker, done = std::move(done)] {
            std::erase(workers_, worker);
            worker->deleteLater();
            if (done) done();
        },
        Qt::QueuedConnection);
    worker->start();
}

void QtEditorHost::repeatWhile(std::function<bool()> tick) {
    auto* timer = new QTimer(threadReceiver_.get());  // goes with the host, unfired
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tick = std::move(tick)] {
        if (tick()) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

// The button is made once and shown while some work can be stopped; the
// cancel call it makes is the latest one given. Escape reaches the canvas,
// which stops the work itself.
void QtEditorHost::showProgress(const QString& text, std::function<void()> cancel) {
    setStatusText(text);
    cancel_ = std::move(cancel);
    auto runCancel = [this] {
        if (std::function<void()> cancel = std::exchange(cancel_, nullptr)) cancel();
    };
    auto* bar = messagePane_ ? qobject_cast<QStatusBar*>(messagePane_->parentWidget()) : nullptr;
    if (!cancelButton_ && bar) {
        cancelButton_ = new QPushButton(QStringLiteral("取消"), bar);
        cancelButton_->setFocusPolicy(Qt::NoFocus);  // the canvas keeps the keyboard
        bar->addWidget(cancelButton_);               // after the status line, which stretches
        QObject::connect(cancelButton_, &QPushButton::clicked, cancelButton_, runCancel);
    }
    if (cancelButton_) cancelButton_->show();
}

void QtEditorHost::endProgress() {
    cancel_ = nullptr;
    if (cancelButton_) cancelButton_->hide();
}

int QtEditorHost::displayColorDepth() {
    const QScreen* screen = window_.screen();
    return screen != nullptr ? screen->depth() : 32;
}
