/*
 * Asks what to do with the copies left by editors that are gone, and carries out the answer. The
 * store claims the copies, one question lists them, and on a yes the newest goes to the view.
 * Claimed copies stay locked while the question is open; those not discarded keep their files when
 * the vector releases them.
 */
#include "app/RecoveryOffer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include "app/RecoveryKeeper.h"
#include "app/RecoveryStore.h"
#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

// "plan.map（2026-12-30 08:05:13）"; a drawing that never had a file is named as such.
QString describe(const RecoveryCopy& copy) {
    const QString name = copy.originalPath.empty() ? QStringLiteral("未命名的图形")
                                                   : QFileInfo(QString::fromStdString(copy.originalPath)).fileName();
    const QString time = QDateTime::fromMSecsSinceEpoch(copy.takenAtMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return QStringLiteral("%1（%2）").arg(name, time);
}

// Builds one line per copy, then the meaning of each answer; with 3 copies, arg() puts 3 in place
// of both %1 marks.
QString questionFor(const std::vector<CClaimedCopy>& copies) {
    QStringList lines{QStringLiteral("发现上次未保存的图形，是否恢复？"), QString()};
    for (const CClaimedCopy& claimed : copies) lines << describe(claimed.copy());
    lines << QString();
    if (copies.size() == 1) lines << QStringLiteral("“恢复”打开它；“以后再说”留到下次启动时再问；“丢弃”删除它。");
    else
        lines << QStringLiteral(
                     "“恢复”打开最新的一份，其余的下次启动时再问；“以后再说”把 %1 份都留到下次启动时再问；"
                     "“丢弃”删除全部 %1 份。")
                     .arg(copies.size());
    return lines.join(QLatin1Char('\n'));
}

// Several copies go only when the user says so twice, knowing how many.
bool discardConfirmed(const std::vector<CClaimedCopy>& copies, EditorHost& host) {
    if (copies.size() == 1) return true;
    return host.askYesNo(QString::fromUtf8(texts::kNoticeCaption),
                         QStringLiteral("确实要丢弃全部 %1 份未保存的图形吗？丢弃后不能再恢复。").arg(copies.size()),
                         MessageIcon::warning);
}

}  // namespace

bool offerRecoveryCopies(CRecoveryStore& store, CRecoveryKeeper& keeper, CChildView& view, EditorHost& host) {
    std::vector<CClaimedCopy> copies = store.claimOrphans();
    if (copies.empty()) return false;
    const AnswerTexts answers{QStringLiteral("恢复"), QStringLiteral("丢弃"), QStringLiteral("以后再说")};
    switch (host.askWithAnswers(QString::fromUtf8(texts::kNoticeCaption), questionFor(copies), MessageIcon::warning,
                                answers)) {
    case Answer::yes: break;
    case Answer::no:
        // Refusing the second question deletes nothing: the copies are released just as with
        // cancel.
        if (discardConfirmed(copies, host))
            for (CClaimedCopy& claimed : copies) claimed.discard();
        return false;
    case Answer::cancel: return false;  // released as they go: offered at the next start
    }
    // claimOrphans() sorts newest first, and the list is known not to be empty here.
    CClaimedCopy& newest = copies.front();
    const std::optional<std::string> drawing = newest.readDrawing();
    const bool restored = view.restoreRecoverySnapshot(drawing.value_or(std::string()), newest.copy().originalPath);
    // keepNow() waits for the writer, so this must come before the old files are deleted; the
    // other order would leave a stretch with no copy on disk.
    if (restored) keeper.keepNow();
    // A copy that cannot be read now never can: it is not offered again.
    newest.discard();
    return restored;
}
