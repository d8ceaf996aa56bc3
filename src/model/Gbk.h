#pragma once
#include <optional>
#include <string>
#include <string_view>

// Conversions between the GBK bytes of the model and UTF-8 at the edges.
namespace gbk {

// GBK bytes to UTF-8; bytes that are not GBK become U+FFFD.
std::string toUtf8(std::string_view gbkBytes);
// UTF-8 to GBK bytes; nullopt when a character has no GBK form.
std::optional<std::string> fromUtf8(std::string_view utf8);

// Why a text cannot be stored as one token of a .map file (a name or a title).
enum class TokenProblem { none, whiteSpace, tooLong, notGbk };
constexpr std::size_t kMaxTokenBytes = 255;
TokenProblem checkToken(std::string_view utf8);

}  // namespace gbk
