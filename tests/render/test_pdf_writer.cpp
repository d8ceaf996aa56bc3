// The PDF writer's own choices, read back by the usual tools: labels are text
// that can be found whatever their script, in as many fonts as their glyphs
// need, a picture is embedded once however often it shows, and the file is
// well formed.
#include <QImage>
#include <QRegularExpression>

#include "RenderFixture.h"
#include "ToolRun.h"
#include "model/Gbk.h"
#include "render/CanvasPainter.h"
#include "render/SheetFiles.h"

namespace {

class PdfWriter : public RenderFixture {
protected:
    PdfWriter() {
        sheet.canvasWidth = 600;
        sheet.canvasHeight = 700;
        sheet.backgroundColor = 0xFFFFFF;
    }

    // The sheet as a PDF file in the folder.
    QString written() {
        QString problem;
        const QByteArray bytes = renderSheetVector(sheet, drawing, renderer, PictureFormat::pdf, &problem);
        EXPECT_FALSE(bytes.isEmpty()) << problem.toStdString();
        const QString file = dir.filePath(QStringLiteral("out.pdf"));
        writeFile(file, bytes);
        return file;
    }

    // Runs one of the reading tools, which scripts/setup installs.
    ToolRun tool(const QString& program, const QStringList& args) {
        const ToolRun r = runTool(program, args, dir.path());
        EXPECT_EQ(r.code, 0) << program.toStdString() << " (scripts/setup installs it): " << r.err.toStdString()
                             << r.out.toStdString();
        return r;
    }

    // The fonts pdffonts lists: its rows past the heading.
    QStringList fonts(const QString& file) {
        return tool(QStringLiteral("pdffonts"), {file}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    }

    SheetLook sheet;
    QTemporaryDir dir;
};

QString textOf(const std::string& gbk) { return QString::fromStdString(gbk::toUtf8(gbk)); }

TEST_F(PdfWriter, ChineseAndLatinLabelsAreTextAndTheFileChecksOut) {
    const std::string room = "\xbb\xe1\xd2\xe9\xca\xd2";  // 会议室
    add(Quadrilateral, {{10, 10}, {300, 10}, {300, 100}, {10, 100}}, room, 0xFFFF00, 14);
    add(Quadrilateral, {{10, 200}, {300, 200}, {300, 300}, {10, 300}}, "Room 12", 0x00FFFF, 14);
    const QString file = written();
    tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    const QString text = tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).out;
    EXPECT_TRUE(text.contains(QStringLiteral("会议室"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Room 12"))) << text.toStdString();
    // Columns: name, type, encoding, embedded, subset, with characters (uni).
    const QStringList rows = fonts(file);
    ASSERT_FALSE(rows.isEmpty());
    for (const QString& row : rows)
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("Type 3\\s+Custom\\s+yes\\s+no\\s+yes"))))
            << row.toStdString();
}

// A font holds 256 glyphs: 300 different characters take two.
TEST_F(PdfWriter, ManyDifferentCharactersGoIntoSeveralFonts) {
    std::vector<std::string> labels;
    int made = 0;
    for (int row = 0xB0; made < 300; ++row)
        for (int cell = 0xA1; cell <= 0xFE && made < 300; ++cell, ++made) {
            if (made % 20 == 0) labels.emplace_back();
            labels.back() += char(row);
            labels.back() += char(cell);
        }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int top = 10 + int(i) * 45;
        add(Quadrilateral, {{10, top}, {590, top}, {590, top + 40}, {10, top + 40}}, labels[i], 0xFFFFFF, 14);
    }
    const QString file = written();
    tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    EXPECT_GE(fonts(file).size(), 2);
    QString text = tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).out;
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    for (const std::string& label : labels) EXPECT_TRUE(text.contains(textOf(label))) << textOf(label).toStdString();
}

// Two picture figures of one size show the same pixels: one image, drawn twice.
TEST_F(PdfWriter, APictureShownTwiceIsEmbeddedOnce) {
    QImage picture(16, 12, QImage::Format_RGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) picture.setPixel(x, y, qRgb(x * 16, y * 20, 90));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("p.bmp")), "BMP"));
    writeFile(dir.filePath(QStringLiteral("pictures.map")),
              "Vemo 1 Vemo Data\r\n"
              "60000 40000 2 0 0 x\r\n"
              "columns\r\n"
              "4 p.bmp 0 -1 0 1 4 0\r\n2000 2000 12000 2000 12000 12000 2000 12000 \r\n"
              "4 p.bmp 0 -1 0 1 4 0\r\n20000 2000 30000 2000 30000 12000 20000 12000 \r\n"
              "4 p.bmp 0 -1 0 1 4 0\r\n2000 20000 22000 20000 22000 30000 2000 30000 \r\n"
              "\r\n");
    const ToolRun made = runExporter({"pictures.map", "out.pdf"}, dir.path());
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    // Rows past the heading: page, number, type, …, the image's object number.
    const QStringList rows = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file})
                                 .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .mid(2);
    ASSERT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    QStringList objects;
    for (const QString& row : rows) objects += row.simplified().split(QLatin1Char(' ')).value(10);
    EXPECT_EQ(objects[0], objects[1]);
    EXPECT_NE(objects[0], objects[2]);
}

}  // namespace
