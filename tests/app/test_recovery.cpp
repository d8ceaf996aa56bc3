// Recovery copies of unsaved work: their file, the shared folder where every
// editor keeps its own, when the copies are written and dropped, and the
// question at start.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QLabel>

#include "AddressSanitizer.h"
#include "AppFixture.h"
#include "CanvasBuilder.h"
#include "app/QtEditorHost.h"
#include "app/RecoveryKeeper.h"
#include "app/RecoveryStore.h"
#include "app/VemoApp.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<fs::path> copiesIn(const fs::path& folder) {
    std::vector<fs::path> copies;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".recovery") copies.push_back(entry.path());
    return copies;
}

const RecoveryCopy kCopy{"/home/u/计划 1\n.map", 1767081913000, "Vemo 1 Vemo\r\n..."};

TEST(RecoveryFileTest, CarriesTheDrawingItsFileAndItsTimeWhateverTheFileIsCalled) {
    for (const std::string& path : {std::string(), kCopy.originalPath, std::string("/a/100%.map")}) {
        RecoveryCopy copy = kCopy;
        copy.originalPath = path;
        const std::optional<RecoveryCopy> back = decodeRecoveryFile(encodeRecoveryFile(copy, 4242));
        ASSERT_TRUE(back.has_value()) << path;
        EXPECT_EQ(back->originalPath, path);
        EXPECT_EQ(back->takenAtMs, copy.takenAtMs);
        EXPECT_EQ(back->mapBytes, copy.mapBytes);
    }
}

TEST(RecoveryFileTest, RefusesWhatItDidNotWrite) {
    const std::string good = encodeRecoveryFile(kCopy, 1);
    for (const std::string& bad : {std::string(), std::string("Vemo 1 Vemo\r\n"), "VemoRecovery 2" + good.substr(14),
                                   good.substr(0, good.find("\n\n")), std::string("VemoRecovery 1\npath /a\n\n")}) {
        EXPECT_FALSE(decodeRecoveryFile(bad).has_value()) << bad;
    }
}

// Editors are stores in one folder; flock locks of separate opens conflict
// within one process as between processes.
class RecoveryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir temporary;
    QString folder = QDir(temporary.path()).filePath(QStringLiteral("recovery"));
    fs::path folderPath() const { return folder.toStdString(); }

    // What a killed editor leaves: its copy and its lock file, no longer locked.
    void leaveKilledEditorsCopy(const std::string& name, const RecoveryCopy& copy) {
        fs::create_directories(folderPath());
        writeBytes(folderPath() / (name + ".recovery"), encodeRecoveryFile(copy, 99999));
        writeBytes(folderPath() / (name + ".lock"), "");
        writeBytes(folderPath() / (name + ".writing"), "half a cop");
    }
};

TEST_F(RecoveryStoreTest, CopiesOfRunningEditorsAreNeverTaken) {
    CRecoveryStore running(folder);
    ASSERT_TRUE(running.usable());
    ASSERT_TRUE(running.write(kCopy));
    EXPECT_EQ(decodeRecoveryFile(readBytes(running.copyPath()))->mapBytes, kCopy.mapBytes);

    CRecoveryStore starting(folder);
    EXPECT_TRUE(starting.claimOrphans().empty());
    EXPECT_TRUE(fs::exists(running.copyPath()));
    running.remove();
    EXPECT_FALSE(fs::exists(running.copyPath()));
}

TEST_F(RecoveryStoreTest, CopiesOfGoneEditorsGoToOneEditorAtATimeNewestFirst) {
    RecoveryCopy older = kCopy;
    older.takenAtMs -= 60000;
    leaveKilledEditorsCopy("111-1", older);
    leaveKilledEditorsCopy("222-2", kCopy);
    {
        auto ended = std::make_unique<CRecoveryStore>(folder);
        ended->write(kCopy);
        ended.reset();  // an editor that ended without removing its copy
    }
    CRecoveryStore first(folder);
    std::vector<CClaimedCopy> claimed = first.claimOrphans();
    ASSERT_EQ(claimed.size(), 3u);
    EXPECT_EQ(claimed.back().copy().takenAtMs, older.takenAtMs);
    EXPECT_FALSE(fs::exists(folderPath() / "111-1.writing"));  // an unfinished write is no copy

    CRecoveryStore second(folder);
    EXPECT_TRUE(second.claimOrphans().empty());  // the first editor is offering them

    claimed.back().discard();
    claimed.clear();  // released: offered again at a later start
    EXPECT_EQ(second.claimOrphans().size(), 2u);
    EXPECT_FALSE(fs::exists(folderPath() / "111-1.recovery"));
    EXPECT_FALSE(fs::exists(folderPath() / "111-1.lock"));
}

