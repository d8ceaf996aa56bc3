// SVG and PDF files of vemo-export against its PNG file, read back by the
// usual tools: rsvg-convert, pdftoppm, pdftotext, pdffonts, pdfinfo.
#include <algorithm>
#include <cstdio>

#include <QImage>
#include <QRegularExpression>

#include "ToolRun.h"

namespace {

// Every figure kind with labels, a quadrilateral showing a picture, a bitmap
// figure cutting the picture by its outline, thin and wide pens, arrow heads;
// a 600 x 400 sheet at zoom 2. Labels "仓库" and the title are GBK.
const QByteArray kEveryKind =
    "Vemo 1 Vemo Data\r\n"
    "60000 40000 2 0 0 \xca\xbe\xd2\xe2\r\n"
    "columns\r\n"
    "1 Path 255 -1 0 1 4 0\r\n1000 1000 9000 3000 5000 9000 2000 6000 \r\n"
    "1 Fill 16711680 65280 0 3 4 0\r\n10000 1000 18000 2000 16000 9000 11000 7000 \r\n"
    "2 Arrow 0 -1 0 1 2 1\r\n1000 12000 9000 12000 \r\n"
    "2 Wide 16711935 -1 0 12 2 0\r\n1000 15000 9000 19000 \r\n"
    "3 Tri 65535 16776960 255 2 3 0\r\n20000 1000 28000 1000 24000 9000 \r\n"
    "4 \xb2\xd6\xbf\xe2 0 65535 255 1 4 20\r\n30000 2000 45000 2000 45000 9000 30000 9000 \r\n"
    "4 p.bmp 0 -1 0 1 4 0\r\n47000 2000 57000 2000 57000 12000 47000 12000 \r\n"
    "5 Circle 128 16744576 0 1 4 15\r\n1000 22000 9000 22000 9000 30000 1000 30000 \r\n"
    "6 Dot 0 255 16777215 1 2 12\r\n15000 25000 20 0 \r\n"
    "6 Tiny 0 65280 0 1 2 0\r\n20000 25000 4 0 \r\n"
    "7 p.bmp 0 -1 0 1 8 0\r\n25000 15000 40000 15000 40000 30000 25000 30000 "
    "25000 15000 40000 22000 32000 30000 25000 28000 \r\n"
    "7 Label 0 -1 16711680 1 4 14\r\n42000 20000 55000 20000 55000 26000 42000 26000 \r\n"
    "\r\n";
constexpr int kWidth = 1200, kHeight = 800;

// The share of pixels of b that differ from a by more than 32 in a channel.
double differingShare(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long long differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d > 32) ++differing;
        }
    return double(differing) / (double(x.width()) * x.height());
}

class VectorExport : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(path("all.map"), kEveryKind);
        QImage picture(16, 12, QImage::Format_RGB32);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) picture.setPixel(x, y, qRgb(x * 16, y * 20, (x * y * 5) % 256));
        ASSERT_TRUE(picture.save(path("p.bmp"), "BMP"));
        for (const char* out : {"out.png", "out.svg", "out.pdf"}) {
            const ToolRun r = runExporter({"all.map", out, "--grid"}, dir.path());
            ASSERT_EQ(r.code, 0) << out << ": " << r.err.toStdString();
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs one of the reading tools, which scripts/setup installs.
    ToolRun tool(const QString& program, const QStringList& args) {
        const ToolRun r = runTool(program, args, dir.path());
        EXPECT_EQ(r.code, 0) << program.toStdString() << " (scripts/setup installs it): " << r.err.toStdString();
        return r;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(VectorExport, SvgAndPdfLookLikeThePngExport) {
    const QImage png(path("out.png"));
    ASSERT_EQ(png.size(), QSize(kWidth, kHeight));
    tool("rsvg-convert", {"-w", QString::number(kWidth), "-h", QString::number(kHeight), "out.svg", "-o", "svg.png"});
    tool("pdftoppm", {"-r", "96", "-png", "-singlefile", "-x", "0", "-y", "0", "-W", QString::number(kWidth), "-H",
                      QString::number(kHeight), "out.pdf", "pdf"});
    for (const char* name : {"svg.png", "pdf.png"}) {
        const QImage shown(path(name));
        ASSERT_EQ(shown.size(), png.size()) << name;
        const double share = differingShare(png, shown);
        std::printf("%s: %.2f %% of the pixels differ from the PNG export by more than 32\n", name, 100 * share);
        EXPECT_LE(share, 0.02) << name;
    }
}

TEST_F(VectorExport, OnePixelIsOneSvgUnitAndOneNinetySixthOfAnInchInThePdf) {
    const QString svg = QString::fromUtf8(readFile(path("out.svg")));
    EXPECT_TRUE(svg.contains(QStringLiteral("width=\"1200\" height=\"800\" viewBox=\"0 0 1200 800\"")))
        << svg.left(400).toStdString();
    // Shown at its own size, the page is the picture's.
    tool("rsvg-convert", {"out.svg", "-o", "natural.png"});
    EXPECT_EQ(QImage(path("natural.png")).size(), QSize(kWidth, kHeight));
    const ToolRun info = tool("pdfinfo", {"out.pdf"});
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Page size:\\s+900 x 600 pts"))))
        << info.out.toStdString();
}

TEST_F(VectorExport, LabelsAreTextAndFiguresArePaths) {
    const QString svg = QString::fromUtf8(readFile(path("out.svg")));
    for (const QString& label : {QStringLiteral(">Label<"), QStringLiteral(">仓库<"), QStringLiteral(">Circle<")})
        EXPECT_TRUE(svg.contains(label)) << label.toStdString();
    EXPECT_GE(svg.count(QStringLiteral("<path")), 10);
    EXPECT_EQ(svg.count(QStringLiteral("<image")), 2);  // the stretched picture and the cut one

    const ToolRun text = tool("pdftotext", {"out.pdf", "-"});
    for (const QString& label : {QStringLiteral("Label"), QStringLiteral("仓库"), QStringLiteral("Circle")})
        EXPECT_TRUE(text.out.contains(label)) << label.toStdString() << " in " << text.out.toStdString();
}

TEST_F(VectorExport, ThePdfEmbedsItsFonts) {
    const ToolRun fonts = tool("pdffonts", {"out.pdf"});
    const QStringList rows = fonts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);  // past the heading
    ASSERT_FALSE(rows.isEmpty()) << fonts.out.toStdString();
    bool cjk = false;
    for (const QString& row : rows) {
        // Columns: name, type, encoding, then "emb" yes or no.
        EXPECT_TRUE(
            row.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"))))
            << row.toStdString();
        cjk = cjk || row.contains(QStringLiteral("CJK")) || row.contains(QStringLiteral("UKai"));
    }
    EXPECT_TRUE(cjk) << fonts.out.toStdString();
}
