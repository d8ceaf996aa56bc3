#pragma once
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/SafeSave.h"

// Raised by the archive: end of file while reading a byte, a failed write, or the
// format error of a bad first line (cause badFormat).
class CArchiveException : public std::runtime_error {
public:
    enum Cause { generic = 1, endOfFile = 3, writeFailed = 4, badFormat = 5 };
    explicit CArchiveException(Cause cause, int systemError = 0);
    Cause cause() const { return cause_; }
    // The errno of a failed write, or 0.
    int systemError() const { return systemError_; }

private:
    Cause cause_;
    int systemError_;
};

// The bytes that end a token: blank, \n, \r, \t and comma.
struct TokenSeparatorTable {
    bool separator[256] = {};
    constexpr TokenSeparatorTable() {
        for (unsigned char c : {' ', '\n', '\r', '\t', ','}) separator[c] = true;
    }
};
inline constexpr TokenSeparatorTable kTokenSeparators{};

// Buffered byte archive over an open file, made for one direction, or a
// loading one over bytes in memory.
class CTextArchive {
public:
    enum class Mode { load, store };
    CTextArchive(std::FILE* file, Mode mode, std::size_t bufferSize = 64 * 1024);
    // Loads text, which must outlive the archive, from its byte from on;
    // positions count from the start of text.
    explicit CTextArchive(std::string_view text, std::size_t from = 0);
    ~CTextArchive();  // flushes a store archive (errors are swallowed; call close())
    CTextArchive(const CTextArchive&) = delete;
    CTextArchive& operator=(const CTextArchive&) = delete;

    bool isLoading() const { return mode_ == Mode::load; }
    // Whether the archive loads from memory, and then the bytes not read yet.
    bool inMemory() const { return isLoading() && !file_; }
    std::string_view unread() const { return {data_ + pos_, end_ - pos_}; }
    // How many bytes were read so far.
    std::size_t position() const { return consumed_ + pos_; }
    // How many bytes there are to load in all, as far as known (0: not
    // known), for a reader's guess at how much is still to come; in memory,
    // the text's length.
    std::size_t length() const { return file_ ? length_ : consumed_ + end_; }
    void setLength(std::size_t bytes) { length_ = bytes; }

    // Bytes up to the next "\r\n" or "\n", line end dropped. False with an empty
    // text when no byte is left.
    bool readLine(std::string& out);
    // The same as a view into the archive's buffer, valid until the next read:
    // readers of many lines take them without a copy.
    bool readLine(std::string_view& line);
    // The next byte; throws CArchiveException(endOfFile) when none is left.
    unsigned char readByte() {
        if (pos_ == end_ && !refill(end_)) throw CArchiveException(CArchiveException::endOfFile);
        return static_cast<unsigned char>(data_[pos_++]);
    }
    // Like readByte, but -1 at the end of the file instead of throwing.
    int nextByte() {
        if (pos_ == end_ && !refill(end_)) return -1;
        return static_cast<unsigned char>(data_[pos_++]);
    }
    // Skips the token separators (blank, \n, \r, \t, comma), then appends to out
    // the bytes up to the next separator, which is consumed. out stays empty when
    // the file ends first.
    void readToken(std::string& out);
    // The same as a view into the archive's buffer, valid until the next read.
    // Inline for the common token that lies wholly in the buffer: vertex
    // coordinates are read this way by the hundred thousand.
    std::string_view readToken() {
        std::size_t i = pos_;
        while (i < end_ && isTokenSeparator(data_[i])) ++i;
        const std::size_t start = i;
        while (i < end_ && !isTokenSeparator(data_[i])) ++i;
        if (i == end_ || i == start) return readTokenAcrossRefills();
        pos_ = i + 1;  // past the separator that ended the token
        return std::string_view(data_ + start, i - start);
    }

    // A token that is a plain decimal integer, its sign and at most nine
    // digits, read into value at once when the buffer holds it and the
    // separator after it: what readToken would take, without a second pass
    // over its bytes. False, with nothing consumed, for any other token.
    bool readPlainInt(int& value) {
        std::size_t i = pos_;
        while (i < end_ && isTokenSeparator(data_[i])) ++i;
        bool negative = false;
        if (i < end_ && (data_[i] == '-' || data_[i] == '+')) negative = data_[i++] == '-';
        const std::size_t digits = i;
        int magnitude = 0;
        for (; i < end_ && i - digits < 9 && isDigit(data_[i]); ++i) magnitude = magnitude * 10 + (data_[i] - '0');
        if (i == digits || i == end_ || !isTokenSeparator(data_[i])) return false;  // a tenth digit is no separator
        pos_ = i + 1;
        value = negative ? -magnitude : magnitude;
        return true;
    }

