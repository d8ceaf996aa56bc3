#include "files/FileAccess.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFileAt(int folderFd, const std::string& name, Links links, int* error, struct stat* info) {
    // O_NONBLOCK: opening a FIFO without a writer, or a terminal, returns at once.
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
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
    return fd;
}

int openRegularFileForReading(const std::string& path, int* error, FileIdentity* identity) {
    struct stat info {};
    const int fd = openRegularFileAt(AT_FDCWD, path, Links::follow, error, &info);
    if (fd >= 0 && identity) *identity = FileIdentity{info.st_dev, info.st_ino};
    return fd;
}

std::string describeFileError(int error, FileUse use) {
    switch (error) {
    case kNotARegularFile: return "不是普通文件";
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
