// A save in place killed in the middle: the note it leaves in the program's
// folder is found at the next start when the file holds neither content
// whole, and the start offers the complete copy of the previous content back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSettings>

#include "../model/TempFolder.h"
#include "CanvasBuilder.h"
#include "ModalWatcher.h"
#include "ScriptedHost.h"
#include "app/InterruptedSaves.h"
#include "app/MainFrm.h"
#include "app/VemoApp.h"
#include "canvas/ChildView.h"
#include "files/SafeSave.h"
#include "files/SaveJournal.h"

namespace fs = std::filesystem;

namespace {

// Leaves a file as a killed save in place would, then checks what the search for notes finds and
// what the offer at the start does with it. interruptSave() runs a real save in a forked child,
// which leaves the note and the copy, and then rewrites the target to the state wanted. The tests
// pass the same spare folder to the search, the restoring and the offer, and count the notes there
// to see which are settled. The last test checks where that folder lies for a given environment.
std::string readAll(const fs::path& path) { return TempFolder::read(path.string()); }
void writeAll(const fs::path& path, const std::string& bytes) { TempFolder::write(path.string(), bytes); }

// What a kill leaves of the file being written in place.
enum class Left { newContent, oldContent, mix, mixAndDamagedCopy };

// A file of two links, so that its saves go in place, and the program's folder.
class InterruptedSaveTest : public ::testing::Test {
protected:
    // Also called from inside the tests, after TearDown(), to give each case a fresh folder. The
    // process id in the name keeps test processes running at once apart.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vemo-interrupted-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        target = folder / "plan.map";
        // The same path below data that savesFolder() gives below XDG_DATA_HOME, so the editor
        // test finds these notes once it points that variable at data.
        spare = folder / "data" / "vemo" / "saves";
        writeAll(target, old);
        fs::create_hard_link(target, folder / "link.map");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Saves the new content in a child that stops dead once it is written in
    // place, before the note goes; then leaves the file as a kill at another
    // moment would. The path of the copy of the previous content.
    std::string interruptSave(Left left, bool backupBeside) {
        // A directory already bears the name plan.map~, so the copy can't be written there and
        // goes to the spare folder.
        if (!backupBeside) fs::create_directory(target.string() + "~");  // in the way of the backup
        const pid_t child = fork();
        if (child == 0) {
            watchSaveSteps([](SaveStep step) {
                // _exit ends the child without destructors or exit handlers, so nothing tidies the
                // note away. Code 0 means this step was reached; a save that returns instead ends
                // in the 1 below.
                if (step == SaveStep::writtenInPlace) _exit(0);
            });
            saveFileSafely(target.string(), writerOfBytes(next), spare.string());
            _exit(1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not get to its end";
        const std::string copy = backupBeside ? target.string() + "~" : onlyCopyInSpare();
        EXPECT_EQ(readAll(copy), old);
        // The first 1510 bytes of next and the last 1510 of old: 3020 bytes, exactly as long as
        // old, so the length alone can't tell the mix from the previous content.
        const std::string mix = next.substr(0, old.size() / 2) + old.substr(old.size() / 2);
        // Left::newContent needs no branch, as the child has already written next whole.
        if (left == Left::oldContent) writeAll(target, old);
        if (left == Left::mix || left == Left::mixAndDamagedCopy) writeAll(target, mix);
        // One byte short is enough for the copy to count as damaged.
        if (left == Left::mixAndDamagedCopy) fs::resize_file(copy, old.size() - 1);
        return copy;
    }

    // Returns the first name ending in '~' in no set order, so it relies on there being one copy
    // at most. With none it returns an empty string, and the comparison with old in
    // interruptSave() fails.
    std::string onlyCopyInSpare() const {
        for (const auto& entry : fs::directory_iterator(spare))
            if (entry.path().string().back() == '~') return entry.path().string();
        return {};
    }

    int notesInSpare() const {
        int notes = 0;
        for (const auto& entry : fs::directory_iterator(spare)) notes += entry.path().extension() == ".saving";
        return notes;
    }

    // The two contents differ in letter and length, 3020 bytes against 5015, so a mix of them
    // equals neither.
    const std::string old = std::string(3000, 'o') + "the previous drawing";
    const std::string next = std::string(5000, 'n') + "the new drawing";
    fs::path folder;
    fs::path target;
    fs::path spare;
};

TEST_F(InterruptedSaveTest, OnlyAFileLeftWithNeitherContentWholeIsFound) {
    struct Case {
        const char* what;
        Left left;
        bool found;
        // Matters only where found is true; the loop goes on to the next case before it would be
        // read.
        bool copyIntact;
    };
    const Case cases[] = {
        {"killed after the last byte", Left::newContent, false, false},
        {"killed before the first byte", Left::oldContent, false, false},
        {"killed in the middle", Left::mix, true, true},
        {"killed in the middle, the copy damaged since", Left::mixAndDamagedCopy, true, false},
    };
    for (const bool backupBeside : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (backupBeside ? ", the copy beside the file" : ", the copy elsewhere"));
            // The previous round's note, copy and blocking directory would spoil the counts, so
            // each round starts anew.
            TearDown();
            SetUp();
            const std::string copy = interruptSave(c.left, backupBeside);
            const std::string leftBytes = readAll(target);
            ASSERT_EQ(notesInSpare(), 1);
            const std::vector<InterruptedSave> found = findInterruptedSaves(spare.string());
            EXPECT_EQ(readAll(target), leftBytes);  // looking changes nothing
            ASSERT_EQ(found.size(), c.found ? 1u : 0u);
            // The search itself removes a note whose file turns out whole, old or new; a note
            // still needed stays.
            EXPECT_EQ(notesInSpare(), c.found ? 1 : 0);
            if (!c.found) continue;
            EXPECT_EQ(found[0].note.target, target.string());
            EXPECT_EQ(found[0].note.copy, copy);
            EXPECT_EQ(found[0].copyIntact, c.copyIntact);
            // putCopyBack() returns 0 on success. For a damaged copy it has to refuse, leaving
            // both the file and the note as they were.
            EXPECT_EQ(putCopyBack(found[0]) == 0, c.copyIntact);
            EXPECT_EQ(readAll(target), c.copyIntact ? old : leftBytes);
            EXPECT_EQ(notesInSpare(), c.copyIntact ? 0 : 1);
        }
    }
}

TEST_F(InterruptedSaveTest, NotesOfASaveGoingOnOrInAFolderOthersMayWriteAreLeftAlone) {
    interruptSave(Left::mix, true);
    // The same note as a writer that still runs would have left it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        // Drops the note of the finished child first, so that the one written next, by a process
        // still alive, is the only one.
        for (const InterruptedSave& save : findInterruptedSaves(spare.string())) forgetInterruptedSave(save);
        writeSaveNote(spare.string(), {target.string(), target.string() + "~", printOf(old), printOf(next)});
        // The one byte sent is the terminating zero of the empty string; it tells the parent that
        // the note is written.
        if (write(ready[1], "", 1) != 1) _exit(1);
        pause();
    }
    char byte;
    // Blocks until the note is there; a search made earlier could come back empty for the wrong
    // reason.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(findInterruptedSaves(spare.string()).empty());
    kill(writer, SIGKILL);
    // Reaps the writer, so that it is gone for certain before the next search.
    waitpid(writer, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    fs::permissions(spare, fs::perms::all);
    EXPECT_TRUE(findInterruptedSaves(spare.string()).empty());
    fs::permissions(spare, fs::perms::owner_all);
    // Finding the note now shows that both empty searches before passed over it without deleting
    // it.
    EXPECT_EQ(findInterruptedSaves(spare.string()).size(), 1u);
}

TEST_F(InterruptedSaveTest, TheStartOffersTheCopyBackOrKeepsTheFileAsItIs) {
    struct Case {
        const char* what;
        Left left;
        // Queued as the host's reply; the damaged case never uses it, since no question comes.
        bool answer;
        bool asked;
        bool restored;
    };
    const Case cases[] = {
        {"是 puts the copy back", Left::mix, true, true, true},
        {"否 keeps the file", Left::mix, false, true, false},
        {"a damaged copy is only told of", Left::mixAndDamagedCopy, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string copy = interruptSave(c.left, false);
        const std::string leftBytes = readAll(target);
        ScriptedHost host;
        host.yesNoAnswers = {c.answer};
        // Settles the note whatever the outcome, even for a damaged copy, where putCopyBack()
        // alone leaves it.
        offerInterruptedSaves(spare.string(), host);
        ASSERT_EQ(host.questions.size(), c.asked ? 1u : 0u);
        // A question and a message exclude each other here, so the text below comes from whichever
        // was shown.
        ASSERT_EQ(host.messages.size(), c.asked ? 0u : 1u);
        const QString text = c.asked ? host.questions[0].text : host.messages[0].text;
        EXPECT_TRUE(text.contains(QString::fromStdString(target.string()))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(copy))) << text.toStdString();
        EXPECT_EQ(readAll(target), c.restored ? old : leftBytes);
        EXPECT_EQ(fs::exists(copy), true);  // the previous version stays
        EXPECT_EQ(notesInSpare(), 0);       // and nothing is asked again
    }
}

TEST_F(InterruptedSaveTest, TheEditorOffersItAtItsStartAndSavesInPlaceWithTheSameFolder) {
    const std::string copy = interruptSave(Left::mix, false);
    // The user's folders are the test's own.
    const QByteArray data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", (folder / "data").c_str());
    qputenv("XDG_CONFIG_HOME", (folder / "config").c_str());
    // Sends the user's INI settings into the test's folder too.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((folder / "config").string()));
    // Has to be ready before initInstance(), which shows the question while it runs.
    ModalWatcher watcher;
    watcher.answerYes = true;
    {
        // The block destroys the app before the environment is set back.
        CVemoApp app;
        app.initInstance();
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_TRUE(watcher.seen[0].text.startsWith(QStringLiteral("上次保存“"))) << watcher.seen[0].text.toStdString();
        EXPECT_EQ(readAll(target), old);
        EXPECT_EQ(notesInSpare(), 0);

        CChildView& view = app.mainFrame()->view();
        CCanvasBuilder(view).filePath(target.string());
        view.fileSave();
        // plan.map~ is still blocked, so this save uses the spare folder too and arrives at the
        // same copy name as the interrupted one.
        EXPECT_EQ(view.document().drawing().lastPreviousCopy().path, copy);
        // The file held old again after the restoring, so that is what this save keeps as the
        // previous content.
        EXPECT_EQ(readAll(copy), old);
        app.endCleanly();
    }
    qputenv("XDG_DATA_HOME", data);
    qputenv("XDG_CONFIG_HOME", config);
}

TEST(SavesFolderTest, IsTheProgramsOwnInTheUsersDataFolder) {
    // Copied into strings at once, because the pointer getenv returns may not survive the setenv
    // calls below.
    const std::string data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/data/of/user", 1);
    EXPECT_EQ(savesFolder(), "/data/of/user/vemo/saves");
    setenv("XDG_DATA_HOME", "relative", 1);  // not a folder the standard allows
    setenv("HOME", "/home/user", 1);
    EXPECT_EQ(savesFolder(), "/home/user/.local/share/vemo/saves");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");  // the home the password database gives, never the root
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(savesFolder(), std::string(user->pw_dir) + "/.local/share/vemo/saves");
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    if (!data.empty()) setenv("XDG_DATA_HOME", data.c_str(), 1);
}

}  // namespace
