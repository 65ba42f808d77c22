// Text, tables and flags of ombcom. The code-page-932 cases come from
// Python's cp932 codec (tests/tools/make_comutil_fixtures.py).
#include "OmbCom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct KanaPair {
    const char* hiragana;
    const char* katakana;
};
const KanaPair kKanaPairs[] = {
#include "comutil/kana_pairs.inc"
};

struct UpperCase {
    const char* text;
    const char* upper;
};
const UpperCase kUpperCases[] = {
#include "comutil/upper_cases.inc"
};

struct TokenCase {
    const char* line;
    std::vector<std::string> fields;
};
const TokenCase kTokenCases[] = {
#include "comutil/token_cases.inc"
};

// All tokens of a line (the first with flag, the rest with the same flag).
std::vector<std::string> Tokens(std::string line, int flag)
{
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    std::vector<std::string> out;
    for (char* t = ustrtok(buffer.data(), flag); t; t = ustrtok(nullptr, flag)) {
        out.emplace_back(t);
    }
    return out;
}

using Fields = std::vector<std::string>;

TEST(TokeniserTest, SplitsLinesAtBlanksTabsAndCommas)
{
    EXPECT_EQ(Tokens("a,,b", 0), (Fields{"a", "", "b"}));
    EXPECT_EQ(Tokens("  one two\tthree", 0), (Fields{"one", "two", "three"}));
    // With the flag, blank-comma-blank between fields is one separator.
    EXPECT_EQ(Tokens("a , b", 1), (Fields{"a", "b"}));
    EXPECT_EQ(Tokens("a , b", 0), (Fields{"a", "", "b"}));
    EXPECT_EQ(Tokens("\"x, y\",z", 0), (Fields{"x, y", "z"}));
    // What follows a closing quote up to the separator is passed over.
    EXPECT_EQ(Tokens("\"ab\"cd,e", 0), (Fields{"ab", "e"}));
    // A missing closing quote ends the text.
    EXPECT_EQ(Tokens("k,\"open end", 0), (Fields{"k", "open end"}));
    // The full-width space before a field is skipped like a blank.
    EXPECT_EQ(Tokens("\x81\x40\x81\x40word", 0), (Fields{"word"}));
    EXPECT_EQ(Tokens("", 0), (Fields{""}));
}

TEST(TokeniserTest, CarriageReturnEndsTheTextWithoutBeingCut)
{
    char line[] = "ab cd\r\n";
    EXPECT_STREQ(ustrtok(line, 0), "ab");
    EXPECT_STREQ(ustrtok(nullptr, 0), "cd\r\n");
    EXPECT_EQ(ustrtok(nullptr, 0), nullptr);
}

TEST(TokeniserTest, DoubleByteFieldsComeBackWhole)
{
    for (const TokenCase& c : kTokenCases) {
        EXPECT_EQ(Tokens(c.line, 1), c.fields) << c.line;
    }
}

TEST(TokeniserTest, ANewTextRestartsTheTokeniser)
{
    char first[] = "a b c";
    char second[] = "x";
    EXPECT_STREQ(ustrtok(first, 0), "a");
    EXPECT_STREQ(ustrtok(second, 0), "x");
    EXPECT_EQ(ustrtok(nullptr, 0), nullptr);
}

