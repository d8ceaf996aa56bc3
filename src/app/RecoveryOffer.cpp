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
    const QString name = copy.originalPath.empty()
                             ? QStringLiteral("未命名的图形")
                             : QFileInfo(QString::fromStdString(copy.originalPath)).fileName();
    const QString time =
        QDateTime::fromMSecsSinceEpoch(copy.takenAtMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return QStringLiteral("%1（%2）").arg(name, time);
}

QString questionFor(const std::vector<CClaimedCopy>& copies) {
    QStringList lines{QStringLiteral("发现上次未保存的图形，是否恢复？"), QString()};
    for (const CClaimedCopy& claimed : copies) lines << describe(claimed.copy());
    if (copies.size() > 1) lines << QString() << QStringLiteral("“是”恢复最新的一份，其余的下次启动时再问。");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

bool offerRecoveryCopies(CRecoveryStore& store, CRecoveryKeeper& keeper, CChildView& view, EditorHost& host) {
    std::vector<CClaimedCopy> copies = store.claimOrphans();
    if (copies.empty()) return false;
    if (!host.askYesNo(QString::fromUtf8(texts::kNoticeCaption), questionFor(copies), MessageIcon::warning)) {
        for (CClaimedCopy& claimed : copies) claimed.discard();
        return false;
    }
    CClaimedCopy& newest = copies.front();
    const bool restored = view.restoreRecoverySnapshot(newest.copy().mapBytes, newest.copy().originalPath);
    if (restored) keeper.keepNow();
    // A copy that cannot be read now never can: it is not offered again.
    newest.discard();
    return restored;
}
