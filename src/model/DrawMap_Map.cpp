// The .map body of a drawing: the drawing line, the column line and two lines
// per figure, after the header line that CTextData handles.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "files/LineScanner.h"
#include "files/Saturate.h"
#include "model/DrawMap.h"
#include "model/Parallel.h"
#include "model/Texts.h"

namespace {

// ---------------------------------------------------------------------------
// Vertex coordinates: the longest leading decimal number of a token (sign,
// fraction, exponent), truncated toward zero; 0 when there is none. Done by
// hand rather than with atof, whose decimal point follows the user's locale.

int saturateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);  // truncates toward zero
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of s (after its sign), 0 when none.
std::size_t leadingNumberLength(std::string_view s) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

int coordinateFromToken(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    // Plain integers, nearly every coordinate, without going through double.
    if (!token.empty() && token.size() <= 9) {
        int magnitude = 0;
        std::size_t i = 0;
        for (; i < token.size() && isDigit(token[i]); ++i) magnitude = magnitude * 10 + (token[i] - '0');
        if (i == token.size()) return negative ? -magnitude : magnitude;
    }
    const std::size_t length = leadingNumberLength(token);
    if (length == 0) return 0;
    const std::string_view number = token.substr(0, length);

    if (number.find_first_not_of("0123456789") == std::string_view::npos) {
        long long magnitude = 0;
        for (char c : number)
            if (magnitude <= (1LL << 32)) magnitude = magnitude * 10 + (c - '0');
        return saturate(negative ? -magnitude : magnitude);
    }

    // from_chars wants digits before the point.
    std::string text;
    if (number[0] == '.') text = "0";
    text.append(number);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Either far too large or far too small; the exponent's sign tells which.
        const std::size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    }
    return saturateToInt(negative ? -value : value);
}

// ---------------------------------------------------------------------------
// Writing

// "00" to "99", for writing decimal numbers two digits at a time.
struct DigitPairs {
    char text[200] = {};
    constexpr DigitPairs() {
        for (int i = 0; i < 100; ++i) text[2 * i] = char('0' + i / 10), text[2 * i + 1] = char('0' + i % 10);
    }
};
constexpr DigitPairs kDigitPairs;

// v in decimal at at, as "%d" writes it; the end of the number. Up to 16 bytes
// from at are written over: the digits are assembled right-aligned in a block
// and copied out with one fixed-size copy, which is what makes this fast.
constexpr std::size_t kIntRoom = 16;
char* writeInt(char* at, int v) {
    char block[2 * kIntRoom] = {};
    char* const end = block + kIntRoom;
    char* p = end;
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    if (v < 0) *--p = '-';
    std::memcpy(at, p, kIntRoom);
    return at + (end - p);
}

