// "导出图片" in each format and the print job: the same sheet as "存为Bmp文件",
// painted at once, written by a worker, reported on the user-interface thread.
#include <cstdlib>
#include <map>
#include <string>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "FileContent.h"
#include "render/BmpWriter.h"
#include "render/CanvasPainter.h"
#include "render/Surface.h"

namespace {

class PictureFileTest : public FolderFixture {
protected:
    void SetUp() override {
        FolderFixture::SetUp();
        CCanvasBuilder(canvas).sheetWidth(20000);
        CCanvasBuilder(canvas).sheetHeight(10000);
        CCanvasBuilder(canvas).title("plan");
        Figure* q = addFigure(Quadrilateral, {{1000, 1000}, {9000, 1000}, {9000, 6000}, {1000, 6000}}, 1);
        q->fillColor = 0x00FFFF;
        q->name = "room";
        addFigure(Circle, {{12000, 2000}, {18000, 8000}});
    }

    // Exports through the dialog's answer; the message shown afterwards.
    QString exportTo(const QString& name) {
        host.fileAnswers = {folder.filePath(name)};
        host.messages.clear();
        canvas.exportPictureFile();
        return host.messages.empty() ? QString() : host.messages.back().text;
    }

    // The picture "存为Bmp文件" writes for the same view.
    QImage bmpExportPicture() {
        canvas.exportPicture();
        QImage window(1200, 800, QImage::Format_RGB32);
        canvas.onPaint(window, window.rect());
        return QImage(folder.filePath(QStringLiteral("效果图.bmp"))).convertToFormat(QImage::Format_RGB32);
    }
};

}  // namespace

TEST_F(PictureFileTest, EachFormatIsWrittenByAWorkerAndConfirmed) {
    struct Case {
        const char* name;
        QByteArray start;
    };
    const Case cases[] = {
        {"a.png", "\x89PNG"}, {"a.svg", "<?xml"}, {"a.pdf", "%PDF"}, {"a.bmp", "BM"}, {"A.PDF", "%PDF"}};
    for (const Case& c : cases) {
        host.deferBackgroundWork = true;
        host.fileAnswers = {folder.filePath(QString::fromUtf8(c.name))};
        host.messages.clear();
        canvas.exportPictureFile();
        EXPECT_TRUE(host.messages.empty()) << c.name;  // nothing until the worker is done
        EXPECT_FALSE(QFile::exists(folder.filePath(QString::fromUtf8(c.name)))) << c.name;
        host.runPendingWork();
        ASSERT_FALSE(host.messages.empty()) << c.name;
        EXPECT_EQ(host.messages.back().text, QStringLiteral("“%1”文件保存完毕！").arg(QString::fromUtf8(c.name)));
        EXPECT_TRUE(contentOf(folder.filePath(QString::fromUtf8(c.name))).startsWith(c.start)) << c.name;
    }
    EXPECT_EQ(host.fileDialogs.back(), FileDialogKind::picture);
}

TEST_F(PictureFileTest, PngAndBmpShowWhatTheBmpExportShows) {
    CCanvasBuilder(canvas).view().worldOrigin = Point{300, 200};  // both bring the sheet's corner into view
    CCanvasBuilder(canvas).view().zoomPercent = 3;
    for (Figure* f : figures())
        CCanvasBuilder(canvas).drawing().setSelected(f, 0);  // the BMP export alone shows the selection's marks
    ASSERT_TRUE(exportTo(QStringLiteral("a.png")).contains(QStringLiteral("保存完毕")));
    EXPECT_EQ(canvas.view().worldOrigin, (Point{0, 0}));
    ASSERT_TRUE(exportTo(QStringLiteral("a.bmp")).contains(QStringLiteral("保存完毕")));
    const QImage reference = bmpExportPicture();
    ASSERT_EQ(reference.size(), QSize(600, 300));
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("a.png"))).convertToFormat(QImage::Format_RGB32), reference);
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("a.bmp"))).convertToFormat(QImage::Format_RGB32), reference);
}

