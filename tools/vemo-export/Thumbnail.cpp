#include "Thumbnail.h"

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "model/ViewTransform.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"
#include "render/PaintCrew.h"

// The sanitizers reserve terabytes of address space up front, so under them the
// memory ceiling would stop the run before it starts; they also report crashes
// themselves.
#if defined(__SANITIZE_ADDRESS__)
#define VEMO_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMO_RESERVES_ADDRESS_SPACE 1
#endif
#endif

namespace {

constexpr int kMaxPaintedSide = 2048;

volatile sig_atomic_t failureExitCode = 3;

void endWith(const char* message, std::size_t length) {
    (void)!write(STDERR_FILENO, message, length);
    _exit(failureExitCode);
}

void onTimeout(int) {
    static const char message[] = "vemo-export：生成缩略图超时，已放弃\n";
    endWith(message, sizeof message - 1);
}

// Qt's painting does not survive every failed allocation under the ceiling: the
// run then ends as a failure like any other, not as a crash.
[[maybe_unused]] void onFatalSignal(int) {  // not installed under the sanitizers
    static const char message[] = "vemo-export：生成缩略图时内存达到上限或程序出错，已放弃\n";
    endWith(message, sizeof message - 1);
}

void handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigaction(signal, &action, nullptr);
}

void setLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

}  // namespace

Point ScaledDrawing::worldToScreen(Point world) const {
    return {ViewTransform::roundHalfUp(world.x * scale), ViewTransform::roundHalfUp(world.y * scale)};
}

// A miniature of the sheet as the editor shows it at zoom 1, its widest view,
// so pens and labels keep their size against the figures: painted at that
// size (but at least the thumbnail's, at most kMaxPaintedSide across) and
// scaled down smoothly.
QImage renderThumbnail(const SheetLook& sheet, ScaledDrawing& drawing, int size, QString* problem) {
    if (sheet.canvasWidth <= 0 || sheet.canvasHeight <= 0) return QImage();
    const int longer = std::max(sheet.canvasWidth, sheet.canvasHeight);
    drawing.scale = double(size) / longer;
    const Point fitted = drawing.worldToScreen(Point{sheet.canvasWidth, sheet.canvasHeight});
    const int painted = std::clamp(longer / 100, size, std::max(size, kMaxPaintedSide));
    drawing.scale = double(painted) / longer;
    CFigureRenderer renderer;
    const QImage picture = renderSheetPicture(sheet, drawing, renderer, problem);
    if (picture.isNull() || painted == size) return picture;
    return picture.scaled(fitted.x, fitted.y, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void boundThumbnailRun(int exitCode) {
    failureExitCode = exitCode;
    handle(SIGALRM, onTimeout);
    alarm(kThumbnailSeconds);
    setLimit(RLIMIT_CORE, 0);
    // Each thread's own malloc arena would reserve 64 MB of address space, and
    // Qt's scaling threads would soon fail to start under the ceiling.
    mallopt(M_ARENA_MAX, 1);
    // Bands side by side would each hold the working memory of a paint under
    // the one ceiling: a thumbnail is painted in one pass.
    setPaintSplit(PaintSplit{1, 0});
#ifndef VEMO_RESERVES_ADDRESS_SPACE
    setLimit(RLIMIT_AS, rlim_t(kThumbnailMemoryBytes));
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT}) handle(signal, onFatalSignal);
#endif
}
