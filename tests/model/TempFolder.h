/*
 * Gives a test a directory of its own under the system's temporary path, made on construction and
 * deleted with its contents on destruction. Tests get full paths from file() and pass them to the
 * static helpers or to the code under test.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

// A fresh folder per test, removed afterwards, with helpers for whole files.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("vemo-model-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        // A folder left by an earlier process with the same id would otherwise bring its files in.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    int entryCount() const {
        int n = 0;
        // Entries directly in the folder count, subfolders included, but not what lies inside
        // them.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_)) ++n;
        return n;
    }

private:
    std::filesystem::path path_;
};
