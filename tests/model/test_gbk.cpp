/*
 * Checks conversion between GBK bytes and UTF-8 text, and the verdict on whether a text can serve
 * as a token. The two directions treat bad input differently: toUtf8 substitutes a replacement
 * character and carries on, while fromUtf8 gives no value at all.
 */
#include <string>

#include <gtest/gtest.h>

#include "model/Gbk.h"
#include "model/Texts.h"

namespace {

TEST(Gbk, ConvertsBothWays) {
    struct Case {
        std::string gbk;
        std::string utf8;
    };
    const Case cases[] = {
        {texts::kUnnamed, "无名"},
        {texts::kDefaultTitle, "示意图"},
        {texts::kDemoPictureName, "示范图.bmp"},
        {texts::kColumnLine, "基本图形文件(类型 名称 前景色 背景色 字符色 线宽 点数 字符大小)"},
        {"plain ASCII", "plain ASCII"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbk::toUtf8(c.gbk), c.utf8);
        // An empty optional differs from every string, even "", so a refusal cannot pass for empty
        // text.
        EXPECT_EQ(gbk::fromUtf8(c.utf8), c.gbk);
    }
}

TEST(Gbk, BytesThatAreNotGbkBecomeReplacementCharacters) {
    // The literals are split because a hex escape would take in the following b as another digit.
    // EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(gbk::toUtf8("a\xff"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A lead byte cut off at the end of the text.
    EXPECT_EQ(gbk::toUtf8("\xce\xde\xc3"), "无\xEF\xBF\xBD");
}

TEST(Gbk, CharactersWithoutAGbkFormAreRefused) {
    EXPECT_EQ(gbk::fromUtf8("emoji 😀"), std::nullopt);
    EXPECT_EQ(gbk::fromUtf8("bad \xC3"), std::nullopt);  // not UTF-8 at all
}

// Length is not counted in characters: 255 letters pass, but 128 characters of two GBK bytes each
// make 256 bytes and are too long.
TEST(Gbk, CheckToken) {
    struct Case {
        std::string utf8;
        gbk::TokenProblem problem;
    };
    // clang-format off
    const Case cases[] = {
        {"无名", gbk::TokenProblem::none},
        {"A1,B2", gbk::TokenProblem::none},
        {"two words", gbk::TokenProblem::whiteSpace},
        {"tab\there", gbk::TokenProblem::whiteSpace},
        {"line\nbreak", gbk::TokenProblem::whiteSpace},
        {std::string(255, 'x'), gbk::TokenProblem::none},
        {std::string(256, 'x'), gbk::TokenProblem::tooLong},
        {[] { std::string s; for (int i = 0; i < 128; ++i) s += "图"; return s; }(), gbk::TokenProblem::tooLong},
        {"😀", gbk::TokenProblem::notGbk},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(gbk::checkToken(c.utf8), c.problem) << c.utf8;
}

}  // namespace
