#include "app/RecoveryStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

constexpr std::string_view kFormatLine = "VemoRecovery 1";
constexpr const char* kCopySuffix = ".recovery";
constexpr const char* kWritingSuffix = ".writing";
constexpr const char* kLockSuffix = ".lock";

// ---- the header: "key value" lines; the path is percent-encoded, so any
// byte of a file name, a line break included, comes back as it was ----

std::string percentEncoded(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding("/").toStdString();
}

std::string percentDecoded(std::string_view text) {
    return QByteArray::fromPercentEncoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())))
        .toStdString();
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

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void removeFiles(const std::string& basePath) {
    for (const char* suffix : {kCopySuffix, kWritingSuffix, kLockSuffix}) ::unlink((basePath + suffix).c_str());
}

// The lock is taken on a file of another name and then renamed into place, so
// the lock file never exists unlocked while its editor runs.
int createOwnLock(const std::string& basePath) {
    const std::string fresh = basePath + ".lock.new";
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.c_str(), (basePath + kLockSuffix).c_str()) != 0) {
        ::unlink(fresh.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

// The names of the editors that have files in the folder, as folder/<name>.
std::set<std::string> basePathsIn(const std::string& folder) {
    std::set<std::string> bases;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        for (const std::string_view suffix : {kCopySuffix, kWritingSuffix, kLockSuffix}) {
            if (name.size() > suffix.size() && name.ends_with(suffix))
                bases.insert(folder + "/" + name.substr(0, name.size() - suffix.size()));
        }
    }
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

CClaimedCopy::CClaimedCopy(std::string basePath, int lockFd, RecoveryCopy copy)
    : basePath_(std::move(basePath)), lockFd_(lockFd), copy_(std::move(copy)) {}

CClaimedCopy::~CClaimedCopy() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

CClaimedCopy::CClaimedCopy(CClaimedCopy&& other) noexcept
    : basePath_(std::move(other.basePath_)), lockFd_(other.lockFd_), copy_(std::move(other.copy_)) {
    other.lockFd_ = -1;
}

CClaimedCopy& CClaimedCopy::operator=(CClaimedCopy&& other) noexcept {
    std::swap(basePath_, other.basePath_);
    std::swap(lockFd_, other.lockFd_);
    std::swap(copy_, other.copy_);
    return *this;
}

void CClaimedCopy::discard() {
    if (lockFd_ < 0) return;
    removeFiles(basePath_);  // the lock file last, while it is still held
    ::close(lockFd_);
    lockFd_ = -1;
}

// ---------------------------------------------------------------------------

CRecoveryStore::CRecoveryStore(const QString& folder) : folder_(QDir::cleanPath(folder).toStdString()) {
    if (!QDir().mkpath(folder)) return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Process ids come back after a restart; the time and a count keep names apart.
    static std::atomic<int> storesMade{0};
    basePath_ = folder_ + "/" + std::to_string(::getpid()) + "-" +
                std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(++storesMade);
    lockFd_ = createOwnLock(basePath_);
}

CRecoveryStore::~CRecoveryStore() {
    if (lockFd_ < 0) return;
    ::unlink((basePath_ + kWritingSuffix).c_str());
    ::unlink((basePath_ + kLockSuffix).c_str());
    ::close(lockFd_);
}

QString CRecoveryStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery");
}

bool CRecoveryStore::write(const RecoveryCopy& copy) {
    if (!usable()) return false;
    const std::string temporary = basePath_ + kWritingSuffix;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = writeAll(fd, encodeRecoveryFile(copy, ::getpid())) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), copyPath().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder_);
    return true;
}

void CRecoveryStore::remove() {
    if (usable()) ::unlink(copyPath().c_str());
}

std::optional<CClaimedCopy> CRecoveryStore::claim(const std::string& basePath) {
    const int fd = ::open((basePath + kLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // its editor runs, or another one has claimed it
        ::close(fd);
        return std::nullopt;
    }
    ::unlink((basePath + kWritingSuffix).c_str());  // a write the editor did not finish
    const std::optional<std::string> file = readWhole(basePath + kCopySuffix);
    std::optional<RecoveryCopy> copy = file ? decodeRecoveryFile(*file) : std::nullopt;
    if (!copy) {
        removeFiles(basePath);
        ::close(fd);
        return std::nullopt;
    }
    return CClaimedCopy(basePath, fd, std::move(*copy));
}

std::vector<CClaimedCopy> CRecoveryStore::claimOrphans() {
    std::vector<CClaimedCopy> claimed;
    if (!usable()) return claimed;
    for (const std::string& base : basePathsIn(folder_)) {
        if (base == basePath_) continue;
        if (std::optional<CClaimedCopy> copy = claim(base)) claimed.push_back(std::move(*copy));
    }
    std::sort(claimed.begin(), claimed.end(), [](const CClaimedCopy& a, const CClaimedCopy& b) {
        return a.copy().takenAtMs > b.copy().takenAtMs;
    });
    return claimed;
}
