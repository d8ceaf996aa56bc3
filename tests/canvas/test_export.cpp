// "存为Bmp文件": origin clamp, capture at the next paint, the file and its
// confirmation, and the same picture as vemo-export.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "CanvasBuilder.h"
#include "EditFixture.h"
#include "model/Texts.h"
#include "render/BmpWriter.h"

namespace fs = std::filesystem;

namespace {

// Returns an empty array when the file can't be opened, so a missing file looks the same as an
// empty one. The tests therefore check the size before they index into the bytes or compare them.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Reads four bytes, lowest first. Each byte passes through uint8_t because char may be signed:
// 0x90 would otherwise widen to 0xFFFFFF90 and set the upper bits of the result. The bytes 90 01
// 00 00 give 0x190, which is 400. The caller must make sure that at + 3 lies inside the array.
std::uint32_t le32(const QByteArray& b, int at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

class ExportTest : public FolderFixture {
protected:
    // The sheet measures 20000 by 10000 world units, and the expected picture sizes follow from
    // that. The quadrilateral is added selected, so its marks are part of an export unless a test
    // deselects it.
    void SetUp() override {
        FolderFixture::SetUp();
        CCanvasBuilder(canvas).sheetWidth(20000);
        CCanvasBuilder(canvas).sheetHeight(10000);
        Figure* q = addFigure(Quadrilateral, {{1000, 1000}, {9000, 1000}, {9000, 6000}, {1000, 6000}}, 1);
        q->lineColor = 0x0000FF;
        q->fillColor = 0x00FFFF;
        q->lineWidth = 3;
        q->name = "room";
        addFigure(Circle, {{12000, 2000}, {18000, 8000}});
        addFigure(Line, {{500, 9000}, {19000, 500}})->textSize = 1;
    }

    // An export is captured only inside onPaint, so a test calls this after exportPicture. The
    // size of this window doesn't decide the size of the file, which comes from the sheet and the
    // zoom. Unless host.deferBackgroundWork is set, the file is written by the time this returns.
    void paint() {
        QImage window(1200, 800, QImage::Format_RGB32);
        canvas.onPaint(window, window.rect());
    }

    QString exportFile() const { return folder.filePath(QString::fromUtf8(texts::kExportFile)); }

    std::vector<QString> messageTexts() const {
        std::vector<QString> list;
        for (const auto& m : host.messages) list.push_back(m.text);
        return list;
    }
};

TEST_F(ExportTest, NeedsFigures) {
    CCanvasBuilder(canvas).drawing().clearFigures();
    canvas.exportPicture();
    EXPECT_EQ(canvas.exportPending(), 0);
    EXPECT_EQ(host.repaints, 0);
}

struct ClampCase {
    Point before;
    Point after;
};

TEST_F(ExportTest, OriginIsClampedSoTheSheetStartsInsideTheWindow) {
    // Each coordinate is clamped on its own to at most 0: 500 becomes 0 and -500 stays. The four
    // cases cover every combination of signs.
    const ClampCase cases[] = {
        {{500, 300}, {0, 0}}, {{-500, 300}, {-500, 0}}, {{500, -300}, {0, -300}}, {{-500, -300}, {-500, -300}}};
    for (const ClampCase& c : cases) {
        CCanvasBuilder(canvas).view().worldOrigin = c.before;
        canvas.exportPicture();
        EXPECT_EQ(canvas.view().worldOrigin, c.after);
        EXPECT_EQ(canvas.exportPending(), 1);
        // No paint follows to take up the request, so it is cleared by hand. Left at 1, it would
        // let the next round's check pass even if exportPicture had asked for nothing.
        CCanvasBuilder(canvas).exportPending() = 0;
    }
}

TEST_F(ExportTest, NextPaintWritesTheSheetAndConfirmsOnTheUserInterfaceThread) {
    // Holds the writing job in host.pendingWork until runPendingWork, so that the state between
    // capture and finished file can be checked.
    host.deferBackgroundWork = true;
    CCanvasBuilder(canvas).view().zoomPercent = 2;
    canvas.exportPicture();
    paint();
    // The request is used up by the paint, before the file exists. The refusal of a second export
    // below therefore can't rest on exportPending alone.
    EXPECT_EQ(canvas.exportPending(), 0);
    ASSERT_EQ(host.pendingWork.size(), 1u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(QFileInfo::exists(exportFile()));

    // A second export while the first is still being written is refused.
    canvas.exportPicture();
    paint();
    EXPECT_EQ(host.pendingWork.size(), 1u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::warning);

    host.runPendingWork();
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].caption, QString());
    EXPECT_EQ(host.messages[1].text, QString::fromUtf8(texts::kExportDone));
    EXPECT_EQ(host.messages[1].icon, MessageIcon::information);

    const QByteArray bytes = readFile(exportFile());
    // A BMP starts with a 14-byte file header and a 40-byte info header. Stopping here when they
    // are incomplete keeps the reads at fixed offsets below inside the array: file size at 2,
    // width at 18, height at 22.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(bytes, 18), 400u);  // 20000 world units at 2 pixels per 100
    EXPECT_EQ(le32(bytes, 22), 200u);
    EXPECT_EQ(le32(bytes, 2), std::uint32_t(bytes.size()));
    // The export must leave nothing but the finished picture in the folder, so a leftover
    // temporary file would fail here.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files) == QStringList{QString::fromUtf8(texts::kExportFile)});

    // Painting again exports nothing more.
    paint();
    EXPECT_TRUE(host.pendingWork.empty());
}

// The worker paints the sheet as it stood at the export: edits made while the
// file is being painted reach neither the file nor, through it, the drawing.
TEST_F(ExportTest, EditsWhileTheWorkerPaintsDoNotReachTheFile) {
    CCanvasBuilder(canvas).view().zoomPercent = 2;
    CCanvasBuilder(canvas).drawing().setSelected(canvas.document().drawing().firstFigure,
                                                 1);  // its marks are exported too
    canvas.exportPicture();
    paint();
    // This first export runs without deferral and gives the reference bytes for the unedited
    // drawing.
    const QByteArray asked = readFile(exportFile());
    ASSERT_GE(asked.size(), 54);

    host.deferBackgroundWork = true;
    canvas.exportPicture();
    paint();
    ASSERT_EQ(host.pendingWork.size(), 1u);
    // The edits change a position, the selection marks and a colour, after the capture but before
    // the job runs. Each would show in the bytes if the worker read the live drawing.
    Figure* moved = canvas.document().drawing().firstFigure;
    for (FigurePoint* p = moved->points; p; p = p->next) p->x += 3000;
    CCanvasBuilder(canvas).drawing().figureChanged(moved);
    CCanvasBuilder(canvas).drawing().setSelected(moved, 0);
    canvas.document().drawing().lastFigure->lineColor = 0xFF0000;
    host.runPendingWork();

    EXPECT_EQ(readFile(exportFile()), asked);
    // The first point started at x = 1000 and was moved by 3000. Finding 4000 shows that the job
    // did not put its captured state back into the drawing.
    EXPECT_EQ(moved->points->x, 4000);
}

TEST_F(ExportTest, FileDepthFollowsTheDisplay) {
    const std::pair<int, std::uint32_t> cases[] = {{32, 32}, {24, 24}, {16, 24}, {8, 8}};
    for (auto [depth, bits] : cases) {
        host.colorDepth = depth;
        canvas.exportPicture();
        paint();
        const QByteArray bytes = readFile(exportFile());
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(std::uint8_t(bytes[28]), bits) << "display depth " << depth;
        // Up to 8 bits the pixels follow a palette of 256 entries of 4 bytes, 1024 in all, so they
        // start at 1078. At 24 and 32 bits they follow the headers directly at 54.
        EXPECT_EQ(le32(bytes, 10), bits <= 8 ? 54u + 1024u : 54u);
    }
}

TEST_F(ExportTest, SameBytesAsRenderingTheSheetAndWritingItDirectly) {
    CCanvasBuilder(canvas).view().zoomPercent = 3;
    // This origin already satisfies the clamp, so the export leaves the view as it is set here.
    CCanvasBuilder(canvas).view().worldOrigin = {0, -1000};
    CCanvasBuilder(canvas).showGrid() = 1;
    canvas.exportPicture();
    paint();

    SheetLook sheet;
    sheet.canvasWidth = canvas.document().sheet().width;
    sheet.canvasHeight = canvas.document().sheet().height;
    sheet.backgroundColor = canvas.backgroundColor();
    sheet.showGrid = true;
    sheet.title = canvas.document().sheet().title;
    CFigureRenderer renderer;
    // The depth has to equal host.colorDepth, which this test leaves at its initial value. The
    // separate renderer shares nothing set up here with the canvas.
    const QByteArray expected = encodeBmp(renderSheetPicture(sheet, canvas.document().drawing(), renderer), 32);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(readFile(exportFile()) == expected);
}

// The file keeps the view as the user left it; the exporter clamps its origin as
// the export command does. Unclamped, a positive origin would put the sheet's
// corner a pixel off against the figures right of the origin, as rounding
// truncates toward zero on either side of it.
TEST_F(ExportTest, SameBytesAsVemoExportOfTheSameDrawingAndView) {
    const QString exporter = QStringLiteral(VEMO_EXPORT_PROGRAM);
    ASSERT_TRUE(QFileInfo(exporter).isExecutable()) << exporter.toStdString();
    // Uses EXPECT rather than ASSERT because ASSERT can't be used in a function that returns a
    // value. If the run writes no file, the result is empty and differs from the canvas's bytes,
    // which are checked not to be. The bit count must match the host.colorDepth set below.
    auto exported = [&](const QString& map, const QString& bmp) {
        QProcess run;
        run.start(exporter, {folder.filePath(map), folder.filePath(bmp), "--bits", "24"});
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        return readFile(folder.filePath(bmp));
    };

    // The file keeps no selection, so the canvas shows none either.
    for (Figure* f : figures()) CCanvasBuilder(canvas).drawing().setSelected(f, 0);
    host.colorDepth = 24;
    // The first origin clamps to {0, 0}, the second to {0, -2050}, so both axes and a single axis
    // are covered.
    const std::pair<int, Point> views[] = {{3, {700, 900}}, {7, {1300, -2050}}};
    for (auto [zoom, origin] : views) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << " origin " << origin);
        CCanvasBuilder(canvas).view().zoomPercent = zoom;
        CCanvasBuilder(canvas).view().worldOrigin = origin;
        const QString plan = QStringLiteral("plan%1").arg(zoom), clamped = QStringLiteral("clamped%1").arg(zoom);
        // The order matters: this save comes before exportPicture and keeps the unclamped origin,
        // while the second save comes after it and keeps the clamped one. The exporter must
        // produce the same picture from both.
        host.fileAnswers = {folder.filePath(plan + ".map")};
        canvas.fileSaveAs();
        canvas.exportPicture();
        paint();
        host.fileAnswers = {folder.filePath(clamped + ".map")};
        canvas.fileSaveAs();

