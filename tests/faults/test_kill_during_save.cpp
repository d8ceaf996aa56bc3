// SIGKILL at random moments while the editor saves a large drawing: the file is
// always the old or the new drawing, whole, and when the new one did not make
// it, the next start offers the unsaved work back. And a terminating signal
// copies the unsaved work at once, before anything else can stop the editor.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../model/TempFolder.h"
#include "files/SaveJournal.h"
#include "model/DrawMap.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A drawing of many quadrilaterals, a few megabytes on disk.
void writeLargeDrawing(const std::string& path) {
    ViewTransform view;
    CDrawMap drawing(view);
    for (int i = 0; i < 30000; ++i) {
        Figure* f = drawing.makeFigure();
        f->type = 4;
        f->name = "room" + std::to_string(i);
        const int x = (i % 300) * 300, y = (i / 300) * 300;
        for (Point v : {Point{x, y}, Point{x + 250, y}, Point{x + 250, y + 250}, Point{x, y + 250}})
            drawing.appendPoint(f, drawing.makePoint(v.x, v.y));
        drawing.appendFigure(f);
    }
    ASSERT_TRUE(drawing.saveToFile(path));
}

int recoveryCopiesIn(const fs::path& folder) {
    int n = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) n += entry.path().extension() == ".recovery";
    return n;
}

// The editor started on a drawing, its steps read from its output.
class Editor {
public:
    Editor(const std::string& drawing, const std::string& dataHome, const char* mode = "save") {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string home = "XDG_DATA_HOME=" + dataHome;
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.push_back(*e);
        env.push_back(const_cast<char*>(home.c_str()));
        env.push_back(nullptr);
        char* args[] = {const_cast<char*>(VEMO_KILL_TARGET), const_cast<char*>(drawing.c_str()),
                        const_cast<char*>(mode), nullptr};
        if (posix_spawn(&pid_, VEMO_KILL_TARGET, &actions, nullptr, args, env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = fdopen(out[0], "r");
    }
    ~Editor() {
        kill();
        if (output_) fclose(output_);
    }

    // The next step the editor reports; empty when it ended.
    std::string nextStep() {
        char line[256];
        if (!output_ || !fgets(line, sizeof line, output_)) return {};
        std::string step(line);
        if (!step.empty() && step.back() == '\n') step.pop_back();
        return step;
    }
    void signal(int number) { ::kill(pid_, number); }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

class KillDuringSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::current_path(folder.file(""));
        writeLargeDrawing(drawing);
        oldBytes = TempFolder::read(drawing);
    }

    TempFolder folder;
    const std::string drawing = folder.file("large.map");
    const std::string dataHome = folder.file("data");
    const fs::path recoveryFolder = fs::path(dataHome) / "vemo" / "recovery";
    std::string oldBytes;
};

// One editor after another on one drawing, each killed at a random moment of
// its save; each start offers what the one before could not save.
struct KillChain {
    std::string drawing;
    fs::path dataHome;
    int oldKept = 0;
    int newWritten = 0;

    fs::path recoveryFolder() const { return dataHome / "vemo" / "recovery"; }

