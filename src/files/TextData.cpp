#include "files/TextData.h"

#include "files/FileAccess.h"
#include "files/LargeRoom.h"
#include "files/LineScanner.h"
#include "files/SafeSave.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// CArchiveException

static const char* describeCause(CArchiveException::Cause cause) {
    switch (cause) {
    case CArchiveException::endOfFile: return "unexpected end of file";
    case CArchiveException::writeFailed: return "the file could not be written";
    case CArchiveException::badFormat: return "the file has an unexpected format";
    case CArchiveException::generic: break;
    }
    return "archive error";
}

CArchiveException::CArchiveException(Cause cause, int systemError)
    : std::runtime_error(describeCause(cause)), cause_(cause), systemError_(systemError) {}

// ---------------------------------------------------------------------------
// CTextArchive

CTextArchive::CTextArchive(std::FILE* file, Mode mode, std::size_t bufferSize)
    : file_(file), mode_(mode), buffer_(bufferSize < 16 ? 16 : bufferSize), data_(buffer_.data()) {}

CTextArchive::CTextArchive(std::string_view text, std::size_t from)
    : file_(nullptr), mode_(Mode::load), data_(text.data() + from), end_(text.size() - from), consumed_(from) {}

CTextArchive::~CTextArchive() {
    if (closed_ || isLoading()) return;
    try {
        close();
    } catch (const CArchiveException&) {
        // The owner that cares about the result calls close() itself.
    }
}

bool CTextArchive::refill(std::size_t keep) {
    if (!isLoading()) return false;
    const std::size_t kept = end_ - keep;
    consumed_ += keep;
    if (!file_) {
        data_ += keep;
        end_ = pos_ = kept;
        return false;
    }
    if (kept > 0 && keep > 0) std::memmove(buffer_.data(), buffer_.data() + keep, kept);
    // A token or line longer than half the buffer doubles it, so that every
    // read adds at least half a buffer and long ones cost linear time.
    if (kept * 2 > buffer_.size()) buffer_.resize(buffer_.size() * 2);
    data_ = buffer_.data();
    pos_ = kept;
    end_ = kept + std::fread(buffer_.data() + kept, 1, buffer_.size() - kept, file_);
    return end_ > kept;
}

bool CTextArchive::readLine(std::string& out) {
    std::string_view line;
    const bool read = readLine(line);
    out.assign(line);
    return read;
}

bool CTextArchive::readLine(std::string_view& line) {
    line = {};
    if (pos_ == end_ && !refill(end_)) return false;
    std::size_t start = pos_;
    for (;;) {
        const char* data = data_;
        if (const void* lf = std::memchr(data + pos_, '\n', end_ - pos_)) {
            std::size_t stop = static_cast<const char*>(lf) - data;
            pos_ = stop + 1;
            if (stop > start && data[stop - 1] == '\r') --stop;
            line = std::string_view(data + start, stop - start);
            return true;
        }
        pos_ = end_;
        const bool more = refill(start);
        start = 0;
        if (!more) {  // a last line without line end
            line = std::string_view(data_, end_);
            return true;
        }
    }
}

void CTextArchive::readToken(std::string& out) { out.assign(readToken()); }

std::string_view CTextArchive::readTokenAcrossRefills() {
    // Separators first, refilling as often as they run over the buffer's end.
    for (;;) {
        while (pos_ < end_ && isTokenSeparator(data_[pos_])) ++pos_;
        if (pos_ < end_) break;
        if (!refill(end_)) return {};
    }
    std::size_t start = pos_;
    for (;;) {
        const char* data = data_;
        while (pos_ < end_ && !isTokenSeparator(data[pos_])) ++pos_;
        if (pos_ < end_) {
            const std::string_view token(data + start, pos_ - start);
            ++pos_;  // the separator that ended the token
            return token;
        }
        const bool more = refill(start);
        start = 0;
        if (!more) return std::string_view(data_, end_);  // the token ran to the end of the file
    }
}

void CTextArchive::writeOut(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) throw CArchiveException(CArchiveException::writeFailed, errno);
    startWriteBack();
}