        const QByteArray ours = readFile(exportFile());
        ASSERT_FALSE(ours.isEmpty());
        EXPECT_TRUE(exported(plan + ".map", plan + ".bmp") == ours);
        EXPECT_TRUE(exported(clamped + ".map", clamped + ".bmp") == ours);
    }
}

TEST_F(ExportTest, UnwritableFileIsReported) {
    // A folder of that name blocks the write even for a user whom file permissions would not stop.
    fs::create_directory(fs::path(exportFile().toStdString()));  // a folder takes the file's name
    canvas.exportPicture();
    paint();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::error);
    EXPECT_TRUE(host.messages[0].text.contains(QString::fromUtf8(texts::kExportFile)));
    EXPECT_NE(host.messages[0].text, QString::fromUtf8(texts::kExportDone));
}

TEST_F(ExportTest, SheetTooLargeAtThisZoomIsRefusedBeforeTheViewMoves) {
    CCanvasBuilder(canvas).sheetWidth(1000000);
    CCanvasBuilder(canvas).sheetHeight(1000000);
    CCanvasBuilder(canvas).view().zoomPercent = 100;  // 10^6 × 10^6 pixels
    // Both coordinates are positive, so the clamp would change them to 0. Finding them unchanged
    // shows that the size was checked first.
    CCanvasBuilder(canvas).view().worldOrigin = {5000, 7000};
    canvas.exportPicture();
    EXPECT_EQ(canvas.view().worldOrigin, (Point{5000, 7000}));
    EXPECT_EQ(canvas.exportPending(), 0);
    EXPECT_EQ(host.messages.size(), 1u);
    paint();
    EXPECT_TRUE(host.pendingWork.empty());
    // Still one message after the paint: the refusal is reported by exportPicture, and the paint
    // adds nothing.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(host.messages[0].text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(exportFile()));
}

}  // namespace
