// A save that cannot be completed reports failure and its cause and leaves the
// previous file exactly as it was: a folder that cannot be written, a disk
// write that fails midway and a disk that is full from the first byte. A save
// that succeeds keeps the file's owner, group, permissions and links, fits any
// name, and cleans up after writers that were killed in the middle of a save.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/FileAccess.h"
#include "files/SafeSave.h"
#include "model/DrawMap.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A drawing whose file is a few hundred kilobytes, so that a size limit can cut it.
void fillDrawing(CDrawMap& map, int figures) {
    for (int i = 0; i < figures; ++i) {
        Figure* f = map.makeFigure();
        f->type = Polyline;
        f->name = "f" + std::to_string(i);
        for (int k = 0; k < 8; ++k) map.appendPoint(f, map.makePoint(i * 10 + k, k * 1000 + i));
        map.appendFigure(f);
    }
}

bool saveNewDrawing(const fs::path& path) {
    ViewTransform view;
    CDrawMap map(view);
    fillDrawing(map, 3);
    const bool saved = map.saveToFile(path.string());
    map.clearFigures();
    return saved;
}

bool holdsNewDrawing(const fs::path& path) {
    ViewTransform view;
    CDrawMap map(view);
    const bool loaded = map.loadFromFile(path.string()) && map.figureCount() == 3;
    map.clearFigures();
    return loaded;
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 12345;

// Runs body in a child process as the unprivileged user nobody; true when it
// answered true there.
bool asNobody(const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct stat statOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info;
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vemo-save-faults-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        target = folder / "drawing.map";
        writeAll(target, previous);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Saves a large drawing in a child process whose files may grow to at most
    // limitBytes; returns what saveToFile answered there (or -1 if the child
    // died), and in *cause why it failed.
    int saveUnderFileSizeLimit(rlim_t limitBytes, std::string* cause = nullptr) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return -1;
        pid_t child = fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            ViewTransform view;
            CDrawMap map(view);
            fillDrawing(map, 5000);
            bool saved = map.saveToFile(target.string());
            const std::string why = describeFileError(map.lastFileError());
            if (write(pipeEnds[1], why.data(), why.size()) < 0) _exit(2);
            map.clearFigures();
            _exit(saved ? 1 : 0);
        }
        close(pipeEnds[1]);
        char why[256];
        const ssize_t length = read(pipeEnds[0], why, sizeof why);
        close(pipeEnds[0]);
        if (cause && length > 0) cause->assign(why, length);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Nothing but the previous file is left in the folder: no temporary file.
    void expectOnlyPreviousFile() {
        EXPECT_EQ(readAll(target), previous);
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
        EXPECT_EQ(entries, 1);
    }

    const std::string previous = "Vemo 1 Vemo Data\r\n100 100 1 0 0 old\r\nheader\r\n\r\n";
    fs::path folder;
    fs::path target;
};

TEST_F(SaveFaults, WriteFailingMidwayKeepsThePreviousFile) {
    EXPECT_EQ(saveUnderFileSizeLimit(64 * 1024), 0);
    expectOnlyPreviousFile();
}

TEST_F(SaveFaults, FullDiskKeepsThePreviousFile) {
    std::string cause;
    EXPECT_EQ(saveUnderFileSizeLimit(0, &cause), 0);
    EXPECT_EQ(cause, "文件太大");  // what the size limit answers; a full disk says "磁盘空间不足"
    expectOnlyPreviousFile();
}

TEST_F(SaveFaults, SaveWithoutTheLimitSucceeds) {
    // The same child save without a limit: the two tests above fail for the limit.
    EXPECT_EQ(saveUnderFileSizeLimit(RLIM_INFINITY), 1);
    EXPECT_NE(readAll(target), previous);
}

TEST_F(SaveFaults, FolderThatCannotBeWrittenIsReported) {
    // A path below a plain file cannot be created, even by root.
    fs::path blocked = target / "inside.map";
    ViewTransform view;
    CDrawMap map(view);
    fillDrawing(map, 3);
    EXPECT_FALSE(map.saveToFile(blocked.string()));
    map.clearFigures();
    expectOnlyPreviousFile();
}

TEST_F(SaveFaults, ReadOnlyFileInAReadOnlyFolderIsReportedWhenPermissionsApply) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::permissions(target, fs::perms::owner_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    ViewTransform view;
    CDrawMap map(view);
    EXPECT_FALSE(map.saveToFile(target.string()));
    EXPECT_EQ(describeFileError(map.lastFileError()), "没有写入权限");
    fs::permissions(folder, fs::perms::owner_all);
    expectOnlyPreviousFile();
}

