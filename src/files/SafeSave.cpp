#include "files/SafeSave.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileAccess.h"
#include "files/SaveJournal.h"

namespace {

std::function<void(SaveStep)>& saveWatcher() {
    static std::function<void(SaveStep)> watcher;
    return watcher;
}

void report(SaveStep step) {
    if (saveWatcher()) saveWatcher()(step);
}

int flushToDisk(int fd) {
    if (fsync(fd) != 0) return errno;
    report(SaveStep::flushed);
    return 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path that is a symbolic link saves into the file the link points to, so
// the link survives. A dangling link is replaced like a file.
std::string resolveLink(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* target = realpath(path.c_str(), nullptr);
    if (!target) return path;
    std::string resolved(target);
    std::free(target);
    return resolved;
}

// Temporary files are named ".vemo-H.PID.tmp", H standing for the target's
// name (FNV-1a), so that the leftovers of one target are found among others'.
constexpr char kTemporaryPrefix[] = ".vemo-";
constexpr char kTemporarySuffix[] = ".tmp";

std::string targetTag(const std::string& name) {
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hashBytes(name)));
    return tag;
}

// The writer's process id in a temporary file name of the target, or 0.
pid_t writerOf(const std::string& entry, const std::string& stem) {
    constexpr std::size_t kSuffixLength = sizeof kTemporarySuffix - 1;
    if (entry.size() <= stem.size() + kSuffixLength || entry.compare(0, stem.size(), stem) != 0) return 0;
    const std::size_t suffix = entry.size() - kSuffixLength;
    if (entry.compare(suffix, kSuffixLength, kTemporarySuffix) != 0) return 0;
    const std::string digits = entry.substr(stem.size(), suffix - stem.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
    return static_cast<pid_t>(std::atol(digits.c_str()));
}

// Removes what writers that are no longer running left of their saves of
// target (a process killed in the middle of a save); ours, from an earlier
// process of the same id, goes too.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string stem = kTemporaryPrefix + targetTag(nameOf(target)) + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = writerOf(entry->d_name, stem);
        if (writer > 0 && !isWriterRunning(writer)) unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// What the save must keep of the file it replaces.
struct Target {
    bool exists = false;
    struct stat info {};
};

int inspect(const std::string& path, Target& target) {
    if (stat(path.c_str(), &target.info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(target.info.st_mode)) return kNotARegularFile;
    target.exists = true;
    return 0;
}

int writeContent(int fd, const ContentWriter& write) {
    std::FILE* file = fdopen(fd, "wb");
    if (!file) return errno;
    int error = write(file);
    if (error == 0 && std::fflush(file) != 0) error = errno;
    if (error == 0) error = flushToDisk(fd);
    if (std::fclose(file) != 0 && error == 0) error = errno;
    return error;
}

enum class Owner { required, wanted };

// The new file takes the old one's owner, group and permissions (a new one
// the umask's); the errno of fchown when the owner is required and cannot be
// given to it.
int takeOver(int fd, const Target& target, Owner owner) {
    if (!target.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    }
    const struct stat& old = target.info;
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && owner == Owner::required) return errno;
    return fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// The usual way: a temporary file beside the target replaces it in one rename,
// so a failed save leaves the old file exactly as it was.
int replaceByRename(const std::string& path, const Target& target, Owner owner, const ContentWriter& write,
                    bool* ownerKept) {
    const std::string temporary = temporaryPathFor(path, getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = takeOver(fd, target, owner);
    *ownerKept = error == 0;
    if (error != 0) close(fd);
    else error = writeContent(fd, write);
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    report(SaveStep::replaced);
    syncFolderOf(path);
    return 0;
}

// The whole content a writer makes, in memory.
int renderContent(const ContentWriter& write, std::string* bytes) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    if (!file) return errno;
    int error = write(file);
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && buffer) bytes->assign(buffer, size);
    std::free(buffer);
    return error;
}

// Where the program's own folder keeps the previous content of target: its
// name, cut short, and a tag of its whole path, so that files of one name in
// different folders keep apart.
std::string spareCopyPath(const std::string& spareFolder, const std::string& target) {
    std::string name = nameOf(target);
    constexpr std::size_t kLongestName = 100;
    if (name.size() > kLongestName) {
        std::size_t cut = kLongestName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;  // whole UTF-8 characters
        name.resize(cut);
    }
    return spareFolder + "/" + name + "." + targetTag(target) + "~";
}

// A failure that says more to the user than that no place took the copy.
bool isShortOfRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO; }

