// "存为Bmp文件": the command marks an export as pending, the next paint paints
// the sheet as the window shows it band by band into "效果图.bmp"'s temporary
// file, and a worker thread flushes it to the disk and puts it in place.
// "导出图片" paints the sheet in the chosen file's format at once and has a
// worker write it; printing paints it onto the pages the host asks for.
#include <memory>

#include <QDir>
#include <QFileInfo>

#include "canvas/ChildView.h"
#include "model/Gbk.h"
#include "model/Texts.h"
#include "render/BmpWriter.h"
#include "render/SheetFiles.h"

namespace {

// What the worker found, read back on the user-interface thread.
struct ExportOutcome {
    bool written = false;
    QString error;
};

}  // namespace

void CChildView::exportPicture() {
    if (!hasFigures()) return;
    // Refused before anything changes, the view included.
    const int bits = bmpBitsForDepth(host.displayColorDepth());
    if (const QString problem = sheetFileProblem(PictureFormat::bmp, bits, sheetLook(), drawing); !problem.isEmpty()) {
        host.showMessage(QString(), problem, MessageIcon::warning);
        return;
    }
    exportPending = 1;
    // The view stays so after the export.
    bringSheetCornerIntoView(view);
    host.requestRepaint();
}

void CChildView::exportIfPending() {
    if (!exportPending) return;
    exportPending = 0;
    // Both would write the same file; the second waits for the user to ask again.
    if (exportRunning) {
        host.showMessage(QString(), QStringLiteral("上一次的“效果图.bmp”还在保存，请稍后再导出。"),
                         MessageIcon::warning);
        return;
    }
    const QString path = QDir::current().absoluteFilePath(QString::fromUtf8(texts::kExportFile));
    auto painted = std::make_shared<PaintedSheet>();
    painted->bmpBits = bmpBitsForDepth(host.displayColorDepth());
    QString problem;
    if (!paintSheetFor(PictureFormat::bmp, sheetLook(), drawing, renderer, path, *painted, &problem)) {
        // an empty sheet ends the export without a word
        if (!problem.isEmpty()) host.showMessage(QString(), problem, MessageIcon::warning);
        return;
    }
    auto outcome = std::make_shared<ExportOutcome>();
    exportRunning = true;
    host.runInBackground(
        [painted, path, outcome] { outcome->written = writeSheetFile(*painted, path, &outcome->error); },
        // this is safe here: the host never calls done after the canvas is gone.
        [this, outcome] {
            exportRunning = false;
            if (outcome->written)
                host.showMessage(QString(), QString::fromUtf8(texts::kExportDone), MessageIcon::information);
            else
                host.showMessage(QString(), QStringLiteral("效果图没有保存。%1").arg(outcome->error),
                                 MessageIcon::error);
        });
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
    auto painted = std::make_shared<PaintedSheet>();
    painted->bmpBits = bmpBitsForDepth(host.displayColorDepth());
    if (const QString problem = sheetFileProblem(*format, painted->bmpBits, sheetLook(), drawing); !problem.isEmpty()) {
        host.showMessage(QString(), problem, MessageIcon::warning);
        return;
    }
    bringSheetCornerIntoView(view);
    host.requestRepaint();
    QString problem;
    if (!paintSheetFor(*format, sheetLook(), drawing, renderer, *path, *painted, &problem)) {
        if (!problem.isEmpty()) host.showMessage(QString(), problem, MessageIcon::warning);
        return;
    }
    auto outcome = std::make_shared<ExportOutcome>();
    host.runInBackground([painted, target = *path, outcome] { outcome->written = writeSheetFile(*painted, target, &outcome->error); },
                         [this, name = QFileInfo(*path).fileName(), outcome] {
                             if (outcome->written)
                                 host.showMessage(QString(), QStringLiteral("“%1”文件保存完毕！").arg(name),
                                                  MessageIcon::information);
                             else
                                 host.showMessage(QString(), QStringLiteral("图片没有保存。%1").arg(outcome->error),
                                                  MessageIcon::error);
                         });
}

PrintJob CChildView::printJob() {
    PrintJob job;
    job.title = QString::fromStdString(gbk::toUtf8(title));
    job.landscape = canvasWidth > canvasHeight;
    job.paintPage = [this](QPainter& painter, const QRectF& page) {
        paintSheetOnPage(painter, page, sheetLook(), drawing, renderer);
    };
    return job;
}

void CChildView::printSheet() {
    if (hasFigures()) host.print(printJob(), false);
}

void CChildView::previewPrint() {
    if (hasFigures()) host.print(printJob(), true);
}
