/*
 * Tells the user at start about saves that were cut off and restores the earlier content on
 * request. prepareSavesInPlace gives the drawing its folder for copies, then has the same folder
 * searched for interrupted saves. Each one found passes through offer, which ends in a warning, a
 * forgotten save or an attempt to restore.
 */
#include "app/InterruptedSaves.h"

#include <QFile>
#include <QString>

#include "app/DataFolder.h"
#include "canvas/ChildView.h"
#include "files/FileAccess.h"
#include "files/SaveJournal.h"
#include "model/Texts.h"

namespace {

QString inWords(const std::string& path) { return QString::fromStdString(path); }

void offer(const InterruptedSave& save, EditorHost& host) {
    const QString caption = QString::fromUtf8(texts::kNoticeCaption);
    const QString file = inWords(save.note.target), copy = inWords(save.note.copy);
    // Without a whole copy there is nothing to choose, so the user is told and the save is
    // forgotten, which keeps the next start from telling it again.
    if (!save.copyIntact) {
        host.showMessage(caption,
                         QStringLiteral("上次保存“%1”时程序被中断，文件可能不完整。\n保存前的副本“%2”也已不完整，"
                                        "无法用它恢复。")
                             .arg(file, copy),
                         MessageIcon::warning);
        forgetInterruptedSave(save);
        return;
    }
    const QString question = QStringLiteral(
                                 "上次保存“%1”时程序被中断，文件现在既不是原来的内容，也不是新的内容。\n"
                                 "保存前的完整内容在“%2”。\n\n"
                                 "“是”用它恢复文件；“否”保留文件现在的样子，副本留在原处。")
                                 .arg(file, copy);
    if (!host.askYesNo(caption, question, MessageIcon::warning)) {
        forgetInterruptedSave(save);
        return;
    }
    // A copy that cannot be put back now is asked about again at the next start.
    if (const int error = putCopyBack(save))
        host.showMessage(caption,
                         QStringLiteral("文件“%1”无法恢复（%2）。保存前的完整内容仍在“%3”。")
                             .arg(file, QString::fromStdString(describeFileError(error)), copy),
                         MessageIcon::error);
}

}  // namespace

std::string savesFolder() {
    const QString data = programDataFolder();
    // An empty data folder has to stay empty: with the suffix it would become "/saves", a folder
    // at the root, and the emptiness test in offerInterruptedSaves would no longer stop the
    // search.
    return data.isEmpty() ? std::string() : QFile::encodeName(data + QStringLiteral("/saves")).toStdString();
}

void offerInterruptedSaves(const std::string& folder, EditorHost& host) {
    if (folder.empty()) return;
    for (const InterruptedSave& save : findInterruptedSaves(folder)) offer(save, host);
}

void prepareSavesInPlace(CChildView& view, EditorHost& host) {
    const std::string folder = savesFolder();
    view.document().drawing().keepPreviousCopiesIn(folder);
    offerInterruptedSaves(folder, host);
}
