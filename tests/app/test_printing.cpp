// Printing from the real window: the print dialog prints to a PDF file, the
// preview opens with the sheet; 导出图片 offers the four formats.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTimer>

#include "AppFixture.h"
#include "CanvasBuilder.h"

namespace {

// The text pdftotext finds in a PDF file; empty when it cannot read it.
QString textOfPdf(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // A tool that cannot be started also makes waitForFinished return false, so a missing
    // pdftotext, a run over 30 seconds and a non-zero exit all give an empty string, and the
    // caller's text checks then fail.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST_F(MainWindowTest, ThePrintDialogPrintsTheSheetToAPdfFileAndTellsWhenItCannot) {
    showAndActivate();
    view().toggleDrawing();
    view().chooseTool(ToolKind::quadrilateral);
    view().onMouseMove({40, 40});
    view().onLeftButtonDown({40, 40});
    view().onMouseMove({300, 140});
    view().onLeftButtonUp({300, 140});
    ASSERT_NE(view().currentFigure(), nullptr);
    // The name and the title are the two strings looked for in the PDF text below, so they must be
    // set before the first print.
    CCanvasBuilder(view()).currentFigure()->name = "corridor";
    CCanvasBuilder(view()).title("plan");
    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("printed.pdf"));
    // The order matters: the first pass names a real file and must print, the second names an
    // existing directory, which cannot be written as a file. The error is therefore the last thing
    // the watcher saw when the loop ends.
    for (const QString& named : {pdf, QDir::currentPath()}) {
        bool seenDialog = false;
        // Answered before the watcher would cancel it: print to the file named
        // in the dialog's own file field (the machine has no printer).
        QTimer::singleShot(0, [&] {
            // The timer is queued before the action is triggered because the modal dialog blocks
            // trigger() in its own event loop, and this callback runs inside that loop. The locals
            // captured by reference are still alive then.
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            seenDialog = dialog->windowTitle() == QStringLiteral("打印");
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (fileName == nullptr) return;
            fileName->setText(named);
            dialog->accept();
        });
        openedMenu(0);
        ASSERT_TRUE(action(cmd::filePrint)->isEnabled());
        action(cmd::filePrint)->trigger();
        EXPECT_TRUE(seenDialog);
    }
    ASSERT_TRUE(QFile::exists(pdf));
    // Only the first pass can have produced this text, since the second one names no file.
    const QString text = textOfPdf(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("plan"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("corridor"))) << text.toStdString();
    // A folder for the file: told, not dropped silently.
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_TRUE(watcher.seen.back().text.contains(QStringLiteral("无法打印到文件")))
        << watcher.seen.back().text.toStdString();
}

TEST_F(MainWindowTest, ThePrintDialogProposesAPdfFileBesideTheDrawing) {
    showAndActivate();
    drawLine();
    CCanvasBuilder(view()).filePath(QDir(folder.path()).filePath(QStringLiteral("plans/plan.map")).toStdString());
    QString proposed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // The proposal is read before the dialog is rejected, so nothing is printed. If the field
        // is not found, the string stays empty and the comparison below fails.
        if (auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) proposed = fileName->text();
        dialog->reject();
    });
    openedMenu(0);
    action(cmd::filePrint)->trigger();
    // The folder and base name are kept and only the suffix changes: plans/plan.map gives
    // plans/plan.pdf.
    EXPECT_EQ(proposed, QDir(folder.path()).filePath(QStringLiteral("plans/plan.pdf")));
}

TEST_F(MainWindowTest, ThePreviewAndThePictureDialogOpenFromTheFileMenu) {
    showAndActivate();
    drawLine();
    openedMenu(0);
    action(cmd::filePrintPreview)->trigger();
    ASSERT_FALSE(watcher.seen.empty());
    EXPECT_EQ(watcher.seen.back().className, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_EQ(watcher.seen.back().title, QStringLiteral("打印预览"));

    action(cmd::exportPictureFile)->trigger();
    // Fatal because the list still holds the preview's entry: if no file dialog opened, back()
    // would return that one and the checks below would describe the wrong window.
    ASSERT_EQ(watcher.seen.back().className, QStringLiteral("QFileDialog"));
    EXPECT_EQ(watcher.seen.back().title, QStringLiteral("导出图片"));
    // The list comparison also fixes the order of the formats, with PNG first.
    EXPECT_EQ(watcher.seen.back().nameFilters,
              QStringList({QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("SVG 矢量图 (*.svg)"),
                           QStringLiteral("PDF 文档 (*.pdf)"), QStringLiteral("BMP 图片 (*.bmp)")}));
    EXPECT_EQ(watcher.seen.back().acceptMode, QFileDialog::AcceptSave);
}