TEST_F(RecoveryStoreTest, LeftoversWithoutAUsableCopyAreCleanedUp) {
    fs::create_directories(folderPath());
    writeBytes(folderPath() / "333-3.lock", "");
    writeBytes(folderPath() / "444-4.recovery", "not a copy");
    writeBytes(folderPath() / "444-4.lock", "");
    CRecoveryStore store(folder);
    EXPECT_TRUE(store.claimOrphans().empty());
    for (const char* name : {"333-3.lock", "444-4.recovery", "444-4.lock"})
        EXPECT_FALSE(fs::exists(folderPath() / name)) << name;
    EXPECT_EQ(readBytes(folderPath() / "444-4.aside"), "not a copy");  // set aside, never offered again
}

// ---- entries that others, or accidents, may leave in the folder ----

// Runs body in a child process that is killed after seconds, and that cannot
// take more than extraBytes of memory beyond what this process has mapped now.
// body's exit code, or -1 when the child was killed (a hang, a bloat, a crash).
int inBoundedChild(unsigned seconds, std::size_t extraBytes, const std::function<int()>& body) {
    long pagesMapped = 0;
    std::ifstream("/proc/self/statm") >> pagesMapped;
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        // Under AddressSanitizer the limit would hit its own reserved memory; time still bounds the child.
        if (!kAddressSanitizer) {
            const rlim_t limit =
                static_cast<rlim_t>(pagesMapped) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extraBytes;
            const rlimit bound{limit, limit};
            setrlimit(RLIMIT_AS, &bound);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class Hostile {
    fifoCopy,             // a FIFO where a copy should be: reading it would wait for ever
    linkedCopy,           // a link to a sound copy elsewhere
    linkedLock,           // a lock that links to a file that does not exist
    hugeCopy,             // a sound header, then gigabytes of hole
    folderOpenToAll,      // the folder is writable by everyone
    folderOfAnotherUser,  // the folder belongs to someone else
    folderIsAFile,
    folderNotWritable,
    folderMissingInAnotherUsersFolder,  // root's editor given that user's data folder
};

void PrintTo(Hostile kind, std::ostream* os) {
    static const char* const names[] = {"FifoCopy",      "LinkedCopy",        "LinkedLock",
                                        "HugeCopy",      "FolderOpenToAll",   "FolderOfAnotherUser",
                                        "FolderIsAFile", "FolderNotWritable", "FolderMissingInAnotherUsersFolder"};
    *os << names[static_cast<int>(kind)];
}

// What a start in a folder with the entry did, as the child reports it.
enum : int { kUsable = 1, kOffered = 2, kFolderNamed = 4 };

class HostileRecoveryEntry : public RecoveryStoreTest, public ::testing::WithParamInterface<Hostile> {
protected:
    fs::path outside() const { return fs::path(temporary.path().toStdString()); }
    fs::path entry(const char* suffix) const { return folderPath() / (std::string("555-5") + suffix); }

    void plant() {
        fs::create_directories(folderPath());
        fs::permissions(folderPath(), fs::perms::owner_all);
        const std::string sound = encodeRecoveryFile(kCopy, 555);
        writeBytes(entry(".lock"), "");
        switch (GetParam()) {
        case Hostile::fifoCopy: ASSERT_EQ(mkfifo(entry(".recovery").c_str(), 0600), 0); break;
        case Hostile::linkedCopy:
            writeBytes(outside() / "elsewhere.recovery", sound);
            fs::create_symlink(outside() / "elsewhere.recovery", entry(".recovery"));
            break;
        case Hostile::linkedLock:
            writeBytes(entry(".recovery"), sound);
            fs::remove(entry(".lock"));
            fs::create_symlink(outside() / "made-through-the-lock", entry(".lock"));
            break;
        case Hostile::hugeCopy:
            writeBytes(entry(".recovery"), sound);
            fs::resize_file(entry(".recovery"), std::uintmax_t{4} << 30);
            break;
        case Hostile::folderOpenToAll:
            writeBytes(entry(".recovery"), sound);
            fs::permissions(folderPath(), fs::perms::all);
            break;
        case Hostile::folderOfAnotherUser:
            if (geteuid() != 0) GTEST_SKIP() << "only root can give the folder to another user";
            writeBytes(entry(".recovery"), sound);
            ASSERT_EQ(chown(folderPath().c_str(), 65534, 65534), 0);  // nobody
            break;
        case Hostile::folderIsAFile:
            fs::remove_all(folderPath());
            writeBytes(folderPath(), sound);
            break;
        case Hostile::folderNotWritable:
            if (geteuid() == 0) GTEST_SKIP() << "root may write to any folder";
            writeBytes(entry(".recovery"), sound);
            fs::permissions(folderPath(), fs::perms::owner_read | fs::perms::owner_exec);
            break;
        case Hostile::folderMissingInAnotherUsersFolder:
            if (geteuid() != 0) GTEST_SKIP() << "only root can give the folder to another user";
            fs::remove_all(folderPath());
            ASSERT_EQ(chown(outside().c_str(), 65534, 65534), 0);
            break;
        }
    }

    // A start: the store, its claims and a read of every copy offered, as 恢复 would.
    int startInChild() {
        return inBoundedChild(10, std::size_t{128} << 20, [this] {
            CRecoveryStore store(folder);
            std::vector<CClaimedCopy> claimed = store.claimOrphans();
            for (const CClaimedCopy& copy : claimed) copy.readDrawing();
            return (store.usable() ? kUsable : 0) | (claimed.empty() ? 0 : kOffered) |
                   (store.problem().contains(folder) ? kFolderNamed : 0);
        });
    }
};

TEST_P(HostileRecoveryEntry, NeitherHangsNorBloatsNorIsFollowed) {
    plant();
    if (IsSkipped()) return;
    const bool folderRefused = GetParam() >= Hostile::folderOpenToAll;
    EXPECT_EQ(startInChild(), folderRefused ? kFolderNamed : kUsable);
    switch (GetParam()) {
    case Hostile::linkedCopy:
        EXPECT_EQ(readBytes(outside() / "elsewhere.recovery"), encodeRecoveryFile(kCopy, 555));
        [[fallthrough]];
    case Hostile::fifoCopy:
    case Hostile::hugeCopy:
        EXPECT_TRUE(fs::exists(fs::symlink_status(entry(".aside"))));  // set aside as it is
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry(".recovery"))));
        break;
    case Hostile::linkedLock:
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside() / "made-through-the-lock")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry(".lock"))));
        break;
    case Hostile::folderIsAFile: EXPECT_EQ(readBytes(folderPath()), encodeRecoveryFile(kCopy, 555)); break;
    case Hostile::folderMissingInAnotherUsersFolder: EXPECT_FALSE(fs::exists(folderPath())); break;
    default: EXPECT_TRUE(fs::exists(entry(".recovery")));  // not ours to touch
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, HostileRecoveryEntry,
                         ::testing::Values(Hostile::fifoCopy, Hostile::linkedCopy, Hostile::linkedLock,
                                           Hostile::hugeCopy, Hostile::folderOpenToAll, Hostile::folderOfAnotherUser,
                                           Hostile::folderIsAFile, Hostile::folderNotWritable,
                                           Hostile::folderMissingInAnotherUsersFolder),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST(RecoveryFolderTest, LivesUnderTheProgramsNameAndNeverAtTheRoot) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* passwordHome;
        const char* folder;
    };
    for (const Case& c : {Case{"/x/data/", "/h", "/p", "/x/data/vemo/recovery"},
                          Case{"relative", "/h", "/p", "/h/.local/share/vemo/recovery"},
                          Case{"", "", "/p", "/p/.local/share/vemo/recovery"},  // no HOME
                          Case{"", "", "/", ""}, Case{"", "", "", ""}, Case{"", "/", "/p", ""}}) {
        EXPECT_EQ(recoveryFolderFor(QString::fromUtf8(c.xdgDataHome), QString::fromUtf8(c.home),
                                    QString::fromUtf8(c.passwordHome)),
                  QString::fromUtf8(c.folder))
            << c.xdgDataHome << " " << c.home << " " << c.passwordHome;
    }
}

