// Recovery copies of unsaved work: their file, the shared folder where every
// editor keeps its own, when the copies are written and dropped, and the
// question at start.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QDateTime>

#include "AppFixture.h"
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
}

// The keeper on the real main window, with short times.
class RecoveryKeeperTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        useTiming({40, 300});
    }
    void useTiming(CRecoveryKeeper::Timing timing) {
        frame->host().setRecoveryKeeper(nullptr);
        keeper = std::make_unique<CRecoveryKeeper>(view(), store, timing);
        frame->host().setRecoveryKeeper(keeper.get());
    }
    // An arrow-key nudge of the line drawLine made: a change that repaints.
    void nudge() {
        view().chooseTool(ToolKind::select);
        view().currentFigure = view().drawing.lastFigure;
        view().currentFigure->selected = 1;
        view().onKeyDown(vkRight);
    }
    void TearDown() override {
        frame->host().setRecoveryKeeper(nullptr);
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
    EXPECT_EQ(copy->mapBytes, view().recoverySnapshot());
    EXPECT_TRUE(copy->originalPath.empty());
    EXPECT_LE(std::abs(copy->takenAtMs - QDateTime::currentMSecsSinceEpoch()), 60000);

    const std::string path = QDir(folder.path()).filePath(QStringLiteral("线.map")).toStdString();
    view().filePath = path;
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
    view().filePath = QDir(folder.path()).filePath(QStringLiteral("线.map")).toStdString();
    view().fileSave();
    view().modified = 1;  // set without a change, as New leaves it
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

    // A copy of a one-line drawing for plan.map, left by a killed editor.
    std::string leaveKilledEditorsCopy() {
        drawLine();
        RecoveryCopy copy{planPath, QDateTime::currentMSecsSinceEpoch(), view().recoverySnapshot()};
        fs::create_directories(recoveryFolder());
        writeBytes(recoveryFolder() / "777-7.recovery", encodeRecoveryFile(copy, 777));
        writeBytes(recoveryFolder() / "777-7.lock", "");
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
    EXPECT_EQ(restored.drawing.figureCount(), 1);
    EXPECT_EQ(restored.filePath, planPath);
    EXPECT_EQ(restored.modified, 1);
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
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_TRUE(app.mainFrame()->view().drawing.isEmpty());
    EXPECT_TRUE(copiesIn(recoveryFolder()).empty());
}

TEST_F(RecoveryOfferTest, CopiesOfARunningEditorAreNotOffered) {
    CRecoveryStore running(CRecoveryStore::defaultFolder());
    ASSERT_TRUE(running.write(kCopy));
    CVemoApp app;
    app.initInstance();
    EXPECT_TRUE(watcher.seen.empty());
    EXPECT_TRUE(fs::exists(running.copyPath()));
}

}  // namespace