// The complete copy of the previous content: the backup "path~" beside the
// file, readable by whoever may read the file and no one else, or else a copy
// in the program's own folder.
int keepPreviousContent(const std::string& path, const Target& target, std::string_view previous,
                        const std::string& spareFolder, PreviousCopy* copy) {
    const std::string backup = path + "~";
    Target old;
    int backupError = inspect(backup, old);
    if (backupError == 0) {
        removeStaleTemporaries(backup);
        bool ownerKept = false;
        backupError = replaceByRename(backup, target, Owner::wanted, writerOfBytes(previous), &ownerKept);
        if (backupError == 0) {
            *copy = {backup, true, false};
            return 0;
        }
    }
    int spareError = kNoPlaceForCopy;
    if (!spareFolder.empty()) {
        const std::string spare = spareCopyPath(spareFolder, path);
        spareError = useOwnFolder(spareFolder);
        if (spareError == 0) spareError = saveFileSafely(spare, writerOfBytes(previous));
        if (spareError == 0) {
            *copy = {spare, false, false};
            return 0;
        }
    }
    if (isShortOfRoom(backupError)) return backupError;
    return isShortOfRoom(spareError) ? spareError : kNoPlaceForCopy;
}

// The file to write in place, open for reading and writing, and its content. 0 or the errno.
int openForWritingInPlace(const std::string& path, int* fd, std::string* previous) {
    *fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (*fd < 0) return errno;
    struct stat info {};
    int error = fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode) ? kNotARegularFile : 0;
    if (error == 0) {
        fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
        error = readRest(*fd, previous);
    }
    if (error != 0) close(*fd);
    return error;
}

// Over the old content, so that the file keeps its links and owner. Nothing
// is touched before the new content is whole in memory, the previous one has
// a complete copy on the disk and the disk has room for the new one; a note
// names the copy until the file holds the new content whole, and a failed
// write puts the old bytes back.
int saveInPlace(const std::string& path, const Target& target, const ContentWriter& write,
                const std::string& spareFolder, PreviousCopy* kept) {
    std::string next;
    if (const int error = renderContent(write, &next)) return error;
    std::string previous;
    int fd = -1;
    if (const int error = openForWritingInPlace(path, &fd, &previous)) return error;
    PreviousCopy copy;
    int error = keepPreviousContent(path, target, previous, spareFolder, &copy);
    if (error != 0) {
        close(fd);
        return error;
    }
    const SaveNote contents{path, copy.path, printOf(previous), printOf(next)};
    const std::string note = spareFolder.empty() ? std::string() : writeSaveNote(spareFolder, contents);
    error = reserveRoom(fd, next.size());
    if (error == 0) {
        error = overwriteInPlace(fd, next);
        if (error == 0) report(SaveStep::writtenInPlace);
        else if (overwriteInPlace(fd, previous) != 0) copy.fileDamaged = true;
    }
    close(fd);  // the content is on the disk already, or it is not and error says so
    if (!copy.fileDamaged && !note.empty()) removeSaveNote(note);
    // A copy made for a save that did not happen is not a previous version.
    if (error != 0 && !copy.fileDamaged && !copy.besideFile) {
        unlink(copy.path.c_str());
        copy = {};
    }
    if (kept) *kept = copy;
    return error;
}

}  // namespace