TEST(RecoveryFolderTest, WithoutAHomeTheUsersOwnFromThePasswordDatabaseOrNone) {
    std::vector<std::pair<const char*, std::optional<QByteArray>>> kept;
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
        kept.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    const QString folder = defaultRecoveryFolder();  // only named, never made
    for (const auto& [name, value] : kept)
        if (value) qputenv(name, *value);
    const struct passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const QString passwordHome = QDir::cleanPath(QFile::decodeName(user->pw_dir));
    EXPECT_EQ(folder, passwordHome == QStringLiteral("/") ? QString() : passwordHome + "/.local/share/vemo/recovery");

    const CRecoveryStore none{QString()};
    EXPECT_FALSE(none.usable());
    EXPECT_TRUE(none.problem().contains(QStringLiteral("HOME")));
}

// The keeper on the real main window, with short times.
class RecoveryKeeperTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        useTiming({40, 300});
    }
    void useTiming(CRecoveryKeeper::Timing timing) {
        keeper.reset();
        keeper = std::make_unique<CRecoveryKeeper>(view().document(), store, timing);
    }
    // An arrow-key nudge of the line drawLine made: a change that repaints.
    void nudge() {
        view().chooseTool(ToolKind::select);
        CCanvasBuilder(view()).currentFigure() = view().document().drawing().lastFigure;
        CCanvasBuilder(view()).drawing().setSelected(view().currentFigure(), 1);
        view().onKeyDown(vkRight);
    }
    void TearDown() override {
        keeper.reset();
        MainWindowTest::TearDown();
    }

    bool waitForCopy(bool present) {
        return QTest::qWaitFor([&] { return fs::exists(store.copyPath()) == present; }, 5000);
    }

    CRecoveryStore store{QDir(folder.path()).filePath(QStringLiteral("recovery"))};
    std::unique_ptr<CRecoveryKeeper> keeper;
};