// Text assembled in a buffer that only grows, with numbers formatted in place:
// the writer spends its time here.
class CTextBuilder {
public:
    void putInt(int v) { size_ = writeInt(room(kIntRoom), v) - buffer_.data(); }
    void putChar(char c) { *room(1) = c, ++size_; }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
    }
    // A name is one token of its line: an empty one would shift the fields after
    // it, and white space would split it, so neither reaches the file.
    void putNameToken(const std::string& name) {
        if (name.empty()) return put(texts::kUnnamed);
        char* at = room(name.size());
        for (char c : name) *at++ = isScanSpace(static_cast<unsigned char>(c)) ? '_' : c;
        size_ += name.size();
    }
    // The title ends its line, so blanks in it are harmless; a line break is not.
    void putTitle(const std::string& title) {
        char* at = room(title.size());
        for (char c : title) *at++ = c == '\r' || c == '\n' ? ' ' : c;
        size_ += title.size();
    }

    // The figure line and the vertex line of f, with count vertices. Written
    // through a local pointer into room reserved once: stores through a char
    // pointer would otherwise make the compiler reload the buffer's state.
    void putFigure(const Figure& f, int count) {
        constexpr std::size_t kIntBytes = 11;
        const std::size_t name = f.name.empty() ? sizeof texts::kUnnamed : f.name.size();
        char* const start =
            room(name + 8 * (kIntBytes + 1) + 4 + static_cast<std::size_t>(count) * 2 * (kIntBytes + 1) + kIntRoom);
        char* at = start;
        at = writeInt(at, f.type);
        *at++ = ' ';
        size_ += at - start;
        putNameToken(f.name);
        at = buffer_.data() + size_;
        char* const rest = at;
        for (int v : {f.lineColor, f.fillColor, f.textColor, f.lineWidth, count, f.textSize}) {
            *at++ = ' ';
            at = writeInt(at, v);
        }
        *at++ = '\r';
        *at++ = '\n';
        const FigurePoint* p = f.points;
        for (int i = 0; i < count; ++i, p = p->next) {
            at = writeInt(at, p->x);
            *at++ = ' ';
            at = writeInt(at, p->y);
            *at++ = ' ';
        }
        *at++ = '\r';
        *at++ = '\n';
        size_ += at - rest;
    }

    std::size_t size() const { return size_; }
    std::string_view text() const { return {buffer_.data(), size_}; }
    void clear() { size_ = 0; }
    // Room for bytes at once, so that a buffer that will hold them is not
    // grown, copied and cleared step by step.
    void reserve(std::size_t bytes) {
        if (buffer_.size() < bytes) buffer_.resize(bytes);
    }

private:
    char* room(std::size_t n) {
        if (buffer_.size() - size_ < n) buffer_.resize(std::max(buffer_.size() * 2, size_ + n));
        return buffer_.data() + size_;
    }

    std::string buffer_;
    std::size_t size_ = 0;
};

// The vertices actually written: pointCount steps along the chain, fewer if
// the chain is shorter.
int writableVertexCount(const Figure& f) {
    int n = 0;
    for (const FigurePoint* p = f.points; p && n < f.pointCount; p = p->next) ++n;
    return n;
}

// The figures of a large drawing are formatted in stretches on several
// threads while this one writes the finished stretches in order: the file
// is the same, and writing overlaps with formatting. A few stretches per
// formatter are in hand at a time, so that memory stays bounded.
constexpr int kStretch = 4096;  // figures, some 300 kilobytes of text
constexpr std::size_t kStretchBytes = 384 * 1024;

void writeFiguresInParallel(CTextArchive& archive, const std::vector<const Figure*>& starts, std::size_t formatters) {
    const std::size_t stretches = starts.size(), inHand = 2 * formatters;
    std::vector<CTextBuilder> texts(inHand);
    std::vector<char> ready(stretches, 0);
    std::size_t taken = 0, written = 0;
    bool failed = false;
    std::mutex mutex;
    std::condition_variable changed;
    auto fail = [&] {
        std::lock_guard lock(mutex);
        failed = true;
        changed.notify_all();
    };
    auto format = [&] {
        for (;;) {
            std::size_t s = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return failed || taken == stretches || taken < written + inHand; });
                if (failed || taken == stretches) return;
                s = taken++;
            }
            CTextBuilder& out = texts[s % inHand];
            out.clear();
            out.reserve(kStretchBytes);
            try {
                const Figure* f = starts[s];
                for (int i = 0; f && i < kStretch; ++i, f = f->next) out.putFigure(*f, writableVertexCount(*f));
            } catch (...) {
                fail();
                throw;
            }
            std::lock_guard lock(mutex);
            ready[s] = 1;
            changed.notify_all();
        }
    };
    auto write = [&] {
        for (std::size_t s = 0; s < stretches; ++s) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return failed || ready[s]; });
                if (failed) return;
            }
            try {
                archive.writeText(texts[s % inHand].text());
            } catch (...) {
                fail();
                throw;
            }
            std::lock_guard lock(mutex);
            ++written;
            changed.notify_all();
        }
    };
    inParallel(formatters + 1, [&](std::size_t part) { part < formatters ? format() : write(); });
}

}  // namespace

