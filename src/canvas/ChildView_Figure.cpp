// The right button, the quick menu "快速操作", the figure properties and the
// colour commands.
#include <optional>
#include <utility>

#include "canvas/ChildView.h"
#include "canvas/tools/Tool.h"
#include "model/Gbk.h"
#include "model/Texts.h"

void CChildView::onRightButtonDown(Point) {
    if (holdForOpen()) {
        finishedByRightPress_ = true;  // its release opens no menu either
        return;
    }
    finishedByRightPress_ = drawingEnabled_ && tool_->unfinished() != nullptr;
    if (drawingEnabled_) tool_->cancel();
    setTool(ToolKind::select);
    if (drawingEnabled_) host.requestRepaint();  // the polyline preview goes with its tool
}

// A right click that finished a figure has done its work: its release opens
// no menu over the new figure.
void CChildView::onContextMenu(Point screenPosition) {
    if (std::exchange(finishedByRightPress_, false)) return;
    if (currentFigure_) host.showContextMenu(screenPosition);
}

// A chosen colour becomes the colour of new figures and of every selected one.
void CChildView::applyChosenColor(int& currentColor, int Figure::*field, const char* stepName) {
    const std::optional<int> chosen = host.chooseColor();
    if (!chosen) return;
    currentColor = *chosen;
    const std::vector<Figure*> selection = selectedFigures();
    editFigures(Edit::attributes, stepName, selection, [&] {
        for (Figure* f : selection) f->*field = *chosen;
    });
    host.requestRepaint();
}

void CChildView::pickLineColor() { applyChosenColor(currentLineColor_, &Figure::lineColor, "边线色"); }
void CChildView::pickFillColor() { applyChosenColor(currentFillColor_, &Figure::fillColor, "填充色"); }
void CChildView::pickTextColor() { applyChosenColor(currentTextColor_, &Figure::textColor, "字符色"); }

// Unlike the colour picks, only the current figure loses its fill.
void CChildView::removeFill() {
    currentFillColor_ = kNoFill;
    if (!currentFigure_) return;
    editFigures(Edit::attributes, "无填充", {currentFigure_}, [&] { currentFigure_->fillColor = kNoFill; });
    host.requestRepaint();
}

void CChildView::editProperties() {
    if (!currentFigure_) return;
    PropertiesValues values;
    values.name = QString::fromStdString(gbk::toUtf8(currentFigure_->name));
    values.lineWidth = currentFigure_->lineWidth;
    values.textSize = currentFigure_->textSize;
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
    editFigures(Edit::attributes, "属性", {currentFigure_}, [&] {
        currentFigure_->name = name->empty() ? std::string(texts::kUnnamed) : *name;
        currentFigure_->lineWidth = values.lineWidth;
        currentFigure_->textSize = values.textSize;
    });
    currentLineWidth_ = values.lineWidth;
    currentTextSize_ = values.textSize;
    host.requestRepaint();
}