TEST_F(RecoveryKeeperTest, ChangesAreCopiedSoonAfterAndASaveDropsTheCopy) {
    drawLine();
    ASSERT_TRUE(waitForCopy(true));
    const std::optional<RecoveryCopy> copy = decodeRecoveryFile(readBytes(store.copyPath()));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->mapBytes, view().document().snapshot());
    EXPECT_TRUE(copy->originalPath.empty());
    EXPECT_LE(std::abs(copy->takenAtMs - QDateTime::currentMSecsSinceEpoch()), 60000);

    const std::string path = QDir(folder.path()).filePath(QStringLiteral("线.map")).toStdString();
    CCanvasBuilder(view()).filePath(path);
    view().fileSave();
    EXPECT_TRUE(waitForCopy(false));
    EXPECT_EQ(readBytes(path), copy->mapBytes);  // the user's file came from the save alone
}

TEST_F(RecoveryKeeperTest, ChangesThatNeverPauseAreStillCopied) {
    useTiming({2000, 200});  // the quiet time never passes while the loop runs
    drawLine();
    QElapsedTimer editing;
    editing.start();
    bool copiedWhileEditing = false;
    while (!copiedWhileEditing && editing.elapsed() < 1500) {
        nudge();
        QTest::qWait(10);
        copiedWhileEditing = fs::exists(store.copyPath());
    }
    EXPECT_TRUE(copiedWhileEditing);
}

TEST_F(RecoveryKeeperTest, NothingIsCopiedWhileTheDrawingIsAsLastSavedOrMadeNew) {
    drawLine();
    CCanvasBuilder(view()).filePath(QDir(folder.path()).filePath(QStringLiteral("线.map")).toStdString());
    view().fileSave();
    CCanvasBuilder(view()).unsaved();  // set without a change, as New leaves it
    keeper->keepNow();
    EXPECT_FALSE(fs::exists(store.copyPath()));

    nudge();
    keeper->keepNow();
    EXPECT_TRUE(fs::exists(store.copyPath()));
    keeper->discard();
    EXPECT_FALSE(fs::exists(store.copyPath()));
}

