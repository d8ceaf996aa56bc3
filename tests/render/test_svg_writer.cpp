// The SVG writer's own choices, read back as a viewer reads them: labels in the
// faces they are drawn with and in their colour wherever they are cut, shapes
// as one element each.
#include <map>

#include <QDateTime>
#include <QFontDatabase>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "RenderFixture.h"
#include "ToolRun.h"
#include "render/CanvasPainter.h"
#include "render/SheetFiles.h"

namespace {

class SvgWriter : public RenderFixture {
protected:
    SvgWriter() {
        sheet.canvasWidth = 300;
        sheet.canvasHeight = 200;
        sheet.backgroundColor = 0xFFFFFF;
    }

    QByteArray svg() {
        QString problem;
        const QByteArray bytes = renderSheetVector(sheet, drawing, renderer, PictureFormat::svg, &problem);
        EXPECT_FALSE(bytes.isEmpty()) << problem.toStdString();
        return bytes;
    }

    // The elements by name, and the style sheet's rules by class.
    struct Read {
        std::map<QString, int> elements;
        std::map<QString, QString> rules;
        std::vector<std::pair<QString, QString>> texts;  // class, text
    };
    static Read read(const QByteArray& bytes) {
        Read r;
        QXmlStreamReader reader(bytes);
        static const QRegularExpression rule(QStringLiteral("\\.([a-z]+)\\{([^}]*)\\}"));
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement) continue;
            const QString name = reader.name().toString();
            ++r.elements[name];
            const QString cls = reader.attributes().value(QLatin1String("class")).toString();
            if (name == QLatin1String("style")) {
                const QString css = reader.readElementText();
                for (const QRegularExpressionMatch& m : rule.globalMatch(css)) r.rules[m.captured(1)] = m.captured(2);
            } else if (name == QLatin1String("text")) {
                r.texts.emplace_back(cls, reader.readElementText());
            }
        }
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        return r;
    }

    SheetLook sheet;
    QTemporaryDir dir;
};

// The label reaches beyond the sheet's right edge: the page cuts it, in its colour.
TEST_F(SvgWriter, ALabelCutByTheSheetsEdgeKeepsItsColour) {
    Figure* f = add(Quadrilateral, {{200, 60}, {420, 60}, {420, 140}, {200, 140}}, "RedRedRedRedRed", kNoFill, 30);
    f->textColor = 0x0000FF;  // red
    const QByteArray bytes = svg();
    const Read r = read(bytes);
    ASSERT_EQ(r.texts.size(), 1u) << bytes.toStdString();
    EXPECT_EQ(r.texts[0].second, QStringLiteral("RedRedRedRedRed"));
    EXPECT_TRUE(r.rules.at(r.texts[0].first).contains(QLatin1String("fill:#f00"))) << bytes.toStdString();

    writeFile(dir.filePath("cut.svg"), bytes);
    const ToolRun shown = runTool(QStringLiteral("rsvg-convert"), {"cut.svg", "-o", "cut.png"}, dir.path());
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    const QImage picture(dir.filePath("cut.png"));
    ASSERT_EQ(picture.size(), QSize(300, 200));
    int red = 0, dark = 0;
    for (int y = 62; y < 138; ++y)         // inside the figure's outline
        for (int x = 202; x < 298; ++x) {  // and the sheet's frame
            const QRgb p = picture.pixel(x, y);
            red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            dark += qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(dark, 0);
}

// Chinese labels name the face Qt draws their characters with, then a
// generic family; Latin first, as Qt falls back from it.
TEST_F(SvgWriter, LabelsNameTheFacesTheyAreDrawnWith) {
    add(Quadrilateral, {{10, 10}, {290, 10}, {290, 90}, {10, 90}}, "\xbb\xe1\xd2\xe9\xca\xd2", kNoFill, 20);  // 会议室
    const Read r = read(svg());
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].second, QStringLiteral("会议室"));
    const QString rule = r.rules.at(r.texts[0].first);
    const QRegularExpressionMatch families = QRegularExpression(QStringLiteral("font-family:([^;]*)")).match(rule);
    ASSERT_TRUE(families.hasMatch()) << rule.toStdString();
    QStringList names = families.captured(1).split(QLatin1Char(','));
    ASSERT_GE(names.size(), 2) << rule.toStdString();
    EXPECT_TRUE(names.back() == QLatin1String("sans-serif") || names.back() == QLatin1String("serif"))
        << rule.toStdString();
    names.removeLast();
    bool chinese = false;
    for (QString name : names) {
        name.remove(QLatin1Char('\''));
        chinese = chinese || QFontDatabase::writingSystems(name).contains(QFontDatabase::SimplifiedChinese);
    }
    EXPECT_TRUE(chinese) << rule.toStdString();
    EXPECT_TRUE(rule.contains(QRegularExpression(QStringLiteral("font-size:\\d+px")))) << rule.toStdString();
}

