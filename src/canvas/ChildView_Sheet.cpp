// The sheet's settings (title and extent, which also reset the view), the grid
// and background-picture switches, and the background picture and colour.
#include <algorithm>

#include "canvas/ChildView.h"
#include "model/Gbk.h"
#include "model/Texts.h"
#include "render/Pictures.h"

namespace {

// The zoom that fits the sheet's width into about 1000 screen pixels.
constexpr int kFitWidthZoomNumerator = 100000;
// After the settings the sheet's top edge is shown this far below the window's.
constexpr int kTopMarginPixels = 50;

}  // namespace

void CChildView::editSettings() { runSettings(); }

bool CChildView::runSettings() {
    SettingsValues values;
    values.title = QString::fromStdString(gbk::toUtf8(document_.sheet().title));
    values.length = sheetWidth() / kWorldUnitsPerDialogUnit;
    values.width = sheetHeight() / kWorldUnitsPerDialogUnit;
    if (!host.runSettingsDialog(values)) return false;

    // The dialog keeps itself open on these; values that slipped through would
    // break the zoom or the file, so they are refused here as well.
    const QString problem = settingsProblem(values);
    const std::optional<std::string> newTitle = gbk::fromUtf8(values.title.toStdString());
    if (!problem.isEmpty() || !newTitle) {
        host.showMessage(QString(), problem.isEmpty() ? QStringLiteral("标题无法保存。") : problem,
                         MessageIcon::warning);
        return false;
    }
    editSheet({values.length * kWorldUnitsPerDialogUnit, values.width * kWorldUnitsPerDialogUnit,
               newTitle->empty() ? std::string(texts::kDefaultTitle) : *newTitle});

    view_.zoomPercent = std::max(1, kFitWidthZoomNumerator / sheetWidth());
    view_.worldOrigin = {0, 0};
    view_.worldOrigin = view_.screenToWorld({0, -kTopMarginPixels});
    host.requestRepaint();
    return true;
}

void CChildView::toggleGrid() {
    showGrid_ = showGrid_ ? 0 : 1;
    host.requestRepaint();
}

void CChildView::toggleBackgroundPicture() {
    showBackgroundPicture_ = showBackgroundPicture_ ? 0 : 1;
    host.requestRepaint();
}

// The new picture shows once the "背景图" switch is on; loading does not switch it.
void CChildView::changeBackgroundPicture() {
    if (const std::optional<QString> path = host.chooseFile(FileDialogKind::backgroundPicture)) {
        const PictureRead read = readPictureFile(*path);
        backgroundPicture_ = read.picture;
        if (backgroundPicture_.isNull()) {
            host.setStatusText(pictureProblemText(read.problem, *path));
            host.showMessage(QString::fromUtf8(texts::kNoticeCaption), QString::fromUtf8(texts::kOpenFileFailed),
                             MessageIcon::error);
        }
    }
    host.requestRepaint();
}

void CChildView::changeBackgroundColor() {
    const std::optional<int> chosen = host.chooseColor();
    if (!chosen) return;
    backgroundColor_ = *chosen;
    host.requestRepaint();
}