    void writeText(std::string_view text);
    // Writes out the buffer; throws CArchiveException(writeFailed) on failure.
    void close();

private:
    static bool isTokenSeparator(char c) { return kTokenSeparators.separator[static_cast<unsigned char>(c)]; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view readTokenAcrossRefills();
    // Moves the unread bytes from keep on to the front of the buffer, growing
    // it when they fill most of it, and reads more of the file after them.
    // pos_ ends after the kept bytes; false when the file gave no more. In
    // memory the window starts at keep instead, and there is never more.
    bool refill(std::size_t keep);
    void flushBuffer();
    void writeOut(const char* data, std::size_t size);
    void startWriteBack();

    std::FILE* file_;
    Mode mode_;
    std::vector<char> buffer_;
    const char* data_;  // the bytes read from: the buffer's, or those in memory
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t consumed_ = 0;  // bytes before data_
    std::size_t length_ = 0;    // of the file, when known
    bool closed_ = false;
};

// What a load on another thread shares with the thread that waits for it: how
// far through the file it has read, and whether it is to stop. A stopped load
// reads as if the file ended there; its result is for throwing away.
struct ReadProgress {
    std::atomic<long long> bytesRead{0};
    std::atomic<long long> fileSize{0};  // known once the file is open
    std::atomic<bool> stop{false};
    // Read so far, 0 to 100.
    int percent() const;
};

// Base of objects that live in text files: a header line "Vemo <version> <name>"
// followed by what the derived class's serialize writes.
class CTextData {
public:
    static constexpr const char* kMagic = "Vemo";

    CTextData();
    virtual ~CTextData();

    std::string getDataSetName() const { return dataSetName; }
    void setDataSetName(std::string name) { dataSetName = std::move(name); }
    int getFormatVersion() const { return formatVersion; }

    // Writes or checks the header line; derived classes call it first.
    // A bad header throws CArchiveException(badFormat) and changes nothing.
    virtual void serialize(CTextArchive& archive);

    // The next token; separators are blank, \n, \r, \t and comma. Any length.
    // An empty token means the file ended.
    std::string readToken(CTextArchive& archive);
    // The same into a buffer the caller keeps, for readers of many tokens.
    void readToken(CTextArchive& archive, std::string& token) { archive.readToken(token); }

    // Saves as saveFileSafely does (SafeSave.h): through a temporary file
    // renamed over path, or in place after a complete copy of the previous
    // content, so that the file keeps its owner and links and a failure never
    // loses both contents. False when the save could not be completed;
    // lastFileError says why, lastPreviousCopy where a save in place left the
    // previous content.
    virtual bool saveToFile(std::string path);
    // The program's own folder for what a save in place cannot keep beside the
    // file (SafeSave.h); empty: none.
    void keepPreviousCopiesIn(std::string folder) { spareFolder = std::move(folder); }
    const PreviousCopy& lastPreviousCopy() const { return previousCopy; }
    // False when the file cannot be opened; throws CArchiveException(badFormat)
    // for a bad first line (the object is then unchanged).
    virtual bool loadFromFile(std::string path);
    // Reports the loads from now on to progress (nullptr: none), which must
    // outlive them.
    void reportReadingTo(ReadProgress* progress) { readProgress = progress; }
    // Reads the files of the unwatched loads from now on whole into memory
    // before taking them apart, so that a reader may take the text in parts
    // side by side: faster for a large file, but the file is held beside what
    // is read from it until the end. Off, a file is read as it streams in.
    void readFilesWhole(bool whole) { readWhole = whole; }
    // Why the last saveToFile or loadFromFile failed: an errno value or one of
    // FileAccess.h (describeFileError puts it in words); 0 after a success.
    int lastFileError() const { return fileError; }

protected:
    std::string dataSetName;
    int formatVersion = 0;
    int fileError = 0;
    std::string spareFolder;
    PreviousCopy previousCopy;

private:
    ReadProgress* readProgress = nullptr;
    bool readWhole = false;
    // The whole object through an archive over file; 0 or the errno of the failure.
    int writeTo(std::FILE* file);
};
