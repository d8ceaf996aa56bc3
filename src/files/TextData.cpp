#include "files/TextData.h"

#include "files/FileAccess.h"
#include "files/LineScanner.h"
#include "files/SafeSave.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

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
    : file_(file), mode_(mode), buffer_(bufferSize < 16 ? 16 : bufferSize) {}

CTextArchive::~CTextArchive() {
    if (closed_ || isLoading()) return;
    try {
        close();
    } catch (const CArchiveException&) {
        // The owner that cares about the result calls close() itself.
    }
}

bool CTextArchive::refill() {
    if (!isLoading() || !file_) return false;
    pos_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return end_ > 0;
}

bool CTextArchive::readLine(std::string& out) {
    out.clear();
    if (pos_ == end_ && !refill()) return false;
    for (;;) {
        const char* start = buffer_.data() + pos_;
        const std::size_t available = end_ - pos_;
        const void* lf = std::memchr(start, '\n', available);
        if (lf) {
            const std::size_t length = static_cast<const char*>(lf) - start;
            out.append(start, length);
            pos_ += length + 1;
            if (!out.empty() && out.back() == '\r') out.pop_back();
            return true;
        }
        out.append(start, available);
        pos_ = end_;
        if (!refill()) return true;  // a last line without line end
    }
}

namespace {

struct SeparatorTable {
    bool separator[256] = {};
    constexpr SeparatorTable() {
        for (unsigned char c : {' ', '\n', '\r', '\t', ','}) separator[c] = true;
    }
};
constexpr SeparatorTable kTokenSeparators;

bool isTokenSeparator(unsigned char c) { return kTokenSeparators.separator[c]; }

}  // namespace

void CTextArchive::readToken(std::string& out) {
    out.clear();
    // Separators first, refilling as often as they run over the buffer's end.
    for (;;) {
        if (pos_ == end_ && !refill()) return;
        while (pos_ < end_ && isTokenSeparator(static_cast<unsigned char>(buffer_[pos_]))) ++pos_;
        if (pos_ < end_) break;
    }
    for (;;) {
        const std::size_t start = pos_;
        while (pos_ < end_ && !isTokenSeparator(static_cast<unsigned char>(buffer_[pos_]))) ++pos_;
        out.append(buffer_.data() + start, pos_ - start);
        if (pos_ < end_) {
            ++pos_;  // the separator that ended the token
            return;
        }
        if (!refill()) return;  // the token ran to the end of the file
    }
}

void CTextArchive::writeOut(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) throw CArchiveException(CArchiveException::writeFailed, errno);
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

bool CTextData::loadFromFile(std::string path) {
    const int fd = openRegularFileForReading(path, &fileError);
    if (fd < 0) return false;
    std::FILE* file = fdopen(fd, "rb");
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
    fileError =
        saveFileSafely(std::move(path), [this](std::FILE* file) { return writeTo(file); }, spareFolder, &previousCopy);
    return fileError == 0;
}