void CDrawMap::writeBody(CTextArchive& archive) {
    CTextBuilder out;
    if (title.empty()) title = texts::kDefaultTitle;
    for (int v : {canvasWidth, canvasHeight, view_.zoomPercent, view_.worldOrigin.x, view_.worldOrigin.y}) {
        out.putInt(v);
        out.putChar(' ');
    }
    out.putTitle(title);
    out.put("\r\n");
    out.put(texts::kColumnLine);
    out.put("\r\n");

    std::vector<const Figure*> starts;  // of the stretches
    std::size_t count = 0;
    for (const Figure* f = firstFigure; f; f = f->next, ++count)
        if (count % kStretch == 0) starts.push_back(f);
    if (const std::size_t formatters = partsFor(count, 16 * 1024); formatters > 1) {
        archive.writeText(out.text());
        out.clear();
        writeFiguresInParallel(archive, starts, formatters);
    } else {
        // Batches larger than the archive's buffer go to the file without a copy.
        constexpr std::size_t kBatchBytes = 256 * 1024;
        for (const Figure* f = firstFigure; f; f = f->next) {
            out.putFigure(*f, writableVertexCount(*f));
            if (out.size() >= kBatchBytes) {
                archive.writeText(out.text());
                out.clear();
            }
        }
    }
    out.put("\r\n");
    archive.writeText(out.text());
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// How a file read whole is split into parts read side by side.
CDrawMap::ReadSplit gReadSplit;
// The lines of a part where the reading before it may meet it.
constexpr std::size_t kMostReadMarks = 4096;

struct FigureLine {
    int type = 0;
    std::string_view name;
    int lineColor = 0, fillColor = 0, textColor = 0, lineWidth = 0, pointCount = 0, textSize = 0;
};

// "%d %s %d %d %d %d %d %d": true only when all eight fields scan.
bool scanFigureLine(std::string_view line, FigureLine& out) {
    CLineScanner scan(line);
    return scan.readInt(out.type) && scan.readWord(out.name) && scan.readInt(out.lineColor) &&
           scan.readInt(out.fillColor) && scan.readInt(out.textColor) && scan.readInt(out.lineWidth) &&
           scan.readInt(out.pointCount) && scan.readInt(out.textSize);
}

}  // namespace

CDrawMap::ReadSplit CDrawMap::splitReading(ReadSplit split) {
    const ReadSplit before = gReadSplit;
    gReadSplit = ReadSplit{std::max<std::size_t>(split.bytesPerPart, 1), std::max<std::size_t>(split.mostParts, 1)};
    return before;
}

void CDrawMap::readVertices(CTextArchive& archive, Figure* f, int declaredCount) {
    FigurePoint* last = nullptr;
    auto link = [&](int x, int y) {
        FigurePoint* p = makePoint(x, y);
        p->owner = f;
        p->prev = last;
        if (last) last->next = p;
        else f->points = p;
        last = p;
        ++f->pointCount;
    };

    f->pointCount = 0;
    int remaining = declaredCount < 0 ? 0 : declaredCount;
    // Every vertex read from the file uses up at least two bytes of it, so these
    // are bounded by the file's size.
    for (; remaining > 0; --remaining) {
        int x = 0, y = 0;
        if (!archive.readPlainInt(x)) {
            const std::string_view token = archive.readToken();
            if (token.empty()) break;  // the file ended
            x = coordinateFromToken(token);
        }
        if (!archive.readPlainInt(y)) {
            const std::string_view token = archive.readToken();
            y = coordinateFromToken(token);
            if (token.empty()) {
                link(x, y);
                --remaining;
                break;
            }
        }
        link(x, y);
    }
    // The file ended before the count was reached: the missing vertices read as
    // (0, 0), but no more than a bounded number of them are made up.
    for (int madeUp = 0; remaining > 0 && madeUp < kMaxMadeUpPoints; --remaining, ++madeUp) link(0, 0);
}

