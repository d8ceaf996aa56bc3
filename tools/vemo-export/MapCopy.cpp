#include "MapCopy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "files/FileAccess.h"
#include "model/Texts.h"
#include "model/ViewTransform.h"

namespace {

std::string quoted(const std::string& shown) { return "“" + shown + "”"; }

// Why a drawing could not be read to its end, in words.
std::string readFailure(const CArchiveException& e) {
    if (e.cause() == CArchiveException::endOfFile) return "文件在中途结束";
    return e.systemError() != 0 ? describeFileError(e.systemError(), FileUse::reading) : "读取出错";
}

// Whether the name appears in messages byte for byte: printable ASCII and
// well-formed UTF-8 of the Basic Multilingual Plane. Names with control
// bytes, other encodings or characters whose round trip through Qt's
// strings is not plainly exact are left to the whole exporter, which spells
// them out.
bool shownAsIs(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[k]); };
        const unsigned lead = byte(i);
        if (lead >= 0x20 && lead < 0x7f) {
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3 : 0;
        if (length == 0 || i + length > name.size()) return false;
        unsigned code = lead & (length == 2 ? 0x1f : 0x0f);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xc0) != 0x80) return false;
            code = code << 6 | (byte(i + k) & 0x3f);
        }
        const bool overlong = code < 0x800 && length == 3;
        const bool surrogate = code >= 0xd800 && code < 0xe000;
        const bool nonCharacter = (code >= 0xfdd0 && code < 0xfdf0) || code >= 0xfffe || code == 0xfeff;
        if (overlong || surrogate || nonCharacter) return false;
        i += length;
    }
    return true;
}

// ".map" in any case at the end of the name's last part.
bool namesMapFile(std::string_view name) {
    const std::string_view leaf = name.substr(name.rfind('/') + 1);
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string_view::npos || leaf.size() - dot != 4) return false;
    for (std::size_t k = 0; k < 3; ++k)
        if ((leaf[dot + 1 + k] | 0x20) != "map"[k]) return false;
    return true;
}

bool isPlainName(const char* argument) { return argument[0] != '\0' && argument[0] != '-' && shownAsIs(argument); }

void say(std::FILE* stream, const std::string& text) { std::fprintf(stream, "%s\n", text.c_str()); }

}  // namespace

std::optional<std::string> loadMapFile(CDrawMap& drawing, const std::string& path, const std::string& shown) {
    try {
        if (!drawing.loadFromFile(path))
            return "无法打开文件" + quoted(shown) + "：" + describeFileError(drawing.lastFileError(), FileUse::reading);
    } catch (const CArchiveException& e) {
        if (e.cause() == CArchiveException::badFormat) return quoted(shown) + "：" + texts::kUnexpectedFormat;
        return "读取文件" + quoted(shown) + "失败：" + readFailure(e);
    }
    if (drawing.lastLoadReport().illegalData) return quoted(shown) + "：" + texts::kIllegalData;
    return std::nullopt;
}

std::optional<std::string> saveMapFile(CDrawMap& drawing, const std::string& path, const std::string& shown) {
    if (drawing.saveToFile(path)) return std::nullopt;
    return "无法写入文件" + quoted(shown) + "：" + describeFileError(drawing.lastFileError(), FileUse::writing);
}

std::string drawingSummary(const CDrawMap& drawing, int zoomPercent) {
    return std::to_string(drawing.figureCount()) + " 个图形，画布 " + std::to_string(drawing.canvasWidth) + "×" +
           std::to_string(drawing.canvasHeight) + "，放大倍数 " + std::to_string(zoomPercent);
}

namespace {

// A drawing with the view it is read into.
struct LoadedDrawing {
    ViewTransform view;
    CDrawMap drawing{view};
};

// The process ends right after the copy and its memory goes back to the
// system whole, so a large drawing's figures are not freed one by one; the
// builds that look for leaks still free them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLooksForLeaks = true;
#elif defined(__has_feature)
constexpr bool kLooksForLeaks = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kLooksForLeaks = false;
#endif

void leaveToTheExit(std::unique_ptr<LoadedDrawing> loaded) {
    if (!kLooksForLeaks) static_cast<void>(loaded.release());
}

}  // namespace

bool copyPlainMap(int argc, char** argv, int* code) {
    if (argc != 3 || !isPlainName(argv[1]) || !isPlainName(argv[2]) || !namesMapFile(argv[2])) return false;
    auto loaded = std::make_unique<LoadedDrawing>();
    // A copy holds the file beside the drawing for a while, and reads it in
    // parts side by side.
    loaded->drawing.readFilesWhole(true);
    *code = kOk;
    std::optional<std::string> error = loadMapFile(loaded->drawing, argv[1], argv[1]);
    if (error) {
        *code = kBadInput;
    } else {
        say(stdout, drawingSummary(loaded->drawing, loaded->view.zoomPercent));
        error = saveMapFile(loaded->drawing, argv[2], argv[2]);
        if (error) *code = kNoOutput;
    }
    if (error) say(stderr, "vemo-export：" + *error);
    leaveToTheExit(std::move(loaded));
    return true;
}
