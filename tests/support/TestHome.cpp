#include "TestHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The variables set, each with its folder under the temporary one. The runtime
// folder must be private to the user, or Qt refuses it.
struct Folder {
    const char* variable;
    const char* name;
};
constexpr Folder kFolders[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_RUNTIME_DIR", "runtime"},
};

}  // namespace

TestHome::TestHome() : owner_(getpid()) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "vemo-test-home.XXXXXX").string();
    if (error || !mkdtemp(pattern.data())) {
        // Running on in the user's home is what this exists to prevent.
        std::perror("vemo tests: no temporary home");
        std::exit(1);
    }
    root_ = pattern;
    for (const Folder& f : kFolders) {
        const std::string path = root_ + "/" + f.name;
        std::filesystem::create_directories(path, error);
        chmod(path.c_str(), 0700);
        setenv(f.variable, path.c_str(), 1);
    }
}

TestHome::~TestHome() {
    if (getpid() != owner_) return;
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}