void CDrawMap::readBody(CTextArchive& archive) {
    // Lines are views into the archive's buffer, each used before the next read.
    std::string_view line;
    archive.readLine(line);

    // "%d %d %d %d %d %s", each number stored the moment it is scanned.
    CLineScanner scan(line);
    auto readZoom = [&] {
        int zoom = 0;
        if (!scan.readInt(zoom)) return false;
        view_.zoomPercent = ViewTransform::clampZoom(zoom);  // the conversions divide by it
        return true;
    };
    std::string_view titleToken;
    const bool complete = scan.readInt(canvasWidth) && scan.readInt(canvasHeight) && readZoom() &&
                          scan.readInt(view_.worldOrigin.x) && scan.readInt(view_.worldOrigin.y) &&
                          scan.readWord(titleToken);
    if (!complete) {
        loadReport_.illegalData = true;
        return;
    }
    title = std::string(titleToken);
    archive.readLine(line);  // the column line, not looked at
    clearFigures();
    loadReport_.clearedFigures = true;

    const std::size_t parts =
        archive.inMemory() ? partsFor(archive.unread().size(), gReadSplit.bytesPerPart, gReadSplit.mostParts) : 1;
    if (parts > 1) readFiguresInParts(archive.unread(), parts);
    else readFigures(archive, std::string_view::npos, nullptr);
}

void CDrawMap::readFigures(CTextArchive& archive, std::size_t stop, std::vector<ReadMark>* marks) {
    // Now and then the pools hear how many more figures and vertices the rest
    // of the text will likely bring, at the rate of what was read so far; a
    // figure of more vertices than that brings its own count.
    constexpr std::size_t kGuessEvery = 1024;  // figures
    const std::size_t begin = archive.position();
    const std::size_t end = std::min(stop, archive.length());
    std::size_t figures = 0, vertices = 0;
    std::size_t figuresComing = kNotKnown, verticesComing = kNotKnown;
    auto guess = [&] {
        const std::size_t at = archive.position();
        const double rest = end > at ? double(end - at) / double(at - begin) : 0;
        figuresComing = std::size_t(double(figures) * rest);
        verticesComing = std::size_t(double(vertices) * rest);
        expectToMake(figuresComing, verticesComing);
    };
    std::string_view line;
    FigureLine fields;
    for (;;) {
        const std::size_t position = archive.position();
        if (position >= stop) break;
        if (marks && marks->size() < kMostReadMarks) marks->push_back({position, lastFigure});
        if (!archive.readLine(line)) break;
        if (!scanFigureLine(line, fields)) continue;
        Figure* f = makeFigure();
        f->type = fields.type;
        f->name.assign(fields.name);
        f->lineColor = fields.lineColor;
        f->fillColor = fields.fillColor;
        f->textColor = fields.textColor;
        f->lineWidth = fields.lineWidth;
        f->textSize = fields.textSize;
        f->selected = 0;
        appendFigure(f);
        if (verticesComing != kNotKnown && fields.pointCount > 0 && std::size_t(fields.pointCount) > verticesComing)
            expectToMake(figuresComing, std::size_t(fields.pointCount));
        // Kinds this program does not know keep their vertices too, so that they
        // are written back unchanged.
        readVertices(archive, f, fields.pointCount);
        vertices += std::size_t(f->pointCount);
        if (++figures % kGuessEvery == 0 && archive.length() > 0) guess();
    }
    expectToMake(kNotKnown, kNotKnown);
}