TEST_F(SaveFaults, ASpecialFileInTheWayIsLeftAlone) {
    const fs::path fifo = folder / "pipe.map";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ViewTransform view;
    CDrawMap map(view);
    EXPECT_FALSE(map.saveToFile(fifo.string()));
    EXPECT_EQ(describeFileError(map.lastFileError()), "不是普通文件");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SaveFaults, LeftoversOfWritersNoLongerRunningAreRemoved) {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const fs::path stale = temporaryPathFor(target.string(), dead);
    const fs::path running = temporaryPathFor(target.string(), 1);
    const fs::path otherTarget = temporaryPathFor((folder / "other.map").string(), dead);
    EXPECT_NE(stale.filename().string().find(std::to_string(dead)), std::string::npos);
    for (const fs::path& leftover : {stale, running, otherTarget}) writeAll(leftover, "part of a drawing");

    ASSERT_TRUE(saveNewDrawing(target));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));      // a save in progress elsewhere
    EXPECT_TRUE(fs::exists(otherTarget));  // another file's, left for its own next save
    EXPECT_TRUE(holdsNewDrawing(target));
}

TEST_F(SaveFaults, NamesOfEveryLengthTheFolderTakesSave) {
    for (std::size_t length = 249; length <= 255; ++length) {
        SCOPED_TRACE(length);
        const fs::path path = folder / (std::string(length - 4, 'n') + ".map");
        ASSERT_TRUE(saveNewDrawing(path));
        EXPECT_TRUE(saveNewDrawing(path));  // over the file of the first save
        EXPECT_TRUE(holdsNewDrawing(path));
        fs::remove(path);
        expectOnlyPreviousFile();
    }
    ViewTransform view;
    CDrawMap map(view);
    EXPECT_FALSE(map.saveToFile((folder / (std::string(252, 'n') + ".map")).string()));
    EXPECT_EQ(describeFileError(map.lastFileError()), "文件名太长");
}

TEST_F(SaveFaults, OwnerGroupAndPermissionsAreKept) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherUser + 1), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(saveNewDrawing(target));
    const struct stat info = statOf(target);
    EXPECT_EQ(info.st_uid, kOtherUser);
    EXPECT_EQ(info.st_gid, kOtherUser + 1);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(holdsNewDrawing(target));
}

TEST_F(SaveFaults, AFileWithTwoLinksKeepsBothAndGetsABackup) {
    const fs::path other = folder / "other-name.map";
    fs::create_hard_link(target, other);
    ASSERT_TRUE(saveNewDrawing(target));
    EXPECT_EQ(statOf(target).st_ino, statOf(other).st_ino);
    EXPECT_EQ(statOf(target).st_nlink, 2u);
    EXPECT_TRUE(holdsNewDrawing(other));
    EXPECT_TRUE(holdsNewDrawing(target.string() + "~"));
}

TEST_F(SaveFaults, AFileWhoseOwnerCannotBeKeptIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user that this user may write";
    ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    fs::permissions(folder, fs::perms::all);
    EXPECT_TRUE(asNobody([&] { return saveNewDrawing(target); }));
    EXPECT_EQ(statOf(target).st_uid, kOtherUser);
    EXPECT_TRUE(holdsNewDrawing(target));
    EXPECT_TRUE(holdsNewDrawing(target.string() + "~"));
}

TEST_F(SaveFaults, AWritableFileInAFolderClosedToTheWriterIsWrittenInPlace) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);  // the folder stays root's
        EXPECT_TRUE(asNobody([&] { return saveNewDrawing(target); }));
    } else {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_TRUE(saveNewDrawing(target));
        fs::permissions(folder, fs::perms::owner_all);
    }
    EXPECT_TRUE(holdsNewDrawing(target));
    EXPECT_FALSE(fs::exists(target.string() + "~"));  // the folder takes no backup
}

TEST_F(SaveFaults, TheContentReachesTheDiskBeforeItReplacesTheFile) {
    std::vector<SaveStep> steps;
    watchSaveSteps([&](SaveStep step) { steps.push_back(step); });
    const bool saved = saveNewDrawing(target);
    watchSaveSteps(nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(steps, (std::vector<SaveStep>{SaveStep::flushed, SaveStep::replaced}));
}

}  // namespace
