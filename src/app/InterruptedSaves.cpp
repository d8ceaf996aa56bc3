#include "app/InterruptedSaves.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include <QString>

#include "canvas/ChildView.h"
#include "files/FileAccess.h"
#include "files/SaveJournal.h"
#include "model/Texts.h"

namespace {

// An absolute path from the environment, or empty.
std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = absoluteVariable("HOME");
    if (!home.empty()) return home;
    std::string buffer(16 * 1024, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/' && found->pw_dir[1] != '\0')
        home = found->pw_dir;
    return home;
}

QString inWords(const std::string& path) { return QString::fromStdString(path); }

void offer(const InterruptedSave& save, EditorHost& host) {
    const QString caption = QString::fromUtf8(texts::kNoticeCaption);
    const QString file = inWords(save.note.target), copy = inWords(save.note.copy);
    if (!save.copyIntact) {
        host.showMessage(caption,
                         QStringLiteral("上次保存“%1”时程序被中断，文件可能不完整。\n保存前的副本“%2”也已不完整，"
                                        "无法用它恢复。")
                             .arg(file, copy),
                         MessageIcon::warning);
        forgetInterruptedSave(save);
        return;
    }
    const QString question =
        QStringLiteral("上次保存“%1”时程序被中断，文件现在既不是原来的内容，也不是新的内容。\n"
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
    std::string data = absoluteVariable("XDG_DATA_HOME");
    if (data.empty()) {
        const std::string home = homeFolder();
        if (home.empty()) return {};
        data = home + "/.local/share";
    }
    return data + "/vemo/saves";
}

void offerInterruptedSaves(const std::string& folder, EditorHost& host) {
    if (folder.empty()) return;
    for (const InterruptedSave& save : findInterruptedSaves(folder)) offer(save, host);
}

void prepareSavesInPlace(CChildView& view, EditorHost& host) {
    const std::string folder = savesFolder();
    view.drawing.keepPreviousCopiesIn(folder);
    offerInterruptedSaves(folder, host);
}
