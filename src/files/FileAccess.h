#pragma once
#include <compare>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// Why a file operation failed: an errno value, or one of these of the program's own.
constexpr int kNotARegularFile = -1;

// A file whatever the spelling of the name it was reached by.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Opens path for reading without ever waiting: a FIFO, a terminal or a device
// (or a link to one) is refused at once instead of blocking in open or read,
// since only regular files are read. The descriptor, or -1 with *error set.
int openRegularFileForReading(const std::string& path, int* error, FileIdentity* identity = nullptr);

// Whether a name that is a symbolic link is followed to what it points at.
enum class Links { follow, refuse };

// The same for a name in the folder open as folderFd (AT_FDCWD: the working
// folder), for files the program keeps for itself: with Links::refuse a link is
// refused (ELOOP) instead of read through. *info receives the file's status.
int openRegularFileAt(int folderFd, const std::string& name, Links links, int* error, struct stat* info);

enum class FileUse { reading, writing };

// The cause of a failed file operation in words for the user (Chinese, UTF-8):
// "磁盘空间不足", "没有写入权限", "文件名太长" …
std::string describeFileError(int error, FileUse use = FileUse::writing);
