/*
 * Checks the text archive's reading calls on bytes held in memory, and the saving and loading of a
 * text object on real files. Lines and tokens are read mostly through allLines and allTokens, with
 * buffers as small as 16 bytes so that they cross refills. The file tests mainly use an object
 * whose whole output is one header line, so contents compare exactly. A bad header is expected as
 * an exception, while a file that cannot be opened or written is expected as a false result.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempFolder.h"
#include "files/TextData.h"

namespace {

// The smallest file-backed object: the header line and nothing else.
class CHeaderOnly : public CTextData {
public:
    CHeaderOnly() { formatVersion = 1; }
};

// Writes its header and part of a body, then fails like a full disk would.
class CFailingWriter : public CTextData {
public:
    CFailingWriter() { formatVersion = 1; }
    // The base call puts the header out first and the text follows, so the throw comes midway
    // through a save and not before it began.
    void serialize(CTextArchive& archive) override {
        CTextData::serialize(archive);
        archive.writeText(std::string(100000, 'x'));
        throw CArchiveException(CArchiveException::writeFailed);
    }
};

// An archive over bytes in memory.
struct MemoryArchive {
    // fmemopen reads straight from the given storage, so the bytes are copied into a member that
    // lives as long as the stream. It may refuse a length of zero, hence an empty temporary file
    // for empty input.
    explicit MemoryArchive(const std::string& bytes, std::size_t bufferSize = 64 * 1024)
        : data(bytes),
          file(data.empty() ? std::tmpfile() : fmemopen(data.data(), data.size(), "rb")),
          archive(std::make_unique<CTextArchive>(file, CTextArchive::Mode::load, bufferSize)) {}
    ~MemoryArchive() {
        archive.reset();
        std::fclose(file);
    }
    // These three are initialised in this order: file needs data's storage and archive needs file,
    // so they must not be reordered.
    std::string data;
    std::FILE* file;
    std::unique_ptr<CTextArchive> archive;
};

// Collects tokens up to and including the empty one that marks the end, so each result closes with
// "" and empty input gives just that one.
std::vector<std::string> allTokens(const std::string& bytes, std::size_t bufferSize = 64 * 1024) {
    MemoryArchive memory(bytes, bufferSize);
    CHeaderOnly reader;
    std::vector<std::string> tokens;
    for (;;) {
        tokens.push_back(reader.readToken(*memory.archive));
        if (tokens.back().empty()) return tokens;
    }
}

// Ends on the false result and not on an empty string, because an empty line is a valid line.
std::vector<std::string> allLines(const std::string& bytes, std::size_t bufferSize) {
    MemoryArchive memory(bytes, bufferSize);
    std::vector<std::string> lines;
    std::string line;
    while (memory.archive->readLine(line)) lines.push_back(line);
    EXPECT_TRUE(line.empty());
    return lines;
}

TEST(TextArchive, ReadLineDropsEitherLineEnd) {
    using Lines = std::vector<std::string>;
    // At 16 bytes the fifteen x and the CR of the last case fill the buffer, and the LF comes with
    // the next fill; 4096 holds each input whole.
    for (std::size_t buffer : {std::size_t{16}, std::size_t{4096}}) {
        EXPECT_EQ(allLines("a\r\nb\nc", buffer), (Lines{"a", "b", "c"}));
        EXPECT_EQ(allLines("\r\n\n", buffer), (Lines{"", ""}));
        EXPECT_EQ(allLines("a\rb\n", buffer), (Lines{"a\rb"}));  // a lone CR is no line end
        EXPECT_EQ(allLines("", buffer), Lines{});
        // A line end that straddles the buffer boundary.
        EXPECT_EQ(allLines(std::string(15, 'x') + "\r\n" + "y", buffer), (Lines{std::string(15, 'x'), "y"}));
    }
    EXPECT_EQ(allLines(std::string(100000, 'z') + "\r\n", 16), Lines{std::string(100000, 'z')});
}

TEST(TextArchive, ReadByteRaisesEndOfFile) {
    MemoryArchive memory("A");
    EXPECT_EQ(memory.archive->readByte(), 'A');
    try {
        memory.archive->readByte();
        ADD_FAILURE() << "no end-of-file error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.cause(), CArchiveException::endOfFile);
    }
}

TEST(ReadToken, SeparatorsAndEndOfFile) {
    using Tokens = std::vector<std::string>;
    // Runs of blanks, commas and line ends count as one separator, also at the start and end; an
    // empty token in between would read as the end of the file.
    EXPECT_EQ(allTokens(" ,\t12.5,\r\n-3 "), (Tokens{"12.5", "-3", ""}));
    EXPECT_EQ(allTokens("last"), (Tokens{"last", ""}));
    EXPECT_EQ(allTokens(""), (Tokens{""}));
    // A semicolon belongs to the token, and so do bytes from 0x80 up, which are negative where
    // char is signed and must not pass for blanks.
    EXPECT_EQ(allTokens("a;b\xce\xde,c", 16), (Tokens{"a;b\xce\xde", "c", ""}));
}

TEST(ReadToken, AnyLengthWithoutTruncation) {
    const std::string longToken(300000, '7');
    const std::vector<std::string> tokens = allTokens("1 " + longToken + " 2", 4096);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1], longToken);
    EXPECT_EQ(tokens[2], "2");
}

// How the drawing reader takes them: a line, then tokens, then lines again,
// each a view into the archive's buffer, across refills and past its size.
TEST(TextArchive, ViewsOfLinesAndTokensAcrossRefills) {
    const std::string longToken(40, 'a');
    for (std::size_t buffer : {std::size_t{16}, std::size_t{17}, std::size_t{4096}}) {
        SCOPED_TRACE(buffer);
        MemoryArchive memory("head line\r\n12 " + longToken + ",x\r\n" + longToken + "\r\nlast", buffer);
        CTextArchive& archive = *memory.archive;
        // Each view is compared before the next read, as a refill may overwrite the bytes it
        // refers to.
        std::string_view line;
        ASSERT_TRUE(archive.readLine(line));
        EXPECT_EQ(line, "head line");
        EXPECT_EQ(archive.readToken(), "12");
        EXPECT_EQ(archive.readToken(), longToken);
        EXPECT_EQ(archive.readToken(), "x");  // its separator, the CR, is consumed
        // Only the LF of that line end is left to read, so this line is empty and the long one
        // comes after it.
        ASSERT_TRUE(archive.readLine(line));
        EXPECT_EQ(line, "");
        ASSERT_TRUE(archive.readLine(line));
        EXPECT_EQ(line, longToken);
        ASSERT_TRUE(archive.readLine(line));
        EXPECT_EQ(line, "last");
        EXPECT_FALSE(archive.readLine(line));
        EXPECT_EQ(line, "");
        EXPECT_EQ(archive.readToken(), "");
    }
}

class TextFiles : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(TextFiles, HeaderLineWritten) {
    CHeaderOnly object;
    ASSERT_TRUE(object.saveToFile(folder.file("h.txt")));
    EXPECT_EQ(TempFolder::read(folder.file("h.txt")), "Vemo 1 Vemo Data\r\n");
}

TEST_F(TextFiles, HeaderLinesAcceptedAndRefused) {
    // Refused rows expect the name set before the load, so a bad header must not touch it.
    // Accepted rows expect the third word, or an empty name where there is none.
    struct Case {
        std::string firstLine;
        bool accepted;
        std::string name;  // data-set name afterwards
    };
    const std::string longName(300, 'N');
    // clang-format off
    const std::vector<Case> cases = {
        {"Vemo 1 Vemo Data\r\n", true, "Vemo"},
        {"Vemo 1 Vemo\r\nbody", true, "Vemo"},
        {"Vemo 1\r\n", true, ""},
        {"  Vemo\t1   Name  \n", true, "Name"},
        {"Vemo 1 " + longName + "\r\n", true, longName},
        {"Vemo 2 Vemo Data\r\n", false, "kept"},
        {"VemoX 1 Vemo\r\n", false, "kept"},  // the fifth letter is where the version should be
        {"vemo 1 Vemo\r\n", false, "kept"},
        {"Vemo one Vemo\r\n", false, "kept"},
        {"Vemo\r\n", false, "kept"},
        {"Vem 1 Vemo\r\n", false, "kept"},
        {"\r\nVemo 1 Vemo\r\n", false, "kept"},
        {"", false, "kept"},  // an empty file
        {"Vemo 4294967297 x\r\n", false, "kept"},  // no wrap-around to 1
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        TempFolder::write(folder.file("in.txt"), c.firstLine);
        CHeaderOnly object;
        object.setDataSetName("kept");
        bool formatError = false;
        try {
            EXPECT_TRUE(object.loadFromFile(folder.file("in.txt")));
        } catch (const CArchiveException& e) {
            // Any other cause leaves the flag false, so a refused row passes only with badFormat
            // and not with just any failure.
            formatError = e.cause() == CArchiveException::badFormat;
        }
        EXPECT_EQ(formatError, !c.accepted);
        EXPECT_EQ(object.getDataSetName(), c.name);
    }
}

TEST_F(TextFiles, LoadOfWhatCannotBeOpenedIsFalse) {
    CHeaderOnly object;
    object.setDataSetName("kept");
    EXPECT_FALSE(object.loadFromFile(folder.file("missing.txt")));
    EXPECT_FALSE(object.loadFromFile(folder.file("")));  // the folder itself
    EXPECT_FALSE(object.loadFromFile("/dev/zero"));      // endless, not a file
    EXPECT_EQ(object.getDataSetName(), "kept");
}

TEST_F(TextFiles, SavingOverALongerFileLeavesNoTrace) {
    const std::string path = folder.file("d.txt");
    TempFolder::write(path, std::string(5000, 'o'));
    CHeaderOnly object;
    ASSERT_TRUE(object.saveToFile(path));
    EXPECT_EQ(TempFolder::read(path), "Vemo 1 Vemo Data\r\n");
    EXPECT_EQ(folder.entryCount(), 1);
}

TEST_F(TextFiles, SaveKeepsThePermissionsOfTheFileItReplaces) {
    const std::string path = folder.file("p.txt");
    TempFolder::write(path, "old");
    // chmod sets the mode exactly, while one given at creation would pass through the umask; 0640
    // also differs from the usual 0644 of a new file.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    CHeaderOnly object;
    ASSERT_TRUE(object.saveToFile(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(TextFiles, SavingThroughALinkWritesTheFileItPointsTo) {
    const std::string target = folder.file("real.txt");
    const std::string link = folder.file("link.txt");
    TempFolder::write(target, "old");
    std::filesystem::create_symlink(target, link);
    CHeaderOnly object;
    ASSERT_TRUE(object.saveToFile(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempFolder::read(target), "Vemo 1 Vemo Data\r\n");
    EXPECT_EQ(folder.entryCount(), 2);
}

TEST_F(TextFiles, FailedSaveReportsFalseAndKeepsTheOldFile) {
    const std::string path = folder.file("keep.txt");
    TempFolder::write(path, "the old content");
    CFailingWriter failing;
    EXPECT_FALSE(failing.saveToFile(path));
    EXPECT_EQ(TempFolder::read(path), "the old content");
    EXPECT_EQ(folder.entryCount(), 1);  // no temporary file left behind

    CHeaderOnly object;
    EXPECT_FALSE(object.saveToFile(folder.file("no-such-folder/x.txt")));
    EXPECT_FALSE(object.saveToFile(""));
    // A folder in the way of the rename stays a folder.
    std::filesystem::create_directory(folder.file("dir.txt"));
    EXPECT_FALSE(object.saveToFile(folder.file("dir.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("dir.txt")));
    // keep.txt and the folder dir.txt: none of the failed saves added an entry.
    EXPECT_EQ(folder.entryCount(), 2);
}

}  // namespace
