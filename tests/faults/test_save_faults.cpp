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
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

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

// Saves a new drawing of figures into path; a save in place keeps what it
// cannot keep beside the file in spareFolder, and says where in *copy.
bool saveNewDrawing(const fs::path& path, const std::string& spareFolder = {}, PreviousCopy* copy = nullptr,
                    int figures = 3, int* error = nullptr) {
    ViewTransform view;
    CDrawMap map(view);
    fillDrawing(map, figures);
    map.keepPreviousCopiesIn(spareFolder);
    const bool saved = map.saveToFile(path.string());
    if (copy) *copy = map.lastPreviousCopy();
    if (error) *error = map.lastFileError();
    map.clearFigures();
    return saved;
}

// The files a folder holds whose names end with "~": previous versions.
std::vector<fs::path> previousVersionsIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().string().back() == '~') found.push_back(entry.path());
    return found;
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

TEST_F(SaveFaults, EveryBitOfTheModeIsKept) {
    for (const mode_t mode : {0640, 02640, 01604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(saveNewDrawing(target));
        EXPECT_EQ(statOf(target).st_mode & 07777, mode);
    }
}

TEST_F(SaveFaults, AFileWithTwoLinksKeepsBothAndGetsABackupOfThePreviousVersion) {
    const fs::path other = folder / "other-name.map";
    fs::create_hard_link(target, other);
    PreviousCopy copy;
    ASSERT_TRUE(saveNewDrawing(target, {}, &copy));
    EXPECT_EQ(statOf(target).st_ino, statOf(other).st_ino);
    EXPECT_EQ(statOf(target).st_nlink, 2u);
    EXPECT_TRUE(holdsNewDrawing(other));
    EXPECT_EQ(readAll(target.string() + "~"), previous);
    EXPECT_EQ(copy.path, target.string() + "~");
    EXPECT_TRUE(copy.besideFile);
}

// A file the save must write in place, with more than one link; its content
// fills about 50 bytes per figure.
class SaveInPlaceFaults : public SaveFaults {
protected:
    void SetUp() override {
        SaveFaults::SetUp();
        fs::create_hard_link(target, folder / "other-name.map");
        spare = folder / "data" / "vemo" / "saves";
    }
    fs::path spare;
};

// A file system of its own in folder, as small as size; only root may mount one.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, std::size_t size) : folder_(folder) {
        fs::create_directories(folder);
        const std::string options = "size=" + std::to_string(size);
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Fills the disk up to room free bytes with a file of its own.
    void leaveRoom(std::size_t room) {
        struct statvfs info {};
        statvfs(folder_.c_str(), &info);
        const std::size_t free = info.f_bavail * info.f_frsize;
        if (free > room) writeAll(folder_ / "filler", std::string(free - room, 'x'));
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(SaveInPlaceFaults, OnAFullDiskTheFileIsTheOldOrTheNewDrawingAndThePreviousOneHasACopy) {
    constexpr std::size_t kPage = 4096;
    enum class Room { little, forTheCopy, plenty };
    struct Case {
        const char* what;
        bool backupInTheWay;
        bool spareFolder;
        Room room;
        const char* cause;  // nullptr: saved
    };
    const Case cases[] = {
        {"the backup in the way, a copy elsewhere, no room to grow", true, true, Room::little, "磁盘空间不足"},
        {"the backup in the way, nowhere else for a copy", true, false, Room::little, "没有地方保存原内容的完整副本"},
        {"no room for the backup", false, false, Room::little, "磁盘空间不足"},
        {"room for the backup, not to grow", false, false, Room::forTheCopy, "磁盘空间不足"},
        {"room for both", false, false, Room::plenty, nullptr},
        {"the backup in the way, room to grow", true, true, Room::plenty, nullptr},
    };
    ASSERT_TRUE(saveNewDrawing(target, {}, nullptr, 100));
    const std::string old = readAll(target);
    ASSERT_TRUE(saveNewDrawing(target, {}, nullptr, 1000));
    const std::string next = readAll(target);
    ASSERT_GT(next.size(), old.size() + 2 * kPage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path disk = folder / "disk";
        SmallDisk small(disk, 1024 * 1024);
        if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (not root?)";
        const fs::path drawing = disk / "drawing.map";
        writeAll(drawing, old);
        fs::create_hard_link(drawing, disk / "link.map");
        if (c.backupInTheWay) fs::create_directory(drawing.string() + "~");
        const std::size_t copyPages = (old.size() + kPage - 1) / kPage;
        small.leaveRoom(c.room == Room::little       ? kPage
                        : c.room == Room::forTheCopy ? (copyPages + 1) * kPage
                                                     : next.size() + 16 * kPage);
        fs::remove_all(spare);

        const timespec written = statOf(drawing).st_mtim;
        PreviousCopy copy;
        int error = 0;
        const bool saved = saveNewDrawing(drawing, c.spareFolder ? spare.string() : "", &copy, 1000, &error);
        EXPECT_EQ(saved, c.cause == nullptr);
        EXPECT_EQ(readAll(drawing), saved ? next : old);
        if (c.cause) {
            EXPECT_EQ(describeFileError(error), c.cause);
            // The full disk is found before the first byte of the file changes.
            EXPECT_EQ(statOf(drawing).st_mtim.tv_nsec, written.tv_nsec);
        }
        if (!copy.path.empty()) {
            EXPECT_EQ(readAll(copy.path), old);
        }
        EXPECT_EQ(copy.besideFile, !c.backupInTheWay && (saved || c.room == Room::forTheCopy));
        // Beside the file: the file, its link, the filler and the backup, no temporary file.
        const std::size_t besides = std::distance(fs::directory_iterator(disk), fs::directory_iterator());
        EXPECT_EQ(besides, 3u + (c.backupInTheWay || copy.besideFile));
        // In the program's folder: the previous version of a save that happened, no note.
        EXPECT_EQ(previousVersionsIn(spare).size(), saved && c.spareFolder ? 1u : 0u);
        if (fs::exists(spare)) {
            EXPECT_EQ(std::distance(fs::directory_iterator(spare), fs::directory_iterator()),
                      static_cast<long>(previousVersionsIn(spare).size()));
        }
    }
}

TEST_F(SaveInPlaceFaults, AWriteFailingMidwayGivesTheFileItsOldBytesBack) {
    std::string cause;
    EXPECT_EQ(saveUnderFileSizeLimit(64 * 1024, &cause), 0);
    EXPECT_EQ(cause, "文件太大");
    EXPECT_EQ(readAll(target), previous);
    EXPECT_EQ(readAll(target.string() + "~"), previous);
}

TEST_F(SaveInPlaceFaults, ABackupThatCannotGoBesideTheFileGoesToTheProgramsFolder) {
    fs::create_directory(target.string() + "~");  // in the way of the backup
    PreviousCopy copy;
    ASSERT_TRUE(saveNewDrawing(target, spare.string(), &copy));
    EXPECT_TRUE(holdsNewDrawing(target));
    EXPECT_FALSE(copy.besideFile);
    EXPECT_EQ(fs::path(copy.path).parent_path(), spare);
    EXPECT_EQ(readAll(copy.path), previous);
    EXPECT_EQ(statOf(spare).st_mode & 0777, 0700u);
    // The previous version is all the folder keeps: no note of the save is left.
    EXPECT_EQ(previousVersionsIn(spare), std::vector<fs::path>{copy.path});
    EXPECT_EQ(std::distance(fs::directory_iterator(spare), fs::directory_iterator()), 1);

    // Without such a folder the file is not touched.
    int error = 0;
    EXPECT_FALSE(saveNewDrawing(target, {}, &copy, 5, &error));
    EXPECT_EQ(describeFileError(error), "没有地方保存原内容的完整副本");
    EXPECT_TRUE(holdsNewDrawing(target));
    EXPECT_TRUE(copy.path.empty());
}

TEST_F(SaveFaults, AFileWhoseOwnerCannotBeKeptIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user that this user may write";
    ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    fs::permissions(folder, fs::perms::all);
    EXPECT_TRUE(asNobody([&] { return saveNewDrawing(target); }));
    EXPECT_EQ(statOf(target).st_uid, kOtherUser);
    EXPECT_TRUE(holdsNewDrawing(target));
    EXPECT_EQ(readAll(target.string() + "~"), previous);
}

TEST_F(SaveFaults, AWritableFileInAFolderClosedToTheWriterIsWrittenInPlace) {
    // The program's folder is the writer's; the drawing's folder takes no file of it.
    const fs::path data = folder / "data";
    fs::create_directory(data);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);  // the folder stays root's
        ASSERT_EQ(chown(data.c_str(), kNobody, kNobody), 0);
    }
    const auto save = [&](const std::string& spare) {
        if (!asRoot) return saveNewDrawing(target, spare);
        return asNobody([&] { return saveNewDrawing(target, spare); });
    };
    if (!asRoot) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const bool savedWithoutAPlaceForTheCopy = save({});
    const std::string unchanged = readAll(target);
    const bool saved = save((data / "saves").string());
    if (!asRoot) fs::permissions(folder, fs::perms::owner_all);

    EXPECT_FALSE(savedWithoutAPlaceForTheCopy);
    EXPECT_EQ(unchanged, previous);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(holdsNewDrawing(target));
    EXPECT_FALSE(fs::exists(target.string() + "~"));  // the folder takes no backup
    const std::vector<fs::path> copies = previousVersionsIn(data / "saves");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readAll(copies[0]), previous);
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