    void run(int trials, unsigned seed, const std::string& oldBytes, const std::string& newBytes,
             Clock::duration saveTime) {
        std::mt19937 random(seed);
        for (int trial = 0; trial < trials; ++trial) {
            const std::string where = "seed " + std::to_string(seed) + ", trial " + std::to_string(trial);
            const bool copyWaiting = recoveryCopiesIn(recoveryFolder()) > 0;
            if (!copyWaiting) TempFolder::write(drawing, oldBytes);
            Editor editor(drawing, dataHome.string());
            EXPECT_EQ(editor.nextStep(), copyWaiting ? "offered" : "not offered") << where;
            if (editor.nextStep() != "saving") return ADD_FAILURE() << where << ": the editor did not save";
            const auto delay = std::uniform_int_distribution<long long>(0, saveTime.count() / 2)(random);
            std::this_thread::sleep_for(Clock::duration(delay));
            editor.kill();

            const std::string onDisk = TempFolder::read(drawing);
            if (onDisk != oldBytes && onDisk != newBytes)
                return ADD_FAILURE() << where << ": a drawing of " << onDisk.size() << " bytes";
            if (onDisk == newBytes) {
                ++newWritten;
                continue;
            }
            ++oldKept;
            if (recoveryCopiesIn(recoveryFolder()) == 0) return ADD_FAILURE() << where << ": the unsaved work is lost";
        }
    }
};

TEST_F(KillDuringSaveTest, TheFileIsAlwaysOneWholeDrawingAndUnsavedWorkComesBack) {
    // One save to its end gives the new drawing and how long a save takes.
    std::string newBytes;
    Clock::duration saveTime{};
    {
        Editor editor(drawing, dataHome);
        ASSERT_EQ(editor.nextStep(), "not offered");
        ASSERT_EQ(editor.nextStep(), "saving");
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(editor.nextStep(), "saved");
        saveTime = Clock::now() - start;
        editor.kill();
        newBytes = TempFolder::read(drawing);
        ASSERT_NE(newBytes, oldBytes);
    }

    // Four chains at once, each in a folder of its own, keep the test short.
    constexpr int kChains = 4;
    constexpr int kTrialsPerChain = 50;
    const unsigned seed = std::random_device{}();
    std::vector<KillChain> chains;
    for (int i = 0; i < kChains; ++i) {
        const fs::path lane = folder.file("chain" + std::to_string(i));
        fs::create_directories(lane);
        chains.push_back({(lane / "large.map").string(), lane / "data"});
    }
    std::vector<std::thread> running;
    for (int i = 0; i < kChains; ++i)
        running.emplace_back([&, i] { chains[i].run(kTrialsPerChain, seed + i, oldBytes, newBytes, saveTime); });
    for (std::thread& chain : running) chain.join();

    int oldKept = 0, newWritten = 0;
    for (const KillChain& chain : chains) oldKept += chain.oldKept, newWritten += chain.newWritten;
    EXPECT_EQ(oldKept + newWritten, kChains * kTrialsPerChain);
    std::printf("seed %u, a save of %lld ms: %d kills kept the old drawing, %d came after the new one\n", seed,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count()),
                oldKept, newWritten);
}

TEST_F(KillDuringSaveTest, ATerminatingSignalCopiesTheUnsavedWorkAtOnce) {
    for (const int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        {
            Editor editor(drawing, dataHome, "signal");
            ASSERT_EQ(editor.nextStep(), "not offered");
            ASSERT_EQ(editor.nextStep(), "changed");
            ASSERT_EQ(recoveryCopiesIn(recoveryFolder), 0);
            editor.signal(number);
            // The question about unsaved changes now waits for an answer; the
            // session ends before anyone gives one.
            const Clock::time_point start = Clock::now();
            while (recoveryCopiesIn(recoveryFolder) == 0 && Clock::now() - start < std::chrono::seconds(20))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            editor.kill();
        }
        ASSERT_EQ(recoveryCopiesIn(recoveryFolder), 1);
        Editor next(drawing, dataHome, "signal");
        EXPECT_EQ(next.nextStep(), "offered");
        EXPECT_EQ(next.nextStep(), "changed");
        next.kill();
        fs::remove_all(recoveryFolder);
    }
}

// Two drawings that a child saves in turn over a file, in place, until it is killed.
class KillDuringSaveInPlaceTest : public ::testing::Test {
protected:
    static std::string bytesOf(CDrawMap& drawing, const std::string& path) {
        EXPECT_TRUE(drawing.saveToFile(path));
        return TempFolder::read(path);
    }
    static void fill(CDrawMap& drawing, int figures, int offset) {
        for (int i = 0; i < figures; ++i) {
            Figure* f = drawing.makeFigure();
            f->type = 4;
            f->name = "room" + std::to_string(i + offset);
            for (Point v : {Point{i, offset}, Point{i + 250, offset}, Point{i + 250, offset + 250}})
                drawing.appendPoint(f, drawing.makePoint(v.x, v.y));
            drawing.appendFigure(f);
        }
    }

