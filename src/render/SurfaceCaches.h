#pragma once
#include <cstddef>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QHashFunctions>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringView>

class QFontMetricsF;

// What drawing surfaces keep from one paint to the next: every paint of a
// drawing shows the same fonts, circles, ellipses and labels again, so their
// costly parts are made once. The figure renderer owns one for the drawing's
// whole life and the window and export paintings hand it to their surfaces; a
// surface made without one keeps its own for as long as it lives. One thread
// at a time uses an object.
class SurfaceCaches {
public:
    // Circles of whole radii up to here are kept: points and small circles
    // repeat their radius across a drawing, and all of them together come to
    // well under a megabyte.
    static constexpr int kMaxKeptRadius = 512;
    // Ellipses up to this width keep their column heights (8 bytes a column):
    // wider ones are off screen but for a few columns.
    static constexpr long long kMaxKeptEllipseWidth = 4096;
    // A label is kept as a picture when it has at most this many pixels; huge
    // ones are drawn directly each time instead.
    static constexpr double kMaxPixelsOfKeptText = 1 << 16;
    // All kept labels together stay below these: some 32 MB of pixels, and far
    // more distinct names than a drawing shows. Past either, all are let go.
    static constexpr double kMaxPixelsOfKeptTexts = 8e6;
    static constexpr std::size_t kMaxKeptTexts = 50000;

    // How many pixels of cell height one pixel of em size gives in font's
    // family list (Windows heights count the cell, Qt sizes the em).
    double cellPerEm(const QFont& font);

    // The vertices of a circle of radius r about the origin, counter-clockwise
    // from angle 0 on the screen (y down: the point (x, y) stands for (cx + x,
    // cy - y)), fine enough that no chord strays half a pixel. Valid until the
    // next call.
    const std::vector<QPointF>& circleOffsets(double r);

    // The column heights of the last ellipse of a modest width drawn: each
    // column is visited on the way there and back, and a filled circle is
    // walked twice, for its interior and its outline.
    struct EllipseColumns {
        static constexpr long long kNotYet = std::numeric_limits<long long>::min();
        int left = 0, top = 0, right = -1, bottom = 0;
        std::vector<long long> heights;  // by column from left; kNotYet until reckoned
    };
    // Those of the ellipse (left, top, right, bottom), all kNotYet when it is
    // not the last one; null when it is too wide to keep.
    EllipseColumns* ellipseColumns(int left, int top, int right, int bottom);

    // A label drawn once into a small transparent picture that later paints copy.
    struct KeptText {
        QImage picture;  // premultiplied ARGB, offset() from the line's left end; null when not kept
        double width = 0;
        // Of a long line of ASCII without a picture: where every
        // AsciiSteps::kMarkEvery-th character starts, from the line's left end.
        std::vector<double> marks;
    };
    // Qt's hash with the process's seed, which hashes long lines several
    // times quicker than the unseeded one std::hash gives.
    struct TextHash {
        std::size_t operator()(const QString& text) const noexcept { return qHash(text, QHashSeed::globalSeed()); }
    };
    using KeptTextTable = std::unordered_map<QString, KeptText, TextHash>;
    // The kept labels of one font and colour. Labels follow each other in one
    // font and colour, so the last table asked for is found without a lookup.
    // Valid until the next call.
    KeptTextTable& keptTexts(const QString& fontKey, QRgb colour);
    // Counts a label just put into a table against the bounds.
    void noteKeptText(const KeptText& text);

    // Where the characters of a line of printable ASCII stand in one font,
    // without laying the line out: a character's step to the next is the one
    // it takes in a text of the two alone, so kerning is counted, except at
    // the end of each run of kRunLength characters, which the layout shapes on
    // its own; there, and at the line's end, the step is the advance. Long
    // labels are placed and cut down to what shows with these.
    class AsciiSteps {
    public:
        static constexpr qsizetype kRunLength = 4096;
        static constexpr qsizetype kMarkEvery = 256;
        // Whether the steps serve line in font: printable ASCII only, and a font
        // without lines along the text (a line under a cut text would end
        // elsewhere).
        static bool holds(QStringView line, const QFont& font);
        // Whether the steps agree with the layout of a probe line in this font,
        // kerned pairs across run ends included; checked once.
        bool agreeWithLayout(const QFontMetricsF& metrics);
        // The step from line[i] to line[i + 1], or line[i]'s advance at a run's end.
        double step(const QFontMetricsF& metrics, QStringView line, qsizetype i) {
            const char16_t* c = line.utf16();
            const double known = i + 1 == line.size() || (i + 1) % kRunLength == 0
                                     ? singles_[c[i] - kFirst]
                                     : pairs_[(c[i] - kFirst) * kCount + (c[i + 1] - kFirst)];
            return known != kUnknown ? known : measure(metrics, line, i);
        }
        // The advance of the whole line, exactly as the layout gives it, with
        // where every kMarkEvery-th character starts when marks is given.
        double width(const QFontMetricsF& metrics, QStringView line, std::vector<double>* marks = nullptr);

    private:
        static constexpr int kFirst = 0x20, kCount = 0x7F - kFirst;
        static constexpr double kUnknown = -1e300;
        double measure(const QFontMetricsF& metrics, QStringView line, qsizetype i);
        std::vector<double> pairs_ = std::vector<double>(kCount * kCount, kUnknown);
        std::vector<double> singles_ = std::vector<double>(kCount, kUnknown);
        int agrees_ = -1;  // unknown until checked
    };
    AsciiSteps& asciiSteps(const QString& fontKey) { return asciiSteps_[fontKey]; }

private:
    void forgetKeptTexts();

    std::map<QString, double> cellPerEm_;
    std::vector<std::vector<QPointF>> rings_ = std::vector<std::vector<QPointF>>(kMaxKeptRadius + 1);
    std::vector<QPointF> unkeptRing_;
    EllipseColumns ellipse_;
    std::unordered_map<QString, KeptTextTable> textsByFontAndColour_;
    std::unordered_map<QString, AsciiSteps> asciiSteps_;
    double keptTextPixels_ = 0;
    std::size_t keptTextCount_ = 0;
    KeptTextTable* lastTable_ = nullptr;  // into textsByFontAndColour_, cleared with it
    QString lastFontKey_;
    QRgb lastColour_ = 0;
};
