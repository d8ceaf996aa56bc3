// "存为Bmp文件": the command marks an export as pending, and the next paint,
// once the window shows the sheet's corner, takes a copy of the sheet for a
// worker thread that paints it band by band into "效果图.bmp". "导出图片" hands
// a copy to a worker at once, which paints it in the chosen file's format and
// writes it, without the selection's marks. A large sheet takes seconds to paint; on the worker the editor
// stays responsive meanwhile, and later edits cannot reach a half-made file.
// Printing paints the sheet onto the pages the host asks for, without the
// selection's marks.
#include <filesystem>
#include <memory>
#include <new>

#include <QDir>
#include <QFileInfo>

#include "canvas/ChildView.h"
#include "model/Gbk.h"
#include "model/Texts.h"
#include "render/BmpWriter.h"
#include "render/SheetFiles.h"

namespace {

// The sheet as it stood when the export was asked for: the worker paints this
// copy, never the drawing the user goes on editing.
struct SheetSnapshot {
    ViewTransform view;
    CDrawMap drawing{view};
    QImage backgroundPicture;
    SheetLook look;
};

// What the worker found, read back on the user-interface thread.
struct ExportOutcome {
    bool painted = false;  // false: nothing to write, for the reason in problem
    bool written = false;
    QString problem;
    QString error;
    QString pictureNotice;
};

std::shared_ptr<SheetSnapshot> snapshotOf(const SheetLook& look, const CDrawMap& drawing) {
    auto snapshot = std::make_shared<SheetSnapshot>();
    snapshot->view = drawing.view();
    snapshot->drawing.copyFrom(drawing);
    snapshot->look = look;
    if (look.backgroundPicture) snapshot->backgroundPicture = *look.backgroundPicture;  // shared, not copied
    snapshot->look.backgroundPicture = &snapshot->backgroundPicture;
    return snapshot;
}

// Paints and writes the file on the worker, with a renderer of its own.
void paintAndWrite(SheetSnapshot& snapshot, PictureFormat format, int bmpBits, SelectionMarks marks,
                   const QString& path, ExportOutcome& outcome) {
    CFigureRenderer renderer;
    PaintedSheet painted;
    painted.bmpBits = bmpBits;
    painted.marks = marks;
    outcome.painted = paintSheetFor(format, snapshot.look, snapshot.drawing, renderer, path, painted, &outcome.problem);
    if (outcome.painted) outcome.written = writeSheetFile(painted, path, &outcome.error);
    outcome.pictureNotice = renderer.takePictureNotice();
}

}  // namespace

void CChildView::exportPicture() {
    if (!hasFigures()) return;
    // Refused before anything changes, the view included.
    const int bits = bmpBitsForDepth(host.displayColorDepth());
    if (const QString problem = sheetFileProblem(PictureFormat::bmp, bits, sheetLook(), drawing); !problem.isEmpty()) {
        host.showMessage(QString(), problem, MessageIcon::warning);
        return;
    }
    exportPending_ = 1;
    // The view stays so after the export.
    bringSheetCornerIntoView(view_);
    host.requestRepaint();
}

void CChildView::exportIfPending() {
    if (!exportPending_) return;
    exportPending_ = 0;
    // Both would write the same file; the second waits for the user to ask again.
    if (exportRunning) {
        host.showMessage(QString(), QStringLiteral("上一次的“效果图.bmp”还在保存，请稍后再导出。"),
                         MessageIcon::warning);
        return;
    }
    const QString path = QDir::current().absoluteFilePath(QString::fromUtf8(texts::kExportFile));
    exportRunning = true;
    // The canvas as shown, the selection's marks included.
    exportInBackground(PictureFormat::bmp, SelectionMarks::shown, path, QString::fromUtf8(texts::kExportDone),
                       QStringLiteral("效果图没有保存。"), [this] { exportRunning = false; });
}

void CChildView::exportPictureFile() {
    if (!hasFigures()) return;
    const std::optional<QString> path = host.chooseFile(FileDialogKind::picture);
    if (!path) return;
    const std::optional<PictureFormat> format = pictureFormatOf(*path);
    if (!format) {
        host.showMessage(QString(), QStringLiteral("不支持的图片格式“%1”：请选择 PNG、SVG、PDF 或 BMP。").arg(*path),
                         MessageIcon::warning);
        return;
    }
    // The sheet as "存为Bmp文件" takes it, the view left so afterwards.
    const int bits = bmpBitsForDepth(host.displayColorDepth());
    if (const QString problem = sheetFileProblem(*format, bits, sheetLook(), drawing); !problem.isEmpty()) {
        host.showMessage(QString(), problem, MessageIcon::warning);
        return;
    }
    bringSheetCornerIntoView(view_);
    host.requestRepaint();
    const QString name = QFileInfo(*path).fileName();
    exportInBackground(*format, SelectionMarks::leftOut, *path, QStringLiteral("“%1”文件保存完毕！").arg(name),
                       QStringLiteral("图片没有保存。"), [] {});
}

void CChildView::exportInBackground(PictureFormat format, SelectionMarks marks, const QString& path,
                                    const QString& doneText, const QString& failedText,
                                    std::function<void()> finished) {
    std::shared_ptr<SheetSnapshot> snapshot;
    try {
        snapshot = snapshotOf(sheetLook(), drawing);
    } catch (const std::bad_alloc&) {
        finished();
        host.showMessage(QString(), failedText + QStringLiteral("内存不足，无法复制图形。"), MessageIcon::error);
        return;
    }
    const int bits = bmpBitsForDepth(host.displayColorDepth());
    auto outcome = std::make_shared<ExportOutcome>();
    host.runInBackground([snapshot, format, bits, marks, path,
                          outcome] { paintAndWrite(*snapshot, format, bits, marks, path, *outcome); },
                         // this is safe here: the host never calls done after the canvas is gone.
                         [this, doneText, failedText, finished, outcome] {
                             finished();
                             if (!outcome->pictureNotice.isEmpty()) host.setStatusText(outcome->pictureNotice);
                             if (!outcome->painted) {  // an empty sheet ends the export without a word
                                 if (!outcome->problem.isEmpty())
                                     host.showMessage(QString(), outcome->problem, MessageIcon::warning);
                             } else if (outcome->written) {
                                 host.showMessage(QString(), doneText, MessageIcon::information);
                             } else {
                                 host.showMessage(QString(), failedText + outcome->error, MessageIcon::error);
                             }
                         });
}

PrintJob CChildView::printJob() {
    PrintJob job;
    job.title = QString::fromStdString(gbk::toUtf8(document_.sheet().title));
    if (!document_.filePath().empty())
        job.pdfFileName =
            QString::fromStdString(std::filesystem::path(document_.filePath()).replace_extension(".pdf").string());
    job.landscape = sheetWidth() > sheetHeight();
    job.paintPage = [this](QPainter& painter, const QRectF& page) {
        paintSheetOnPage(painter, page, sheetLook(), drawing, renderer_);
    };
    return job;
}

void CChildView::printSheet() {
    if (hasFigures()) host.print(printJob(), false);
}

void CChildView::previewPrint() {
    if (hasFigures()) host.print(printJob(), true);
}