TEST(TableTest, SearchUpperCasesTheTextAndFindsTheValue)
{
    char open[] = "OPEN";
    char close[] = "CLOSE";
    const KEYWORD table[] = {{open, 1}, {close, 2}, {nullptr, 0}};
    char text[] = "cLoSe";
    int value = 0;
    EXPECT_EQ(TblSearch(text, table, &value), 1);
    EXPECT_EQ(value, 2);
    EXPECT_STREQ(text, "CLOSE");
    char other[] = "save";
    value = 7;
    EXPECT_EQ(TblSearch(other, table, &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(TblSearch(nullptr, table, &value), 0);
    EXPECT_STREQ(TblValueSearch(table, 1), "OPEN");
    EXPECT_EQ(TblValueSearch(table, 3), nullptr);
}

TEST(CompareTest, Strcmp2UpperCasesTheSecondText)
{
    char text[] = "abc";
    EXPECT_EQ(strcmp2("ABC", text), 1);
    EXPECT_STREQ(text, "ABC");
    char other[] = "abd";
    EXPECT_EQ(strcmp2("ABC", other), 0);
    EXPECT_EQ(strcmp2("ABC", nullptr), 0);
}

TEST(CompareTest, HiraganaEqualsItsKatakanaForm)
{
    ASSERT_EQ(std::size(kKanaPairs), 83u);
    for (const KanaPair& p : kKanaPairs) {
        EXPECT_EQ(jstrcmp2(p.hiragana, p.katakana), 0) << std::hex
            << (static_cast<unsigned char>(p.hiragana[0]) * 256 + static_cast<unsigned char>(p.hiragana[1]));
    }
    // A kana text and its other form, with text around it.
    const std::string hira = std::string("x") + kKanaPairs[0].hiragana + kKanaPairs[40].hiragana;
    const std::string kata = std::string("x") + kKanaPairs[0].katakana + kKanaPairs[40].katakana;
    EXPECT_EQ(jstrcmp2(hira.c_str(), kata.c_str()), 0);
}

TEST(CompareTest, Jstrcmp2OrdersByCodeThenLength)
{
    EXPECT_EQ(jstrcmp2("abc", "abd"), -1);
    EXPECT_EQ(jstrcmp2("abd", "abc"), 1);
    EXPECT_EQ(jstrcmp2("ab", "abc"), -1);
    EXPECT_EQ(jstrcmp2("abc", "ab"), 1);
    EXPECT_EQ(jstrcmp2("", ""), 0);
    // Double-byte characters compare above single bytes (unsigned codes).
    EXPECT_EQ(jstrcmp2("\x88\x9F", "z"), 1);
    // Katakana skip 0x837F: mu (0x82DE) maps to 0x8380.
    EXPECT_EQ(jstrcmp2("\x82\xDE", "\x83\x80"), 0);
    EXPECT_EQ(jstrcmp2("\x82\xDE", "\x83\x7F"), 1);
}

TEST(NumberTest, EditNumericGroupsDigitsByThrees)
{
    struct Case {
        unsigned long number;
        const char* text;
    };
    const Case cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                          {100000, "100,000"}, {4294967295ul, "4,294,967,295"}};
    char buffer[32];
    for (const Case& c : cases) {
        EXPECT_STREQ(EditNumeric(c.number, buffer), c.text);
    }
}

TEST(NumberTest, EditNumericOfTheLargestNumberStaysInside32Bytes)
{
    char buffer[40];
    std::memset(buffer, 'Z', sizeof buffer);
    EditNumeric(ULONG_MAX, buffer);
    EXPECT_STREQ(buffer, "18,446,744,073,709,551,615");
    EXPECT_LT(std::strlen(buffer), 32u);
    for (size_t i = std::strlen(buffer) + 1; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], 'Z');
    }
}

TEST(BlankTest, BlanksAndTrailingSpaces)
{
    EXPECT_EQ(IsIncludeNonBlank("   "), 0);
    EXPECT_EQ(IsIncludeNonBlank(""), 0);
    EXPECT_EQ(IsIncludeNonBlank("  x "), 1);
    EXPECT_EQ(IsIncludeNonBlank("\t"), 1);
    char text[] = "abc \t  ";
    CutTrailingSpace(text);
    EXPECT_STREQ(text, "abc \t");
    char all[] = "   ";
    CutTrailingSpace(all);
    EXPECT_STREQ(all, "");
}

TEST(UpperTest, OnlySingleByteLettersAreUpperCased)
{
    for (const UpperCase& c : kUpperCases) {
        std::string text = c.text;
        AlphabetUpper(text.data());
        EXPECT_EQ(text, c.upper) << c.text;
    }
    // A lead byte before the terminating zero is a single byte.
    char tail[] = "ab\x83";
    AlphabetUpper(tail);
    EXPECT_STREQ(tail, "AB\x83");
}

TEST(FlagTest, SetAndGetFlagModes)
{
    EXPECT_EQ(SetFlagMode(0x03, 0x06, 2), 0x01);
    EXPECT_EQ(SetFlagMode(0x01, 0x06, 2), 0x07);
    EXPECT_EQ(SetFlagMode(0xFF, 0x0F, 0), 0xF0);
    EXPECT_EQ(SetFlagMode(0x00, 0x0F, 1), 0x0F);
    EXPECT_EQ(SetFlagMode(0x5A, 0x0F, 3), 0x5A);
    EXPECT_EQ(GetFlagMode(0x04, 0x06), 1);
    EXPECT_EQ(GetFlagMode(0x01, 0x06), 0);
}

}  // namespace