    // Saves first and second over path by turns, for ever; tells the parent once it starts.
    [[noreturn]] static void saveByTurns(CDrawMap& first, CDrawMap& second, const std::string& path, int ready) {
        if (write(ready, "", 1) != 1) _exit(2);
        for (;;) {
            first.saveToFile(path);
            second.saveToFile(path);
        }
    }

    int notesIn(const fs::path& folder) const {
        int n = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) n += entry.path().extension() == ".saving";
        return n;
    }

    // A folder in memory where the system has one: a save there costs no
    // disk flush, so that many kills fit in a short run.
    struct Folder {
        Folder() {
            std::error_code error;
            const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
            path = base / ("vemo-kill-in-place-" + std::to_string(getpid()));
            fs::remove_all(path, error);
            fs::create_directories(path);
        }
        ~Folder() {
            std::error_code error;
            fs::remove_all(path, error);
        }
        std::string file(const std::string& name) const { return (path / name).string(); }
        fs::path path;
    } folder;
    ViewTransform firstView, secondView;
    CDrawMap first{firstView}, second{secondView};
};

TEST_F(KillDuringSaveInPlaceTest, TheFileIsAlwaysOneWholeDrawingOrACompleteCopyOfTheOldOneIsOffered) {
    fill(first, 300, 0);
    fill(second, 450, 1000);
    const std::string a = bytesOf(first, folder.file("a.map"));
    const std::string b = bytesOf(second, folder.file("b.map"));
    // Two files of two links, so that their saves go in place; the second
    // finds a folder in the way of its backup and keeps its copies in the program's folder.
    const fs::path spare = folder.file("data/vemo/saves");
    const std::string targets[] = {folder.file("beside.map"), folder.file("elsewhere.map")};
    for (const std::string& target : targets) {
        TempFolder::write(target, a);
        fs::create_hard_link(target, target + ".link");
    }
    fs::create_directory(targets[1] + "~");
    first.keepPreviousCopiesIn(spare.string());
    second.keepPreviousCopiesIn(spare.string());

    // How long one save takes, to spread the kills over a few of them.
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 8; ++i) ASSERT_TRUE((i % 4 < 2 ? second : first).saveToFile(targets[i % 2]));
    const Clock::duration saveTime = (Clock::now() - start) / 8;
    for (const std::string& target : targets) ASSERT_TRUE(TempFolder::read(target) == a) << target;

    constexpr int kTrials = 400;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    int whole = 0, offered = 0, whileNoted = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const std::string where = "seed " + std::to_string(seed) + ", trial " + std::to_string(trial);
        const std::string& target = targets[trial % 2];
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) saveByTurns(first, second, target, ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << where;
        close(ready[0]);
        close(ready[1]);
        const auto delay = std::uniform_int_distribution<long long>(0, 3 * saveTime.count())(random);
        std::this_thread::sleep_for(Clock::duration(delay));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        whileNoted += notesIn(spare) > 0;
        const std::vector<InterruptedSave> found = findInterruptedSaves(spare.string());
        const std::string onDisk = TempFolder::read(target);
        if (onDisk == a || onDisk == b) {
            EXPECT_TRUE(found.empty()) << where << ": a whole drawing offered";
            ++whole;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << where << ": a drawing of " << onDisk.size() << " bytes and nothing offered";
        ASSERT_TRUE(found[0].copyIntact) << where;
        EXPECT_EQ(found[0].note.target, target) << where;
        const std::string copy = TempFolder::read(found[0].note.copy);
        EXPECT_TRUE(copy == a || copy == b) << where << ": a copy of " << copy.size() << " bytes";
        ASSERT_EQ(putCopyBack(found[0]), 0) << where;
        ASSERT_TRUE(TempFolder::read(target) == copy) << where;
        ++offered;
    }
    EXPECT_EQ(notesIn(spare), 0);
    // Kills that came while a note was out: those the copy is there for.
    EXPECT_GT(whileNoted, 0) << "seed " << seed;
    std::printf(
        "seed %u, a save of %lld us: %d kills left a whole drawing, %d a part with its copy offered, "
        "%d came while a save was noted\n",
        seed, static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count()), whole,
        offered, whileNoted);
}

}  // namespace
