/*
 * Opens, reads, overwrites and fingerprints files through plain POSIX calls, and turns their
 * failures into text for the user. Failures travel as errno values or the program's own negative
 * codes, which describeFileError accepts alike. An in-place save reads the old bytes with
 * readRest, reserves room, then passes the same descriptor to overwriteInPlace, again with the old
 * bytes if the first write fails.
 */
#include "files/FileAccess.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFileAt(int folderFd, const std::string& name, Links links, int* error, struct stat* info) {
    // O_NONBLOCK: opening a FIFO without a writer, or a terminal, returns at once.
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    // O_NOFOLLOW concerns only the last part of name; links among the folders before it are still
    // followed. O_NOCTTY keeps a terminal from becoming the controlling one before the check below
    // turns it away.
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    *info = {};
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        *error = S_ISREG(info->st_mode) ? errno : kNotARegularFile;
        close(fd);
        return -1;
    }
    // A regular file never blocks; reads behave as usual without the flag.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The caller owns the descriptor from here and must close it.
    return fd;
}

int openRegularFileForReading(const std::string& path, int* error, FileIdentity* identity) {
    struct stat info {};
    const int fd = openRegularFileAt(AT_FDCWD, path, Links::follow, error, &info);
    if (fd >= 0 && identity) *identity = FileIdentity{info.st_dev, info.st_ino};
    return fd;
}

// Appends, so what *bytes already held stays in front; after an error it also keeps the part read
// so far.
int readRest(int fd, std::string* bytes) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes->append(buffer, static_cast<std::size_t>(got));
    }
}

int reserveRoom(int fd, std::size_t size) {
    // The blocks are reserved without changing the length, so the file still
    // reads as before; a file system without reservations goes straight on.
    if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return errno;
    return 0;
}

int overwriteInPlace(int fd, std::string_view bytes) {
    if (const int error = reserveRoom(fd, bytes.size())) return error;
    const off_t size = static_cast<off_t>(bytes.size());
    // Explicit offsets make the write start at byte 0 even when readRest has left the file
    // position at the end.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this, a write that makes no progress would loop forever.
        if (written == 0) return EIO;
        done += static_cast<std::size_t>(written);
    }
    // Cutting comes last: 4 new bytes over 10 old ones leave 6 to drop. Empty content skips the
    // loop and is cut to 0 here.
    if (ftruncate(fd, size) != 0 || fsync(fd) != 0) return errno;
    return 0;
}

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    // Any failure of stat gives nullopt, a forbidden folder as well as a missing file.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{{info.st_dev, info.st_ino},
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::uint64_t hashBytes(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned bytes matter: 0xE6 must enter as 230, not sign-extended over the upper bits. The
    // product wraps modulo 2^64. Temporary files are found again by this value in their names.
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string describeFileError(int error, FileUse use) {
    switch (error) {
    case kNotARegularFile: return "不是普通文件";
    case kNoPlaceForCopy: return "没有地方保存原内容的完整副本";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EACCES:
    case EPERM: return use == FileUse::writing ? "没有写入权限" : "没有读取权限";
    case ENAMETOOLONG: return "文件名太长";
    case EROFS: return "文件系统只读";
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EFBIG: return "文件太大";
    case EIO: return "磁盘读写出错";
    case ELOOP: return "符号链接层数太多";
    case EBUSY:
    case ETXTBSY: return "文件正被使用";
    case EMLINK: return "文件的链接太多";
    case ENFILE:
    case EMFILE: return "打开的文件太多";
    case 0: return "未完成";
    default: return std::string("系统错误：") + std::strerror(error);
    }
}
