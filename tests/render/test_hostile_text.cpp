// Titles and labels are the user's text: whatever they hold, an SVG or PDF of
// the sheet is a well-formed document that shows that text as text, and no
// element or attribute of it comes from the drawing.
#include <set>
#include <string>

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "RenderFixture.h"
#include "ToolRun.h"
#include "model/Gbk.h"
#include "render/CanvasPainter.h"
#include "render/SheetFiles.h"
#include "render/XmlText.h"

namespace {

struct Hostile {
    const char* what;
    std::string gbk;  // the title and the label, as the drawing holds them
};

// clang-format off
const Hostile kHostile[] = {
    {"XML specials", "<a&b>\"c\"'d'"},
    {"a script between titles", "</title><script>alert(1)</script><title>"},
    {"the end of a CDATA section", "x]]>y"},
    {"CDATA text", "<![CDATA[<script>alert(1)</script>]]>"},
    {"an entity of its own", "<!DOCTYPE x [<!ENTITY e \"boom\">]>&e;"},
    {"control characters", "a\x01" "b\x1b[31mc\x7f" "d\te"},
    {"NUL", std::string("a\0b", 3)},
    {"bytes that are not GBK", "\xff\xfe\x81"},
    {"Chinese and specials", "\xb2\xd6\xbf\xe2&\xb0\xec\xb9\xab\xc7\xf8<100"},  // 仓库&办公区<100
};
// clang-format on

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.what; }

// What a viewer should read: the text as UTF-8 less the characters XML forbids.
QString expectedText(const std::string& gbk) { return xml_text::allowed(QString::fromStdString(gbk::toUtf8(gbk))); }

class HostileText : public RenderFixture, public ::testing::WithParamInterface<Hostile> {
protected:
    HostileText() {
        sheet.canvasWidth = 600;
        sheet.canvasHeight = 200;
        sheet.title = GetParam().gbk;
        add(Quadrilateral, {{10, 20}, {590, 20}, {590, 180}, {10, 180}}, GetParam().gbk, 0xFFFFFF, 12);
    }

    QByteArray exported(PictureFormat format) {
        QString problem;
        const QByteArray bytes = renderSheetVector(sheet, drawing, renderer, format, &problem);
        EXPECT_FALSE(bytes.isEmpty()) << problem.toStdString();
        return bytes;
    }

    SheetLook sheet;
    QTemporaryDir dir;
};

// The names of the elements the SVG writer makes; anything else came from data.
const std::set<QString> kSvgElements = {"svg",   "title", "desc",  "defs",     "g",       "path",    "text",    "tspan",
                                        "image", "rect",  "style", "clipPath", "ellipse", "polygon", "polyline"};

TEST_P(HostileText, SvgIsWellFormedAndHoldsTheTextAsText) {
    const QByteArray svg = exported(PictureFormat::svg);
    const QString expected = expectedText(GetParam().gbk);
    QXmlStreamReader reader(svg);
    QString title;
    QString texts;  // the one label, however a writer splits it
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            EXPECT_NE(reader.tokenType(), QXmlStreamReader::DTD);
            EXPECT_NE(reader.tokenType(), QXmlStreamReader::EntityReference);
            continue;
        }
        const QString name = reader.name().toString();
        EXPECT_TRUE(kSvgElements.count(name)) << "foreign element <" << name.toStdString() << ">";
        for (const QXmlStreamAttribute& a : reader.attributes())
            EXPECT_FALSE(a.value().contains(QStringLiteral("alert"))) << a.name().toString().toStdString();
        if (name == QLatin1String("title")) title = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (name == QLatin1String("text")) texts += reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " at line " << reader.lineNumber();
    EXPECT_EQ(title, expected);
    EXPECT_EQ(texts, expected);
}

TEST_P(HostileText, SvgIsReadByXmllint) {
    const QString file = dir.filePath(QStringLiteral("hostile.svg"));
    writeFile(file, exported(PictureFormat::svg));
    const ToolRun lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, dir.path());
    EXPECT_EQ(lint.code, 0) << "xmllint (scripts/setup installs it): " << lint.err.toStdString();
}

TEST_P(HostileText, PdfNamesTheTitleReadably) {
    const QString file = dir.filePath(QStringLiteral("hostile.pdf"));
    const QByteArray pdf = exported(PictureFormat::pdf);
    writeFile(file, pdf);
    // The title is a hex string, which no character can end, and the file's structure holds.
    static const QRegularExpression hexTitle(QStringLiteral("/Title\\s*<FEFF([0-9A-F]{4})*>"));
    EXPECT_TRUE(QString::fromLatin1(pdf).contains(hexTitle));
    const ToolRun check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}, dir.path());
    EXPECT_EQ(check.code, 0) << "qpdf (scripts/setup installs it): " << check.out.toStdString()
                             << check.err.toStdString();
    const ToolRun info =
        runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file}, dir.path());
    ASSERT_EQ(info.code, 0) << "pdfinfo (scripts/setup installs it): " << info.err.toStdString();
    QString title;
    for (const QString& row : info.out.split(QLatin1Char('\n')))
        if (row.startsWith(QLatin1String("Title:"))) title = row.mid(6).trimmed();
    EXPECT_EQ(title, expectedText(GetParam().gbk).trimmed()) << info.out.toStdString();
    // The label is found as text.
    const ToolRun text = runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}, dir.path());
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    QString words = expectedText(GetParam().gbk);
    words.remove(QLatin1Char('\t'));
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_TRUE(text.out.contains(word.left(2))) << word.toStdString() << " in " << text.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileText, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Characters a GBK drawing cannot hold still reach the writers from elsewhere.
TEST(XmlText, DropsWhatXmlForbidsAndKeepsTheRest) {
    const struct {
        QString in, allowed, escaped;
    } cases[] = {
        {QStringLiteral("a<b>&\"c'"), QStringLiteral("a<b>&\"c'"), QStringLiteral("a&lt;b&gt;&amp;&quot;c&apos;")},
        {QString::fromUtf16(u"\u202eabc\u200f\u202c"), QString::fromUtf16(u"\u202eabc\u200f\u202c"),
         QString::fromUtf16(u"\u202eabc\u200f\u202c")},
        {QString::fromUtf16(u"x\0y\u0001\u001f\t\n\r", 9), QStringLiteral("xy\t\n\r"), QStringLiteral("xy\t\n\r")},
        // Built by hand: a string made from UTF-16 would take U+FFFE for a byte order mark.
        {QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD), QString(QChar(0xFFFD)), QString(QChar(0xFFFD))},
        {QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00), QString::fromUtf16(u"\uFFFDa\uFFFD"),
         QString::fromUtf16(u"\uFFFDa\uFFFD")},
        {QString::fromUtf16(u"\U0001F600\u4F1A"), QString::fromUtf16(u"\U0001F600\u4F1A"),
         QString::fromUtf16(u"\U0001F600\u4F1A")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xml_text::allowed(c.in), c.allowed) << c.in.toStdString();
        EXPECT_EQ(xml_text::escaped(c.in), c.escaped) << c.in.toStdString();
    }
}

}  // namespace
