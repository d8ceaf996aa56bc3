// GBK <-> UTF-8 through the C library's iconv, which carries the GBK table; the
// model stays free of any toolkit.
#include "model/Gbk.h"

#include <iconv.h>
#include <cerrno>

namespace gbk {
namespace {

// An or of every byte, with no early way out: the compiler takes many bytes
// at a time, which long names want.
bool isAscii(std::string_view s) {
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// One converter per direction and thread, opened on first use: labels are
// converted at every paint.
class CConverter {
public:
    CConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~CConverter() {
        if (valid()) iconv_close(cd_);
    }
    CConverter(const CConverter&) = delete;
    CConverter& operator=(const CConverter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    enum class Stop { done, badInput, incomplete };

    // Converts as much of in as it can into out; in is advanced past what was used.
    Stop convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // fresh shift state
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char chunk[1024];
        Stop stop = Stop::done;
        while (srcLeft > 0) {
            char* dst = chunk;
            std::size_t dstLeft = sizeof chunk;
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk, dst - chunk);
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            stop = errno == EINVAL ? Stop::incomplete : Stop::badInput;
            break;
        }
        in = std::string_view(src, srcLeft);
        return stop;
    }

private:
    iconv_t cd_;
};

CConverter& gbkToUtf8() {
    thread_local CConverter converter("UTF-8", "GBK");
    return converter;
}

CConverter& utf8ToGbk() {
    thread_local CConverter converter("GBK", "UTF-8");
    return converter;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string toUtf8(std::string_view gbkBytes) {
    if (isAscii(gbkBytes)) return std::string(gbkBytes);
    CConverter& converter = gbkToUtf8();
    std::string out;
    out.reserve(gbkBytes.size() * 3 / 2);
    if (!converter.valid()) {
        for (char c : gbkBytes)
            out.append(static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string(kReplacement));
        return out;
    }
    while (!gbkBytes.empty()) {
        if (converter.convert(gbkBytes, out) == CConverter::Stop::done) break;
        // A byte that starts no GBK character: mark it and go on after it.
        out.append(kReplacement);
        gbkBytes.remove_prefix(1);
    }
    return out;
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    CConverter& converter = utf8ToGbk();
    if (!converter.valid()) return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    if (converter.convert(utf8, out) != CConverter::Stop::done) return std::nullopt;
    return out;
}

TokenProblem checkToken(std::string_view utf8) {
    for (char c : utf8)
        if (isWhiteSpace(c)) return TokenProblem::whiteSpace;
    const std::optional<std::string> bytes = fromUtf8(utf8);
    if (!bytes) return TokenProblem::notGbk;
    if (bytes->size() > kMaxTokenBytes) return TokenProblem::tooLong;
    return TokenProblem::none;
}

}  // namespace gbk
