// "存为Bmp文件": the command marks an export as pending, the next paint renders
// the sheet as the window shows it, and a worker thread writes "效果图.bmp".
#include <memory>

#include <QDir>

#include "canvas/ChildView.h"
#include "model/Texts.h"
#include "render/BmpWriter.h"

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
    if (const QString problem = sheetPictureProblem(sheetLook(), drawing); !problem.isEmpty()) {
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
    QString problem;
    const QImage picture = renderSheetPicture(sheetLook(), drawing, renderer, &problem);
    if (picture.isNull()) {  // an empty sheet ends the export without a word
        if (!problem.isEmpty()) host.showMessage(QString(), problem, MessageIcon::warning);
        return;
    }

    const int bits = bmpBitsForDepth(host.displayColorDepth());
    const QString path = QDir::current().absoluteFilePath(QString::fromUtf8(texts::kExportFile));
    auto outcome = std::make_shared<ExportOutcome>();
    exportRunning = true;
    host.runInBackground(
        [picture, bits, path, outcome] {
            // writeBitmapFile goes through a temporary file renamed when complete.
            outcome->written = writeBitmapFile(picture, bits, path, &outcome->error);
        },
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