// A body read in parts: each part reads from a line start of its own on, in
// a drawing of its own, to the first line it reaches at or after the next
// part's start. Reading figure lines carries nothing from one line to the
// next but where the archive stands, so where the part before ended at a line
// the next part read too, the next part read on from there exactly as one
// reading through would: its figures from that line on are taken, those
// before it dropped. A part that began inside the vertices of a figure and
// never met the reading through again is read again from where that ended.
// Parts start after a line that ends in a blank, as vertex lines are written,
// so that in files this program wrote the reading meets at the start. Only
// the part's first lines are marked, so that a file of nothing but line
// breaks costs no memory per line; a meeting further on is read again.
void CDrawMap::readFiguresInParts(std::string_view body, std::size_t parts) {
    constexpr std::size_t kLookAhead = 4096;  // bytes searched for a vertex line's end
    auto partStartAfter = [&](std::size_t from) {
        std::size_t first = std::string_view::npos;
        for (std::size_t at = body.find('\n', from); at != std::string_view::npos; at = body.find('\n', at + 1)) {
            if (first == std::string_view::npos) first = at + 1;
            const bool afterBlank =
                (at >= 1 && body[at - 1] == ' ') || (at >= 2 && body[at - 1] == '\r' && body[at - 2] == ' ');
            if (afterBlank) return at + 1;
            if (at - from > kLookAhead) break;
        }
        return first;
    };
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < parts; ++k) {
        const std::size_t start = partStartAfter(std::max(starts.back(), body.size() / parts * k));
        if (start >= body.size()) break;
        starts.push_back(start);
    }
    struct Part {
        ViewTransform view;
        CDrawMap drawing{view};
        std::vector<ReadMark> marks;
        std::size_t stop = std::string_view::npos, end = 0;
    };
    std::vector<std::unique_ptr<Part>> read(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        read[k] = std::make_unique<Part>();
        if (k + 1 < starts.size()) read[k]->stop = starts[k + 1];
    }
    inParallel(starts.size(), [&](std::size_t k) {
        Part& part = *read[k];
        CTextArchive archive(body, starts[k]);
        // The first part is the reading through, straight into this drawing.
        if (k == 0) readFigures(archive, part.stop, nullptr);
        else part.drawing.readFigures(archive, part.stop, &part.marks);
        part.end = archive.position();
    });

    std::size_t at = read[0]->end;  // where the reading through stands
    for (std::size_t k = 1; k < read.size(); ++k) {
        Part& part = *read[k];
        if (at >= part.stop) continue;  // the vertices before it took the whole part
        const auto met = std::lower_bound(part.marks.begin(), part.marks.end(), at,
                                          [](const ReadMark& m, std::size_t p) { return m.position < p; });
        Figure* from = nullptr;
        if (met != part.marks.end() && met->position == at) {
            from = met->below ? met->below->next : part.drawing.firstFigure;
        } else {
            part.drawing.clearFigures();
            CTextArchive again(body, at);
            part.drawing.readFigures(again, part.stop, nullptr);
            part.end = again.position();
            from = part.drawing.firstFigure;
        }
        takeFiguresOf(part.drawing, from);
        at = part.end;
    }
}

void CDrawMap::serialize(CTextArchive& archive) {
    CTextData::serialize(archive);
    if (archive.isLoading()) readBody(archive);
    else writeBody(archive);
}

bool CDrawMap::loadFromFile(std::string path) {
    loadReport_ = MapLoadReport{};
    return CTextData::loadFromFile(std::move(path));
}

std::string CDrawMap::toMapText() {
    char* data = nullptr;
    std::size_t size = 0;
    std::string bytes;
    if (std::FILE* memory = open_memstream(&data, &size)) {
        bool written = false;
        try {
            CTextArchive archive(memory, CTextArchive::Mode::store);
            serialize(archive);
            archive.close();
            written = true;
        } catch (const CArchiveException&) {
            written = false;  // out of memory
        }
        std::fclose(memory);
        if (written) bytes.assign(data, size);
        std::free(data);
    }
    return bytes;
}

bool CDrawMap::readMapText(const std::string& text) {
    loadReport_ = MapLoadReport{};
    if (text.empty()) return false;
    try {
        CTextArchive archive(text);
        serialize(archive);
    } catch (const CArchiveException&) {
        return false;
    }
    return true;
}
