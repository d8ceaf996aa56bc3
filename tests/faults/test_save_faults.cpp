// A save that cannot be completed reports failure and leaves the previous file
// exactly as it was: a folder that cannot be written, a disk write that fails
// midway and a disk that is full from the first byte.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/DrawMap.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A drawing whose file is a few hundred kilobytes, so that a size limit can cut it.
void fillDrawing(CDrawMap& map, int figures) {
    for (int i = 0; i < figures; ++i) {
        Figure* f = map.makeFigure();
        f->type = Polyline;
        f->name = "f" + std::to_string(i);
        for (int k = 0; k < 8; ++k) map.appendPoint(f, map.makePoint(i * 10 + k, k * 1000 + i));
        map.appendFigure(f);
    }
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vemo-save-faults-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        target = folder / "drawing.map";
        writeAll(target, previous);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Saves a large drawing in a child process whose files may grow to at most
    // limitBytes; returns what saveToFile answered there (or -1 if the child died).
    int saveUnderFileSizeLimit(rlim_t limitBytes) {
        pid_t child = fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            ViewTransform view;
            CDrawMap map(view);
            fillDrawing(map, 5000);
            bool saved = map.saveToFile(target.string());
            map.clearFigures();
            _exit(saved ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Nothing but the previous file is left in the folder: no temporary file.
    void expectOnlyPreviousFile() {
        EXPECT_EQ(readAll(target), previous);
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
        EXPECT_EQ(entries, 1);
    }

    const std::string previous = "Vemo 1 Vemo Data\r\n100 100 1 0 0 old\r\nheader\r\n\r\n";
    fs::path folder;
    fs::path target;
};

TEST_F(SaveFaults, WriteFailingMidwayKeepsThePreviousFile) {
    EXPECT_EQ(saveUnderFileSizeLimit(64 * 1024), 0);
    expectOnlyPreviousFile();
}

TEST_F(SaveFaults, FullDiskKeepsThePreviousFile) {
    EXPECT_EQ(saveUnderFileSizeLimit(0), 0);
    expectOnlyPreviousFile();
}

TEST_F(SaveFaults, SaveWithoutTheLimitSucceeds) {
    // The same child save without a limit: the two tests above fail for the limit.
    EXPECT_EQ(saveUnderFileSizeLimit(RLIM_INFINITY), 1);
    EXPECT_NE(readAll(target), previous);
}

TEST_F(SaveFaults, FolderThatCannotBeWrittenIsReported) {
    // A path below a plain file cannot be created, even by root.
    fs::path blocked = target / "inside.map";
    ViewTransform view;
    CDrawMap map(view);
    fillDrawing(map, 3);
    EXPECT_FALSE(map.saveToFile(blocked.string()));
    map.clearFigures();
    expectOnlyPreviousFile();
}

TEST_F(SaveFaults, ReadOnlyFolderIsReportedWhenPermissionsApply) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    ViewTransform view;
    CDrawMap map(view);
    EXPECT_FALSE(map.saveToFile(target.string()));
    fs::permissions(folder, fs::perms::owner_all);
    expectOnlyPreviousFile();
}

}  // namespace
