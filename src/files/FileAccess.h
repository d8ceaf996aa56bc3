#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

// Why a file operation failed: an errno value, or one of these of the program's own.
constexpr int kNotARegularFile = -1;
// A save in place found nowhere to keep a complete copy of the previous content.
constexpr int kNoPlaceForCopy = -2;

// A file whatever the spelling of the name it was reached by.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// What a file was like when the program last read or wrote it. A different
// stamp later means that something else wrote or replaced it in between.
struct FileStamp {
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // modification time, since the epoch
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file that path names, links followed; nullopt when there is none.
std::optional<FileStamp> stampOf(const std::string& path);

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

// Reads the rest of the open file fd into *bytes. 0 or the errno.
int readRest(int fd, std::string* bytes);

// Reserves room on the disk for size bytes of the open regular file fd,
// changing neither its length nor its content, where the file system can.
// 0 or the errno (ENOSPC for a full disk).
int reserveRoom(int fd, std::size_t size);

// Gives the open regular file fd exactly the content bytes while it stays the
// same file (links, owner and permissions kept): room for the whole content is
// reserved first, so that a full disk fails before the first byte changes;
// then the content is written from the start, the file
// cut to its length and flushed to the disk. 0 or the errno; after a failure
// past the reservation the file may hold parts of both contents.
int overwriteInPlace(int fd, std::string_view bytes);

// A 64-bit FNV-1a hash, for short names of long ones and quick comparisons of contents.
std::uint64_t hashBytes(std::string_view bytes);

enum class FileUse { reading, writing };

// The cause of a failed file operation in words for the user (Chinese, UTF-8):
// "磁盘空间不足", "没有写入权限", "文件名太长" …
std::string describeFileError(int error, FileUse use = FileUse::writing);