// Start-up with copies in the user's data folder.
class RecoveryOfferTest : public MainWindowTest {
protected:
    fs::path recoveryFolder() const { return CRecoveryStore::defaultFolder().toStdString(); }

    // A copy of a one-line drawing for the file, left in folder by a killed editor.
    std::string leaveKilledEditorsCopy(const std::string& name = "777-7", const std::string& forFile = {},
                                       long long ageMs = 0, fs::path folder = {}) {
        if (folder.empty()) folder = recoveryFolder();
        if (view().document().drawing().isEmpty()) drawLine();
        RecoveryCopy copy{forFile.empty() ? planPath : forFile, QDateTime::currentMSecsSinceEpoch() - ageMs,
                          view().document().snapshot()};
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        writeBytes(folder / (name + ".recovery"), encodeRecoveryFile(copy, 777));
        writeBytes(folder / (name + ".lock"), "");
        return copy.mapBytes;
    }

    const std::string planPath = QDir(folder.path()).filePath(QStringLiteral("plan.map")).toStdString();
};

TEST_F(RecoveryOfferTest, YesRestoresTheWorkAsUnsavedForItsOwnFile) {
    const std::string work = leaveKilledEditorsCopy();
    watcher.answerYes = true;
    CVemoApp app;
    app.initInstance();
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_TRUE(watcher.seen[0].text.startsWith(QStringLiteral("发现上次未保存的图形，是否恢复？")));
    EXPECT_TRUE(watcher.seen[0].text.contains(QStringLiteral("plan.map")));
    CChildView& restored = app.mainFrame()->view();
    EXPECT_EQ(restored.document().drawing().figureCount(), 1);
    EXPECT_EQ(restored.document().filePath(), planPath);
    EXPECT_EQ(restored.document().modified(), 1);
    EXPECT_FALSE(fs::exists(planPath));  // nothing written to the user's file
    // The work is this editor's copy now; the old one is gone.
    const std::vector<fs::path> copies = copiesIn(recoveryFolder());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].filename(), "777-7.recovery");
    // The same drawing; its data-set name reads back as its first word, as after any load.
    const auto body = [](const std::string& bytes) { return bytes.substr(bytes.find("\r\n")); };
    EXPECT_EQ(body(decodeRecoveryFile(readBytes(copies[0]))->mapBytes), body(work));
    app.endCleanly();
    EXPECT_TRUE(copiesIn(recoveryFolder()).empty());
}

TEST_F(RecoveryOfferTest, NoDeletesTheCopies) {
    leaveKilledEditorsCopy();
    CVemoApp app;
    app.initInstance();
    ASSERT_EQ(watcher.seen.size(), 1u);  // one copy goes without a second question, as it always did
    EXPECT_EQ(watcher.seen[0].buttons.size(), 3);
    for (const char* answer : {"恢复", "以后再说", "丢弃"})
        EXPECT_TRUE(watcher.seen[0].buttons.contains(QString::fromUtf8(answer))) << answer;
    EXPECT_TRUE(app.mainFrame()->view().document().drawing().isEmpty());
    EXPECT_TRUE(copiesIn(recoveryFolder()).empty());
}

