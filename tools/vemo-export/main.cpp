// vemo-export: the headless exporter. Loads a .map drawing and writes it back
// as a .map file, or paints its sheet exactly as the picture export does and
// writes a BMP, PNG, SVG or PDF file; in batch mode many drawings at a time;
// or a PNG thumbnail of it for file managers.
//
// Copying one .map file to another is text alone and runs here, in a start
// that loads no Qt: Qt's libraries took longer to load than the copy of a
// large drawing takes. Every other command line goes to the whole exporter,
// loaded from its module beside the program.
#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "MapCopy.h"

namespace {

// The folder of this program, as the system started it.
std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || std::size_t(length) >= path.size()) return ".";
    path.resize(std::size_t(length));
    return path.substr(0, path.rfind('/'));
}

int runWholeExporter(int argc, char** argv) {
    const std::string module = programFolder() + "/" VEMO_EXPORT_MODULE;
    void* const loaded = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Main = int (*)(int, char**);
    const auto run = loaded ? reinterpret_cast<Main>(dlsym(loaded, "vemoExportMain")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "vemo-export：无法载入程序的模块 %s：%s\n", module.c_str(), dlerror());
        return kNoOutput;
    }
    return run(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // The version alone needs nothing of the rest either.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("vemo-export " VEMO_VERSION);
        return kOk;
    }
    int code = kOk;
    if (copyPlainMap(argc, argv, &code)) return code;
    return runWholeExporter(argc, argv);
}
