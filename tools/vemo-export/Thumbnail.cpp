#include "Thumbnail.h"

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "model/ViewTransform.h"
#include "render/CanvasPainter.h"
#include "render/FigureRenderer.h"

// The sanitizers reserve terabytes of address space up front; under them the
// memory ceiling would stop the run before it starts.
#if defined(__SANITIZE_ADDRESS__)
#define VEMO_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMO_RESERVES_ADDRESS_SPACE 1
#endif
#endif

namespace {

constexpr int kMaxPaintedSide = 2048;

volatile sig_atomic_t timeoutExitCode = 3;

void onTimeout(int) {
    static const char message[] = "vemo-export：生成缩略图超时，已放弃\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(timeoutExitCode);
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
    timeoutExitCode = exitCode;
    struct sigaction action {};
    action.sa_handler = onTimeout;
    sigaction(SIGALRM, &action, nullptr);
    alarm(kThumbnailSeconds);
    setLimit(RLIMIT_CORE, 0);
    // Each thread's own malloc arena would reserve 64 MB of address space, and
    // Qt's scaling threads would soon fail to start under the ceiling.
    mallopt(M_ARENA_MAX, 1);
#ifndef VEMO_RESERVES_ADDRESS_SPACE
    setLimit(RLIMIT_AS, rlim_t(kThumbnailMemoryBytes));
#endif
}