// The disk starts on what is written while the rest is still being made, so
// that the flush a save ends with waits for less. Advice only: a stream over
// memory or a pipe has nothing to write back, and a failure shows in the flush.
void CTextArchive::startWriteBack() {
    const int fd = fileno(file_);
    if (fd < 0 || std::fflush(file_) != 0) return;
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void CTextArchive::flushBuffer() {
    if (pos_ == 0) return;
    const std::size_t size = pos_;
    pos_ = 0;
    writeOut(buffer_.data(), size);
}

void CTextArchive::writeText(std::string_view text) {
    if (isLoading() || closed_) throw CArchiveException(CArchiveException::generic);
    if (text.size() > buffer_.size() - pos_) {
        flushBuffer();
        if (text.size() >= buffer_.size()) return writeOut(text.data(), text.size());
    }
    std::memcpy(buffer_.data() + pos_, text.data(), text.size());
    pos_ += text.size();
}

void CTextArchive::close() {
    if (closed_) return;
    closed_ = true;
    if (isLoading()) return;
    flushBuffer();
    if (std::fflush(file_) != 0) throw CArchiveException(CArchiveException::writeFailed, errno);
}

// ---------------------------------------------------------------------------
// CTextData

CTextData::CTextData() : dataSetName("Vemo Data") {}

CTextData::~CTextData() = default;

void CTextData::serialize(CTextArchive& archive) {
    assert(formatVersion != 0 && "a derived class sets its format version");
    if (!archive.isLoading()) {
        archive.writeText(std::string(kMagic) + " " + std::to_string(formatVersion) + " " + dataSetName);
        archive.writeText("\r\n");
        return;
    }

    // "%4s %d %100s", except that the name is taken whole, whatever its length.
    std::string line;
    archive.readLine(line);
    CLineScanner scan(line);
    std::string_view magic;
    int version = 0;
    const bool headerRead = scan.readWord(magic, 4) && scan.readInt(version);
    if (!headerRead || magic != kMagic || version != formatVersion)
        throw CArchiveException(CArchiveException::badFormat);
    std::string_view name;  // a header without a third field gives an empty name
    scan.readWord(name);
    dataSetName = std::string(name);
}

std::string CTextData::readToken(CTextArchive& archive) {
    std::string token;
    archive.readToken(token);
    return token;
}

int ReadProgress::percent() const {
    const long long size = fileSize.load(std::memory_order_relaxed);
    if (size <= 0) return 0;
    return int(std::min<long long>(100, bytesRead.load(std::memory_order_relaxed) * 100 / size));
}

namespace {

// The file read through a counter of its bytes that ends it early when the
// load is to stop: the archive and the readers above it need no checks.
struct WatchedFile {
    int fd;
    ReadProgress* progress;
};

ssize_t readWatched(void* cookie, char* buffer, std::size_t size) {
    auto* watched = static_cast<WatchedFile*>(cookie);
    if (watched->progress->stop.load(std::memory_order_relaxed)) return 0;
    const ssize_t got = ::read(watched->fd, buffer, size);
    if (got > 0) watched->progress->bytesRead.fetch_add(got, std::memory_order_relaxed);
    return got;
}

int closeWatched(void* cookie) {
    auto* watched = static_cast<WatchedFile*>(cookie);
    const int result = ::close(watched->fd);
    delete watched;
    return result;
}

std::FILE* openWatched(int fd, ReadProgress& progress) {
    struct stat status {};
    progress.bytesRead = 0;
    progress.fileSize = ::fstat(fd, &status) == 0 ? static_cast<long long>(status.st_size) : 0;
    auto* watched = new WatchedFile{fd, &progress};
    std::FILE* file = fopencookie(watched, "rb", cookie_io_functions_t{readWatched, nullptr, nullptr, closeWatched});
    if (!file) delete watched;
    return file;
}

// The size of the open file fd, 0 when it cannot be told.
std::size_t fileLength(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_size > 0 ? std::size_t(status.st_size) : 0;
}

// Bytes read into memory, in large room (LargeRoom.h): no byte is written
// twice.
class FileBytes {
public:
    std::string_view text() const { return {reinterpret_cast<const char*>(room_.get()), size_}; }

    // The whole file, length bytes as far as known, as far as it could be
    // read: a read that fails ends it there, as the end of the file would.
    void readWhole(int fd, std::size_t length) {
        reserve(length > 0 ? length + 1 : 4096);
        for (;;) {
            if (size_ == capacity_) reserve(capacity_ * 2);
            const ssize_t got = ::read(fd, room_.get() + size_, capacity_ - size_);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            size_ += std::size_t(got);
        }
    }

private:
    // Only the huge pages that capacity bytes fill are advised onto huge
    // pages: the rest of the last one, mostly left empty by a file of the
    // size asked for, costs only the small pages its bytes touch.
    void reserve(std::size_t capacity) {
        const std::size_t filled = capacity / kHugePage * kHugePage;
        LargeRoom room = takeRoom(capacity, 16, false);
        if (filled > 0) adviseHugePages(room.get(), filled);
        if (size_ > 0) std::memcpy(room.get(), room_.get(), size_);
        room_ = std::move(room);
        capacity_ = capacity;
    }

    LargeRoom room_;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace

bool CTextData::loadFromFile(std::string path) {
    const int fd = openRegularFileForReading(path, &fileError);
    if (fd < 0) return false;
    const std::size_t length = fileLength(fd);
    // A watched load reads as it goes, so that its progress and stop follow
    // the reading.
    if (readWhole && !readProgress) {
        FileBytes bytes;
        bytes.readWhole(fd, length);
        ::close(fd);
        fileError = 0;
        CTextArchive archive(bytes.text());
        serialize(archive);
        return true;
    }
    std::FILE* file = readProgress ? openWatched(fd, *readProgress) : fdopen(fd, "rb");
    if (!file) {
        fileError = errno;
        ::close(fd);
        return false;
    }
    fileError = 0;
    struct FileCloser {
        std::FILE* f;
        ~FileCloser() { std::fclose(f); }
    } closer{file};
    CTextArchive archive(file, CTextArchive::Mode::load);
    archive.setLength(length);
    serialize(archive);
    archive.close();
    return true;
}

int CTextData::writeTo(std::FILE* file) {
    try {
        CTextArchive archive(file, CTextArchive::Mode::store);
        serialize(archive);
        archive.close();
        return 0;
    } catch (const CArchiveException& e) {
        return e.systemError() != 0 ? e.systemError() : EIO;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

bool CTextData::saveToFile(std::string path) {
    fileError = saveFileSafely(
        std::move(path), [this](std::FILE* file) { return writeTo(file); }, spareFolder, &previousCopy);
    return fileError == 0;
}
