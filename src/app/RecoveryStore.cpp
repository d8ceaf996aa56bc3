#include "app/RecoveryStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/DataFolder.h"
#include "files/FileAccess.h"

namespace {

constexpr std::string_view kFormatLine = "VemoRecovery 1";
constexpr const char* kCopySuffix = ".recovery";
constexpr const char* kWritingSuffix = ".writing";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kAsideSuffix = ".aside";

// ---- the header: "key value" lines; the path is percent-encoded, so any
// byte of a file name, a line break included, comes back as it was ----

std::string percentEncoded(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding("/").toStdString();
}

std::string percentDecoded(std::string_view text) {
    return QByteArray::fromPercentEncoding(QByteArray(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

// Splits off the line up to '\n'; false when there is no line end left.
bool takeLine(std::string_view& rest, std::string_view& line) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
}

std::optional<long long> numberOf(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// ---- files ----

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Appends up to limit bytes from offset on; false on a read error.
bool readAt(int fd, off_t offset, std::size_t limit, std::string& out) {
    char chunk[16 * 1024];
    while (limit > 0) {
        const ssize_t got = ::pread(fd, chunk, std::min(limit, sizeof chunk), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        out.append(chunk, static_cast<std::size_t>(got));
        offset += got;
        limit -= static_cast<std::size_t>(got);
    }
    return true;
}

bool ownedByThisUser(const struct stat& info) { return info.st_uid == ::geteuid(); }

// A file this program made for itself: a regular file of this user's with no
// other name, so it can point nowhere else.
bool ownFile(const struct stat& info) { return S_ISREG(info.st_mode) && ownedByThisUser(info) && info.st_nlink == 1; }

// The folder open for use by name, or -1 with *reason (for the user) set: it
// must be a folder of this user's, reached without a link at its end, that no
// one else may write to.
int openOwnFolder(const std::string& path, QString* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) *reason = QStringLiteral("它是一个符号链接");
        else if (error == ENOTDIR && ::lstat(path.c_str(), &info) == 0) *reason = QStringLiteral("它不是文件夹");
        else *reason = QString::fromStdString(describeFileError(error, FileUse::reading));
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !ownedByThisUser(info)) *reason = QStringLiteral("它属于别的用户");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) *reason = QStringLiteral("别的用户也能写入");
    else return fd;
    ::close(fd);
    return -1;
}

// Makes the folder for this user alone, with what is missing above it; one that
// is there already is taken only as it is. Nothing is made inside another
// user's folder (root's editor given that user's data folder): false then.
bool makeFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return true;
    QString above = QFileInfo(QString::fromStdString(path)).path();
    while (::stat(above.toStdString().c_str(), &info) != 0 && above != QStringLiteral("/"))
        above = QFileInfo(above).path();
    if (!ownedByThisUser(info)) return false;
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    ::mkdir(path.c_str(), 0700);
    return true;
}

void removeFiles(int folderFd, const std::string& base) {
    for (const char* suffix : {kCopySuffix, kWritingSuffix, kLockSuffix})
        ::unlinkat(folderFd, (base + suffix).c_str(), 0);
}

// Whatever stands under an editor's names that is no sound copy: the copy is
// kept under another name, never to be offered again, and the rest goes (a
// link is removed, never followed).
void setAside(int folderFd, const std::string& base) {
    ::renameat(folderFd, (base + kCopySuffix).c_str(), folderFd, (base + kAsideSuffix).c_str());
    ::unlinkat(folderFd, (base + kWritingSuffix).c_str(), 0);
    ::unlinkat(folderFd, (base + kLockSuffix).c_str(), 0);
}

// The lock is taken on a file of another name and then renamed into place, so
// the lock file never exists unlocked while its editor runs. -1 with errno.
int createOwnLock(int folderFd, const std::string& base) {
    const std::string fresh = base + ".lock.new";
    const int fd = ::openat(folderFd, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::renameat(folderFd, fresh.c_str(), folderFd, (base + kLockSuffix).c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folderFd, fresh.c_str(), 0);
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The lock file of another editor, opened without following a link; made (and
// never through a link) when its editor left a copy without one. -1 when it
// cannot be had; *planted then tells whether something that is no lock of this
// program stands under its name.
int openOthersLock(int folderFd, const std::string& base, bool* planted) {
    const std::string name = base + kLockSuffix;
    int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd < 0) {
        *planted = errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EACCES || errno == EPERM;
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !ownFile(info)) {
        *planted = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

// The header of the copy open as fd, read no further than its end or the
// header's bound; *headerBytes receives its length, the empty line included.
std::optional<RecoveryCopy> readHeader(int fd, std::size_t* headerBytes) {
    std::string start;
    if (!readAt(fd, 0, kMaxRecoveryHeaderBytes, start)) return std::nullopt;
    const std::size_t end = start.find("\n\n");
    if (end == std::string::npos) return std::nullopt;
    *headerBytes = end + 2;
    return decodeRecoveryFile(std::string_view(start).substr(0, *headerBytes));
}

// Takes the copy of the editor named base in the folder, if that editor is gone
// and its copy is sound; anything else under its names is cleaned up or set aside.
std::optional<CClaimedCopy> claimIn(int folderFd, const std::string& base) {
    bool planted = false;
    const int lockFd = openOthersLock(folderFd, base, &planted);
    if (lockFd < 0) {
        if (planted) setAside(folderFd, base);
        return std::nullopt;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {  // its editor runs, or another one has claimed it
        ::close(lockFd);
        return std::nullopt;
    }
    ::unlinkat(folderFd, (base + kWritingSuffix).c_str(), 0);  // a write the editor did not finish
    int error = 0;
    struct stat info {};
    const int copyFd = openRegularFileAt(folderFd, base + kCopySuffix, Links::refuse, &error, &info);
    std::optional<RecoveryCopy> header;
    std::size_t headerBytes = 0;
    if (copyFd >= 0 && ownFile(info) && static_cast<std::uintmax_t>(info.st_size) <= kMaxRecoveryFileBytes)
        header = readHeader(copyFd, &headerBytes);
    if (!header) {
        if (copyFd >= 0) ::close(copyFd);
        if (copyFd < 0 && error == ENOENT) removeFiles(folderFd, base);  // nothing left to keep
        else setAside(folderFd, base);
        ::close(lockFd);
        return std::nullopt;
    }
    return CClaimedCopy(folderFd, base, lockFd, copyFd, std::move(*header), headerBytes);
}

// The names of the editors that have files in the folder.
std::set<std::string> baseNamesIn(int folderFd) {
    std::set<std::string> bases;
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = fd < 0 ? nullptr : ::fdopendir(fd);
    if (folder == nullptr) {
        if (fd >= 0) ::close(fd);
        return bases;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        for (const std::string_view suffix : {kCopySuffix, kWritingSuffix, kLockSuffix}) {
            if (name.size() > suffix.size() && name.ends_with(suffix))
                bases.emplace(name.substr(0, name.size() - suffix.size()));
        }
    }
    ::closedir(folder);
    return bases;
}

}  // namespace

std::string encodeRecoveryFile(const RecoveryCopy& copy, long long pid) {
    std::string file(kFormatLine);
    file += "\npid " + std::to_string(pid);
    file += "\npath " + percentEncoded(copy.originalPath);
    file += "\ntime " + std::to_string(copy.takenAtMs);
    file += "\n\n";
    file += copy.mapBytes;
    return file;
}

std::optional<RecoveryCopy> decodeRecoveryFile(std::string_view file) {
    std::string_view line;
    if (!takeLine(file, line) || line != kFormatLine) return std::nullopt;
    RecoveryCopy copy;
    bool hasPath = false, hasTime = false;
    while (takeLine(file, line) && !line.empty()) {
        const std::size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (key == "path") {
            copy.originalPath = percentDecoded(value);
            hasPath = true;
        } else if (key == "time") {
            const std::optional<long long> ms = numberOf(value);
            copy.takenAtMs = ms.value_or(0);
            hasTime = ms.has_value();
        }
    }
    if (!hasPath || !hasTime || !line.empty()) return std::nullopt;
    copy.mapBytes.assign(file);
    return copy;
}

// ---------------------------------------------------------------------------

QString recoveryFolderFor(const QString& xdgDataHome, const QString& home, const QString& passwordHome) {
    const QString data = programDataFolderFor(xdgDataHome, home, passwordHome);
    return data.isEmpty() ? QString() : data + QStringLiteral("/recovery");
}

QString defaultRecoveryFolder() {
    const QString data = programDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/recovery");
}

QString formerRecoveryFolder() {
    const QString folder = defaultRecoveryFolder();
    if (folder.isEmpty()) return {};
    return QDir::cleanPath(folder + QStringLiteral("/../..")) +
           QStringLiteral("/Local AppWizard-Generated Applications/Vemo/recovery");
}

// ---------------------------------------------------------------------------

CClaimedCopy::CClaimedCopy(int folderFd, std::string baseName, int lockFd, int copyFd, RecoveryCopy header,
                           std::size_t headerBytes)
    : folderFd_(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)),
      baseName_(std::move(baseName)),
      lockFd_(lockFd),
      copyFd_(copyFd),
      header_(std::move(header)),
      headerBytes_(headerBytes) {}

CClaimedCopy::~CClaimedCopy() { close(); }

CClaimedCopy::CClaimedCopy(CClaimedCopy&& other) noexcept
    : folderFd_(std::exchange(other.folderFd_, -1)),
      baseName_(std::move(other.baseName_)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      copyFd_(std::exchange(other.copyFd_, -1)),
      header_(std::move(other.header_)),
      headerBytes_(other.headerBytes_) {}

CClaimedCopy& CClaimedCopy::operator=(CClaimedCopy&& other) noexcept {
    std::swap(folderFd_, other.folderFd_);
    std::swap(baseName_, other.baseName_);
    std::swap(lockFd_, other.lockFd_);
    std::swap(copyFd_, other.copyFd_);
    std::swap(header_, other.header_);
    std::swap(headerBytes_, other.headerBytes_);
    return *this;
}

void CClaimedCopy::close() {
    for (int* fd : {&copyFd_, &lockFd_, &folderFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

std::optional<std::string> CClaimedCopy::readDrawing() const {
    if (copyFd_ < 0) return std::nullopt;
    // One byte beyond the bound shows a copy that grew past it.
    const std::size_t limit = kMaxRecoveryFileBytes - headerBytes_ + 1;
    std::string bytes;
    if (!readAt(copyFd_, static_cast<off_t>(headerBytes_), limit, bytes) || bytes.size() == limit) return std::nullopt;
    return bytes;
}

void CClaimedCopy::discard() {
    if (lockFd_ < 0) return;
    removeFiles(folderFd_, baseName_);  // the lock file last, while it is still held
    close();
}

bool CClaimedCopy::moveInto(int folderFd) {
    if (lockFd_ < 0) return false;
    const std::string name = baseName_ + kCopySuffix;
    if (::renameat2(folderFd_, name.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) != 0) return false;
    discard();
    return true;
}

// ---------------------------------------------------------------------------

CRecoveryStore::CRecoveryStore(const QString& folder) : folder_(QDir::cleanPath(folder).toStdString()) {
    if (folder.isEmpty()) {
        problem_ = QStringLiteral("找不到主文件夹（HOME），这次不为未保存的图形另存恢复副本。");
        return;
    }
    QString reason;
    if (!makeFolder(folder_)) reason = QStringLiteral("它所在的文件夹属于别的用户");
    else folderFd_ = openOwnFolder(folder_, &reason);
    if (folderFd_ < 0) {
        refuse(reason);
        return;
    }
    // Process ids come back after a restart; the time and a count keep names apart.
    static std::atomic<int> storesMade{0};
    baseName_ = std::to_string(::getpid()) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" +
                std::to_string(++storesMade);
    lockFd_ = createOwnLock(folderFd_, baseName_);
    if (lockFd_ < 0) refuse(QString::fromStdString(describeFileError(errno)));
}

CRecoveryStore::~CRecoveryStore() {
    if (lockFd_ >= 0) {
        ::unlinkat(folderFd_, (baseName_ + kWritingSuffix).c_str(), 0);
        ::unlinkat(folderFd_, (baseName_ + kLockSuffix).c_str(), 0);
        ::close(lockFd_);
    }
    if (folderFd_ >= 0) ::close(folderFd_);
}

void CRecoveryStore::refuse(const QString& reason) {
    problem_ = QStringLiteral("恢复副本的文件夹“%1”不能使用：%2。这次不为未保存的图形另存恢复副本。")
                   .arg(QString::fromStdString(folder_), reason);
}

bool CRecoveryStore::write(const RecoveryCopy& copy) {
    if (!usable()) return false;
    const std::string file = encodeRecoveryFile(copy, ::getpid());
    if (file.size() > kMaxRecoveryFileBytes) return false;  // it would never be read back
    const std::string temporary = baseName_ + kWritingSuffix;
    ::unlinkat(folderFd_, temporary.c_str(), 0);
    const int fd = ::openat(folderFd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = writeAll(fd, file) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed ||
        ::renameat(folderFd_, temporary.c_str(), folderFd_, (baseName_ + kCopySuffix).c_str()) != 0) {
        ::unlinkat(folderFd_, temporary.c_str(), 0);
        return false;
    }
    ::fsync(folderFd_);
    return true;
}

void CRecoveryStore::remove() {
    if (usable()) ::unlinkat(folderFd_, (baseName_ + kCopySuffix).c_str(), 0);
}

std::vector<CClaimedCopy> CRecoveryStore::claimOrphans() {
    std::vector<CClaimedCopy> claimed;
    if (!usable()) return claimed;
    for (const std::string& base : baseNamesIn(folderFd_)) {
        if (base == baseName_) continue;
        if (std::optional<CClaimedCopy> copy = claimIn(folderFd_, base)) claimed.push_back(std::move(*copy));
    }
    std::sort(claimed.begin(), claimed.end(),
              [](const CClaimedCopy& a, const CClaimedCopy& b) { return a.copy().takenAtMs > b.copy().takenAtMs; });
    return claimed;
}

int CRecoveryStore::adoptCopiesFrom(const QString& folder) {
    const std::string former = QDir::cleanPath(folder).toStdString();
    if (!usable() || folder.isEmpty() || former == folder_) return 0;
    QString reason;
    const int formerFd = openOwnFolder(former, &reason);
    if (formerFd < 0) return 0;  // mostly: there is none
    int moved = 0;
    for (const std::string& base : baseNamesIn(formerFd))
        if (std::optional<CClaimedCopy> copy = claimIn(formerFd, base)) moved += copy->moveInto(folderFd_) ? 1 : 0;
    ::close(formerFd);
    // The folder goes when nothing is left in it, and so do the two above it
    // that were made for it alone.
    std::string path = former;
    for (int level = 0; level < 3 && ::rmdir(path.c_str()) == 0; ++level)
        path = QFileInfo(QString::fromStdString(path)).path().toStdString();
    return moved;
}
