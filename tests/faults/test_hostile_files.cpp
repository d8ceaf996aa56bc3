// Files an attacker's drawing or a shared folder may present: FIFOs and links
// to terminals where pictures and drawings should be, and a tiny picture that
// decodes to a huge one under many spellings of its name. Nothing may hang or
// take more memory than the pictures' budget.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "../support/AddressSanitizer.h"
#include "../support/BmpBytes.h"
#include "CanvasBuilder.h"
#include "ScriptedHost.h"
#include "canvas/ChildView.h"
#include "model/Texts.h"
#include "render/FigureRenderer.h"

namespace {

// Runs body in a child process that is killed when it takes longer than
// seconds; its exit code, or -1 when it was killed or crashed.
int inChild(unsigned seconds, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard input becomes a pipe that never delivers a byte, as a terminal
// nobody types into: whoever reads /dev/stdin waits for ever.
void silenceStandardInput() {
    int ends[2];
    if (pipe(ends) == 0) dup2(ends[0], STDIN_FILENO);
}

enum class Special { fifo, linkToStandardInput };

const char* nameOf(Special kind) { return kind == Special::fifo ? "Fifo" : "LinkToStandardInput"; }
void PrintTo(Special kind, std::ostream* os) { *os << nameOf(kind); }

void makeSpecial(Special kind, const std::string& path) {
    if (kind == Special::fifo) ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else ASSERT_EQ(symlink("/dev/stdin", path.c_str()), 0);
}

class SpecialFiles : public ::testing::TestWithParam<Special> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string make(const QString& name) {
        const std::string path = QFile::encodeName(dir.filePath(name)).toStdString();
        makeSpecial(GetParam(), path);
        return path;
    }
    QTemporaryDir dir;
};

TEST_P(SpecialFiles, AsAFiguresPictureShowNoPicture) {
    const std::string path = make(QStringLiteral("p.bmp"));
    EXPECT_EQ(inChild(10,
                      [&] {
                          silenceStandardInput();
                          CFigureRenderer renderer;
                          return renderer.lookupPicture(path) == nullptr;
                      }),
              0);
}

TEST_P(SpecialFiles, AsTheBackgroundPictureLeaveNoBackground) {
    const QString name = QString::fromUtf8(texts::kBackgroundPictureFile);
    const std::string path = make(name);
    EXPECT_EQ(inChild(10,
                      [&] {
                          silenceStandardInput();
                          QDir::setCurrent(dir.path());
                          ScriptedHost host;
                          CChildView canvas(host);  // reads the background picture of the folder
                          host.fileAnswers.push_back(QString::fromStdString(path));
                          canvas.changeBackgroundPicture();
                          return canvas.backgroundPicture().isNull() && host.messages.size() == 2;
                      }),
              0);
}

TEST_P(SpecialFiles, AsADrawingAreNotOpened) {
    const std::string path = make(QStringLiteral("d.map"));
    EXPECT_EQ(inChild(10,
                      [&] {
                          silenceStandardInput();
                          ViewTransform view;
                          CDrawMap map(view);
                          return !map.loadFromFile(path) && map.lastFileError() == kNotARegularFile;
                      }),
              0);
}

INSTANTIATE_TEST_SUITE_P(, SpecialFiles, ::testing::Values(Special::fifo, Special::linkToStandardInput),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

long long addressSpaceInUse() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

TEST(PictureBomb, ManySpellingsOfOneSmallFileTakeOnePicturesMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit cannot apply under AddressSanitizer";
    // 5700 x 5700 pixels from a file of a few bytes: the RLE data ends at once.
    QTemporaryDir dir;
    QFile file(dir.filePath("rle.bmp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmpBytes({5700, 5700, 8, 1, {qRgb(255, 0, 0)}, {}, bytesOf({0, 1})}));
    file.close();
    EXPECT_EQ(inChild(60,
                      [&] {
                          // Room for a few such pictures (127 MB each), not for forty.
                          const rlim_t ceiling = addressSpaceInUse() + (768ll << 20);
                          const rlimit limit{ceiling, ceiling};
                          setrlimit(RLIMIT_AS, &limit);
                          CFigureRenderer renderer;
                          std::string spelling = "/";
                          const uchar* shared = nullptr;
                          for (int i = 0; i < 40; ++i, spelling += "./") {
                              const QImage* picture =
                                  renderer.lookupPicture(dir.path().toStdString() + spelling + "rle.bmp");
                              if (!picture || picture->size() != QSize(5700, 5700)) return false;
                              if (!shared) shared = picture->constBits();
                              if (picture->constBits() != shared) return false;
                          }
                          return true;
                      }),
              0);
}

TEST(PictureBomb, APictureRefusedForItsSizeIsToldInTheStatusBar) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bmp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmpBytes({9000, 9000, 8, 1, {qRgb(255, 0, 0)}, {}, bytesOf({0, 1})}));
    file.close();

    {
        ASSERT_TRUE(QFile::copy(path, dir.filePath(QString::fromUtf8(texts::kBackgroundPictureFile))));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ScriptedHost host;
        CChildView canvas(host);
        QDir::setCurrent(previous);
        EXPECT_TRUE(canvas.backgroundPicture().isNull());
        EXPECT_TRUE(host.statusText.contains(QString::fromUtf8(texts::kBackgroundPictureFile)));
        EXPECT_TRUE(host.messages.empty());  // the file is there, not missing
    }
    ScriptedHost host;
    CChildView canvas(host);
    host.fileAnswers.push_back(path);
    canvas.changeBackgroundPicture();
    EXPECT_TRUE(canvas.backgroundPicture().isNull());
    EXPECT_TRUE(host.statusText.contains(path));

    host.statusText.clear();
    Figure* f = CCanvasBuilder(canvas).drawing().makeFigure();
    f->type = Quadrilateral;
    f->name = path.toStdString();
    for (Point p : {Point{0, 0}, Point{50000, 0}, Point{50000, 50000}, Point{0, 50000}})
        CCanvasBuilder(canvas).appendVertex(f, p.x, p.y);
    CCanvasBuilder(canvas).drawing().appendFigure(f);
    QImage window(200, 200, QImage::Format_RGB32);
    canvas.onPaint(window, window.rect());
    EXPECT_TRUE(host.statusText.contains(path));
    host.statusText.clear();
    canvas.onPaint(window, window.rect());
    EXPECT_TRUE(host.statusText.isEmpty());  // told once, not at every paint
}

}  // namespace