// The selected quadrilateral's marks are on the canvas as "存为Bmp文件" takes
// it, and nowhere else: every file and page is what it is with nothing selected.
TEST_F(PictureFileTest, OnlyTheBmpExportShowsTheSelectionsMarks) {
    CCanvasBuilder(canvas).view().zoomPercent = 3;
    ASSERT_EQ(figures().front()->selected, 1);
    const char* const names[] = {"a.png", "a.svg", "a.bmp"};
    auto page = [&] {
        QImage paper(500, 500, QImage::Format_RGB32);
        paper.fill(Qt::white);
        canvas.previewPrint();  // printing paints its pages as the preview does, with the same job
        QPainter painter(&paper);
        host.printJobs.back().first.paintPage(painter, QRectF(0, 0, 500, 500));
        painter.end();
        return paper;
    };
    std::map<std::string, QByteArray> selected;
    for (const char* name : names) {
        ASSERT_TRUE(exportTo(QString::fromUtf8(name)).contains(QStringLiteral("保存完毕"))) << name;
        selected[name] = contentOf(folder.filePath(QString::fromUtf8(name)));
    }
    const QImage selectedPage = page();
    const QImage shownSelected = bmpExportPicture();

    CCanvasBuilder(canvas).drawing().setSelected(figures().front(), 0);
    for (const char* name : names) {
        ASSERT_TRUE(exportTo(QString::fromUtf8(name)).contains(QStringLiteral("保存完毕"))) << name;
        EXPECT_TRUE(contentOf(folder.filePath(QString::fromUtf8(name))) == selected[name]) << name;
    }
    EXPECT_EQ(page(), selectedPage);
    const QImage shown = bmpExportPicture();
    ASSERT_EQ(shown.size(), shownSelected.size());
    // The marks: squares of 7 pixels on the corners (30, 30), (270, 30), (270, 180) and (30, 180).
    int marked = 0, elsewhere = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) == shownSelected.pixel(x, y)) continue;
            const bool nearCorner =
                (std::abs(x - 30) <= 3 || std::abs(x - 270) <= 3) && (std::abs(y - 30) <= 3 || std::abs(y - 180) <= 3);
            ++(nearCorner ? marked : elsewhere);
        }
    EXPECT_GT(marked, 4 * 12);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(PictureFileTest, RefusalsAndFailuresAreToldAndWriteNothing) {
    EXPECT_TRUE(exportTo(QStringLiteral("a.gif")).contains(QStringLiteral("不支持的图片格式")));
    EXPECT_TRUE(exportTo(QStringLiteral("no/such/folder/a.svg")).contains(QStringLiteral("图片没有保存")));
    CCanvasBuilder(canvas).view().zoomPercent = 10000;  // far beyond the picture budget, but a document has no pixels
    EXPECT_TRUE(exportTo(QStringLiteral("big.png")).contains(QStringLiteral("图片过大")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("big.png"))));
    EXPECT_TRUE(exportTo(QStringLiteral("big.svg")).contains(QStringLiteral("保存完毕")));

    host.fileAnswers = {std::nullopt};  // the dialog cancelled
    host.messages.clear();
    canvas.exportPictureFile();
    EXPECT_TRUE(host.messages.empty());
    CCanvasBuilder(canvas).drawing().clearFigures();
    const std::size_t dialogs = host.fileDialogs.size();
    canvas.exportPictureFile();
    EXPECT_EQ(host.fileDialogs.size(), dialogs);  // an empty drawing asks nothing
}

// A PDF printed from a drawing goes beside it under its name by default.
TEST_F(PictureFileTest, PrintingProposesAPdfFileBesideTheDrawing) {
    struct Case {
        std::string filePath;
        QString proposed;
    };
    const Case cases[] = {
        {"/work/plans/plan.map", QStringLiteral("/work/plans/plan.pdf")},
        {"/work/plans.map/hall", QStringLiteral("/work/plans.map/hall.pdf")},
        {"", QString()},  // no file: the print dialog's own proposal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filePath);
        CCanvasBuilder(canvas).filePath(c.filePath);
        canvas.printSheet();
        ASSERT_FALSE(host.printJobs.empty());
        EXPECT_EQ(host.printJobs.back().first.pdfFileName, c.proposed);
    }
}

TEST_F(PictureFileTest, PrintJobsFitTheSheetWithItsTitleAndTurnWithItsShape) {
    canvas.printSheet();
    canvas.previewPrint();
    ASSERT_EQ(host.printJobs.size(), 2u);
    EXPECT_FALSE(host.printJobs[0].second);
    EXPECT_TRUE(host.printJobs[1].second);
    const PrintJob& job = host.printJobs[0].first;
    EXPECT_EQ(job.title, QStringLiteral("plan"));
    EXPECT_TRUE(job.landscape);  // 20000 wide, 10000 high

    // Sheet 200 x 100 pixels and a 50-pixel title band, fitted into 500 x 500.
    QImage page(500, 500, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        job.paintPage(painter, QRectF(0, 0, 500, 500));
    }
    // Scaled by 2.5 to 500 x 375 and centred: the band from y 62.5, the sheet from 187.5 to 437.5.
    const QRgb paper = qRgb(255, 255, 255), sheet = rgbOf(kDefaultBackgroundColor);
    EXPECT_EQ(page.pixel(250, 30), paper);
    EXPECT_EQ(page.pixel(20, 160), paper);  // the title band stands on the paper
    EXPECT_EQ(page.pixel(480, 300), sheet);
    EXPECT_EQ(page.pixel(20, 200), sheet);
    EXPECT_EQ(page.pixel(250, 470), paper);
    int titleInk = 0;  // the title in black, readable on paper
    for (int y = 63; y < 187; ++y)
        for (int x = 0; x < 500; ++x) titleInk += qGray(page.pixel(x, y)) < 64;
    EXPECT_GT(titleInk, 100);

    CCanvasBuilder(canvas).sheetHeight(30000);
    canvas.printSheet();
    EXPECT_FALSE(host.printJobs.back().first.landscape);
}
