// The right button, the quick menu "快速操作", the figure properties and the
// colour commands.
#include <optional>

#include "canvas/ChildView.h"
#include "model/Gbk.h"
#include "model/Texts.h"

namespace {

// A chosen colour becomes the colour of new figures and of every selected one.
bool applyChosenColor(std::optional<int> chosen, int& currentColor, Figure* first,
                      int Figure::*field) {
    if (!chosen) return false;
    currentColor = *chosen;
    for (Figure* f = first; f; f = f->next)
        if (f->selected == 1) f->*field = *chosen;
    return true;
}

}  // namespace

void CChildView::onRightButtonDown(Point) {
    if (!drawingEnabled) {
        tool = ToolKind::select;
        return;
    }
    if (tool == ToolKind::polyline && polylinePoints.size() > 1) finishPolyline();
    tool = ToolKind::select;
    host.requestRepaint();  // the polyline preview goes with its tool
}

void CChildView::onContextMenu(Point screenPosition) {
    if (currentFigure) host.showContextMenu(screenPosition);
}

void CChildView::pickLineColor() {
    if (applyChosenColor(host.chooseColor(), currentLineColor, drawing.firstFigure,
                         &Figure::lineColor)) {
        modified = 1;
        host.requestRepaint();
    }
}

void CChildView::pickFillColor() {
    if (applyChosenColor(host.chooseColor(), currentFillColor, drawing.firstFigure,
                         &Figure::fillColor)) {
        modified = 1;
        host.requestRepaint();
    }
}

void CChildView::pickTextColor() {
    if (applyChosenColor(host.chooseColor(), currentTextColor, drawing.firstFigure,
                         &Figure::textColor)) {
        modified = 1;
        host.requestRepaint();
    }
}

// Unlike the colour picks, only the current figure loses its fill.
void CChildView::removeFill() {
    currentFillColor = kNoFill;
    if (!currentFigure) return;
    currentFigure->fillColor = kNoFill;
    modified = 1;
    host.requestRepaint();
}

void CChildView::editProperties() {
    if (!currentFigure) return;
    PropertiesValues values;
    values.name = QString::fromStdString(gbk::toUtf8(currentFigure->name));
    values.lineWidth = currentFigure->lineWidth;
    values.textSize = currentFigure->textSize;
    if (!host.runPropertiesDialog(values)) return;

    // The dialog keeps itself open on these; a name that slipped through would
    // make the file unreadable, so it is refused here as well.
    const QString problem = propertiesProblem(values);
    const std::optional<std::string> name = gbk::fromUtf8(values.name.toStdString());
    if (!problem.isEmpty() || !name) {
        host.showMessage(QString(), problem.isEmpty() ? QStringLiteral("名称无法保存。") : problem,
                         MessageIcon::warning);
        return;
    }
    currentFigure->name = name->empty() ? std::string(texts::kUnnamed) : *name;
    currentFigure->lineWidth = values.lineWidth;
    currentFigure->textSize = values.textSize;
    currentLineWidth = values.lineWidth;
    currentTextSize = values.textSize;
    modified = 1;
    host.requestRepaint();
}