// Two editors killed: the question for both, and what each answer does to them.
TEST_F(RecoveryOfferTest, ForSeveralCopiesEachAnswerDoesWhatItSays) {
    struct Case {
        const char* name;
        std::deque<QMessageBox::StandardButton> answers;
        bool restored;
        std::vector<const char*> left;  // the killed editors' copies still there afterwards
    };
    const std::string newerPath = QDir(folder.path()).filePath(QStringLiteral("newer.map")).toStdString();
    for (const Case& c :
         {Case{"恢复: the newest", {QMessageBox::Yes}, true, {"111-1.recovery"}},
          Case{"以后再说", {QMessageBox::Cancel}, false, {"111-1.recovery", "222-2.recovery"}},
          Case{"丢弃, and yes: both", {QMessageBox::No, QMessageBox::Yes}, false, {}},
          Case{"丢弃, but no", {QMessageBox::No, QMessageBox::No}, false, {"111-1.recovery", "222-2.recovery"}}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(recoveryFolder());
        leaveKilledEditorsCopy("111-1", planPath, 60000);
        leaveKilledEditorsCopy("222-2", newerPath);
        watcher.seen.clear();
        watcher.answers = c.answers;
        {
            CVemoApp app;
            app.initInstance();
            ASSERT_EQ(watcher.seen.size(), c.answers.size());
            const QString& question = watcher.seen[0].text;
            for (const char* said :
                 {"“恢复”打开最新的一份，其余的下次启动时再问", "“以后再说”把 2 份都留到下次启动时再问",
                  "“丢弃”删除全部 2 份", "plan.map", "newer.map"})
                EXPECT_TRUE(question.contains(QString::fromUtf8(said))) << said;
            if (c.answers.size() > 1) {
                EXPECT_TRUE(watcher.seen[1].text.contains(QStringLiteral("全部 2 份")));
            }
            const CChildView& view = app.mainFrame()->view();
            EXPECT_EQ(view.document().filePath(), c.restored ? newerPath : std::string());
            EXPECT_EQ(view.document().drawing().isEmpty(), !c.restored);
            app.endCleanly();
        }
        std::vector<std::string> left;
        for (const fs::path& copy : copiesIn(recoveryFolder())) left.push_back(copy.filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, std::vector<std::string>(c.left.begin(), c.left.end()));
    }
}

TEST_F(RecoveryOfferTest, CopiesOfARunningEditorAreNotOffered) {
    CRecoveryStore running(CRecoveryStore::defaultFolder());
    ASSERT_TRUE(running.write(kCopy));
    CVemoApp app;
    app.initInstance();
    EXPECT_TRUE(watcher.seen.empty());
    EXPECT_TRUE(fs::exists(running.copyPath()));
}

// Copies an earlier version kept under a foreign name come over once their
// editor is gone, and are offered from the program's own folder.
TEST_F(RecoveryOfferTest, CopiesInTheFormerFolderAreMovedAndOffered) {
    const fs::path former = formerRecoveryFolder().toStdString();
    ASSERT_EQ(former, fs::path(folder.path().toStdString()) / "data" / "Local AppWizard-Generated Applications" /
                          "Vemo" / "recovery");
    ASSERT_EQ(recoveryFolder(), fs::path(folder.path().toStdString()) / "data" / "vemo" / "recovery");
    leaveKilledEditorsCopy("111-1", planPath, 0, former);
    leaveKilledEditorsCopy("222-2", planPath, 0, former);
    const int running = open((former / "222-2.lock").c_str(), O_RDWR | O_CLOEXEC);  // its editor still runs
    ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);

    watcher.answers = {QMessageBox::Cancel};
    {
        CVemoApp app;
        app.initInstance();
        EXPECT_EQ(watcher.seen.size(), 1u);
    }
    EXPECT_EQ(copiesIn(recoveryFolder()), std::vector<fs::path>{recoveryFolder() / "111-1.recovery"});
    EXPECT_EQ(copiesIn(former), std::vector<fs::path>{former / "222-2.recovery"});

    close(running);  // that editor ends too
    watcher.seen.clear();
    watcher.answers = {QMessageBox::Cancel};
    {
        CVemoApp app;
        app.initInstance();
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_EQ(watcher.seen[0].text.count(QStringLiteral("plan.map")), 2);  // both, in one question
    }
    EXPECT_EQ(copiesIn(recoveryFolder()).size(), 2u);
    EXPECT_FALSE(fs::exists(former.parent_path().parent_path()));  // nothing of the foreign name is left
}

TEST_F(RecoveryOfferTest, AFolderThatCannotBeUsedIsNamedInTheStatusBar) {
    const fs::path data = fs::path(folder.path().toStdString()) / "data";
    fs::create_directories(data / "vemo");
    writeBytes(recoveryFolder(), "a file");
    CVemoApp app;
    app.initInstance();
    EXPECT_TRUE(watcher.seen.empty());
    const QString status = app.mainFrame()->messagePane()->text();
    EXPECT_TRUE(status.contains(CRecoveryStore::defaultFolder())) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("不是文件夹"))) << status.toStdString();
    EXPECT_EQ(readBytes(recoveryFolder()), "a file");
}

}  // namespace
