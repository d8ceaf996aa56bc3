// The frame's side of the drawing's file: the title, the recent drawings in
// "文件(&F)" and drawings dropped on the window.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>

#include "app/CommandIds.h"
#include "app/MainFrm.h"
#include "app/Menus.h"
#include "app/QtEditorHost.h"
#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

// The one local .map file being dragged, or "" when the drag holds anything else.
QString draggedMapFile(const QMimeData* data) {
    if (data == nullptr || data->urls().size() != 1 || !data->urls().first().isLocalFile()) return {};
    const QString path = data->urls().first().toLocalFile();
    return QFileInfo(path).suffix().compare(QStringLiteral("map"), Qt::CaseInsensitive) == 0 ? path : QString();
}

}  // namespace

// "plan.map - 平面示意图", with Qt's mark for unsaved changes.
void CMainFrame::showDocumentTitle() {
    const std::string& path = view_->document().filePath();
    QString name = path.empty() ? QStringLiteral("无标题") : QFileInfo(QString::fromStdString(path)).fileName();
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));  // a literal "[*]" in a file name
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(name, QString::fromUtf8(texts::kMainCaption)));
    setWindowModified(view_->document().modified());
}

// The drawing's file, once it is on disk, is the newest of the recent ones.
void CMainFrame::noteCurrentFile() {
    const QString path = QString::fromStdString(view_->document().filePath());
    if (path.isEmpty() || path == notedFile_ || !QFileInfo::exists(path)) return;
    notedFile_ = path;
    recent_.add(QFileInfo(path).absoluteFilePath());
    showRecentFiles();
}

// "&1 plan.map" and on, between "设置"'s group and "退出(&X)".
void CMainFrame::showRecentFiles() {
    QAction* exit = findAction(*menuBar(), cmd::appExit);
    QMenu* fileMenu = qobject_cast<QMenu*>(exit->parent());
    for (QAction* old : recentActions_) {
        fileMenu->removeAction(old);
        old->deleteLater();  // it may be the one being triggered
    }
    recentActions_.clear();
    const QStringList paths = recent_.paths();
    const QStringList names = CRecentFiles::shownNames(paths);
    for (int i = 0; i < paths.size(); ++i) {
        QString name = names[i];
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), fileMenu);
        action->setStatusTip(QDir::toNativeSeparators(paths[i]));
        connect(action, &QAction::triggered, this, [this, path = paths[i]] { openRecentFile(path); });
        recentActions_ << action;
    }
    if (recentActions_.isEmpty()) return;
    recentActions_ << new QAction(fileMenu);
    recentActions_.back()->setSeparator(true);
    fileMenu->insertActions(exit, recentActions_);
}

void CMainFrame::openRecentFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        recent_.remove(path);
        showRecentFiles();
        host_->showMessage(
            QString(), QStringLiteral("文件“%1”已不存在，已从最近的图形中去掉。").arg(QDir::toNativeSeparators(path)),
            MessageIcon::warning);
        return;
    }
    view_->openFile(path);
    updateFromEditor();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Anything but one .map file is refused, and the pointer says so.
    if (draggedMapFile(event->mimeData()).isEmpty()) event->ignore();
    else event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = draggedMapFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Open may ask questions; the drag is finished before they are shown.
    QTimer::singleShot(0, this, [this, path] {
        view_->openFile(path);
        updateFromEditor();
    });
}
