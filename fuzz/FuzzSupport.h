#pragma once
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

// Stops the fuzzer with a message when a property of the program does not hold.
inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// A file in the temporary folder that a fuzz input is written to, because the
// readers under test open files by path. One per process, reused by every input.
class FuzzFile {
public:
    explicit FuzzFile(const char* stem) {
        std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("no temporary file");
        close(fd);
        path_ = pattern;
    }
    ~FuzzFile() { std::remove(path_.c_str()); }

    const std::string& path() const { return path_; }

    void write(const std::uint8_t* data, std::size_t size) const {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write the fuzz input");
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    std::string read() const {
        std::string bytes;
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) return bytes;
        char chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
        std::fclose(f);
        return bytes;
    }

private:
    std::string path_;
};