// A filled figure is one path: its fill inside its outline's middle line,
// which the stroke covers out to the fill's edge; on whole pixels where the
// picture has them (an outline of one pixel runs through pixel centres).
// Figures that look alike share their classes; a label drawn on a figure
// comes after it.
TEST_F(SvgWriter, AFigureIsOnePathAndLooksAreShared) {
    add(Quadrilateral, {{10, 10}, {60, 10}, {60, 40}, {10, 40}}, texts::kUnnamed, 0x00FF00);
    add(Quadrilateral, {{70, 10}, {120, 10}, {120, 40}, {70, 40}}, "Q", 0x00FF00, 12);
    add(Triangle, {{200, 20}, {280, 20}, {240, 90}}, texts::kUnnamed, 0x0000FF);
    add(Polyline, {{20, 150}, {100, 150}, {100, 190}}, texts::kUnnamed, kNoFill);
    const QByteArray bytes = svg();
    const QString text = QString::fromUtf8(bytes);
    static const QRegularExpression element(QStringLiteral("<(path|text) class=\"([a-z]+)\"(?: d=\"([^\"]*)\")?"));
    QStringList names, classes, data;
    for (const QRegularExpressionMatch& m : element.globalMatch(text)) {
        names << m.captured(1);
        classes << m.captured(2);
        data << m.captured(3);
    }
    ASSERT_EQ(names, QStringList({"path", "path", "path", "text", "path", "path"})) << text.toStdString();
    EXPECT_EQ(data[1], QStringLiteral("M10.5 10.5l50 0 0 30-50 0z"));
    EXPECT_EQ(data[2], QStringLiteral("M70.5 10.5l50 0 0 30-50 0z"));
    EXPECT_EQ(data[4], QStringLiteral("M200.5 20.5l80 0-40 70z"));
    EXPECT_EQ(data[5], QStringLiteral("M20 150.5l80.5 0 0 39.5"));  // open: no fill, its last pixel left out
    EXPECT_EQ(classes[1], classes[2]);
    EXPECT_NE(classes[1], classes[4]);
    EXPECT_EQ(classes[0], classes[5]);  // the sheet's frame: black lines
    const Read r = read(bytes);
    EXPECT_TRUE(r.rules.at(classes[1]).contains(QLatin1String("fill:#0f0;fill-rule:evenodd;stroke:#000")));
}

// A large circle is an ellipse element over the pixels its outline covers; a
// small one keeps the steps of its columns.
TEST_F(SvgWriter, LargeCirclesAreEllipses) {
    add(Circle, {{10, 10}, {210, 10}, {210, 190}, {10, 190}}, texts::kUnnamed, 0xFF8080);
    add(Circle, {{250, 10}, {270, 10}, {270, 30}, {250, 30}}, texts::kUnnamed, 0xFF8080);
    const QByteArray bytes = svg();
    const Read r = read(bytes);
    EXPECT_EQ(r.elements.at(QStringLiteral("ellipse")), 1) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("<ellipse class=\"") && bytes.contains("cx=\"110.5\" cy=\"100.5\" rx=\"100\" ry=\"90\""))
        << bytes.toStdString();
    EXPECT_EQ(r.elements.at(QStringLiteral("path")), 3);  // the frame, the small circle's fill and outline
}

// Written figure by figure into a temporary file, a document replaces the old
// file only when it is whole, and it is the document made in memory; a file
// that cannot be made is named in the message.
TEST_F(SvgWriter, AStreamedDocumentReplacesTheOldFileOnlyWhenWhole) {
    add(Quadrilateral, {{10, 10}, {60, 10}, {60, 40}, {10, 40}}, "A", 0x00FF00, 12);
    const QDateTime created(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    for (PictureFormat format : {PictureFormat::svg, PictureFormat::pdf}) {
        const QString file = dir.filePath(QStringLiteral("out.") + extensionOf(format));
        writeFile(file, "old");
        PaintedSheet painted;
        painted.created = created;
        QString problem, error;
        ASSERT_TRUE(paintSheetFor(format, sheet, drawing, renderer, file, painted, &problem)) << problem.toStdString();
        EXPECT_EQ(readFile(file), QByteArray("old"));
        ASSERT_TRUE(writeSheetFile(painted, file, &error)) << error.toStdString();
        EXPECT_EQ(readFile(file), renderSheetVector(sheet, drawing, renderer, format, nullptr, created));

        const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out.") + extensionOf(format));
        PaintedSheet refused;
        ASSERT_TRUE(paintSheetFor(format, sheet, drawing, renderer, nowhere, refused, &problem));
        EXPECT_FALSE(writeSheetFile(refused, nowhere, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("无法创建文件")) && error.contains(nowhere)) << error.toStdString();
    }
}

}  // namespace