void syncFolderOf(const std::string& path) {
    const int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

std::string temporaryPathFor(const std::string& target, pid_t pid) {
    const std::string folder = folderOf(target);
    const std::string name =
        kTemporaryPrefix + targetTag(nameOf(target)) + "." + std::to_string(pid) + kTemporarySuffix;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void watchSaveSteps(std::function<void(SaveStep)> watcher) { saveWatcher() = std::move(watcher); }

namespace {

constexpr std::size_t kReplacingBufferBytes = 256 * 1024;

// One process may make several files of one target at a time (workers), so
// the name holds a count besides the process id; open's O_EXCL settles the rest.
std::string uniqueTemporaryPathFor(const std::string& target) {
    static std::atomic<unsigned> made{0};
    const std::string folder = folderOf(target);
    const std::string name = kTemporaryPrefix + targetTag(nameOf(target)) + "." + std::to_string(getpid()) + "-" +
                             std::to_string(made++) + kTemporarySuffix;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() { discard(); }

int ReplacingFile::fail(int error) {
    if (failure_ == 0) failure_ = error;
    discard();
    return failure_;
}

int ReplacingFile::open() {
    if (failure_ != 0 || fd_ >= 0) return failure_;
    if (target_.empty()) return fail(ENOENT);
    target_ = resolveLink(target_);
    Target target;
    if (const int error = inspect(target_, target)) return fail(error);
    targetExists_ = target.exists;
    targetMode_ = target.info.st_mode & 07777;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = uniqueTemporaryPathFor(target_);
        // A new file gets 0666 less the umask from the system itself.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            temporary_.clear();
            return fail(errno);
        }
    }
    buffer_.reserve(kReplacingBufferBytes);
    return 0;
}

int ReplacingFile::flushBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        done += std::size_t(n);
    }
    buffer_.clear();
    return 0;
}

int ReplacingFile::write(const char* bytes, std::size_t count) {
    if (failure_ != 0) return failure_;
    if (fd_ < 0) return fail(EBADF);
    while (count > 0) {
        const std::size_t room = kReplacingBufferBytes - buffer_.size();
        const std::size_t taken = std::min(room, count);
        buffer_.append(bytes, taken);
        bytes += taken;
        count -= taken;
        if (buffer_.size() == kReplacingBufferBytes && flushBuffer() != 0) return failure_;
    }
    return 0;
}

int ReplacingFile::commit() {
    if (failure_ != 0) return failure_;
    if (fd_ < 0) return fail(EBADF);
    if (flushBuffer() != 0) return failure_;
    if (targetExists_ && fchmod(fd_, targetMode_) != 0) return fail(errno);
    if (const int error = flushToDisk(fd_)) return fail(error);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return fail(errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    report(SaveStep::replaced);
    syncFolderOf(target_);
    return 0;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
    buffer_.shrink_to_fit();
}

ContentWriter writerOfBytes(std::string_view bytes) {
    return [bytes](std::FILE* file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : errno;
    };
}

bool isWriterRunning(pid_t pid) { return pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM); }

int saveFileSafely(std::string path, const ContentWriter& write, const std::string& spareFolder, PreviousCopy* kept) {
    if (kept) *kept = {};
    if (path.empty()) return ENOENT;
    path = resolveLink(path);
    Target target;
    if (const int error = inspect(path, target)) return error;
    removeStaleTemporaries(path);
    // A rename would split a file of several links into two files.
    if (target.exists && target.info.st_nlink > 1) return saveInPlace(path, target, write, spareFolder, kept);
    bool ownerKept = true;
    const int error = replaceByRename(path, target, Owner::required, write, &ownerKept);
    const bool folderClosed = error == EACCES || error == EPERM;
    if (target.exists && error != 0 && (!ownerKept || folderClosed))
        return saveInPlace(path, target, write, spareFolder, kept);
    return error;
}
