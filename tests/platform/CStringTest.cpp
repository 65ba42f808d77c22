#include "CString.h"
#include "CLocale.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <vector>

namespace {

TEST(CStringTest, ExtractionClampsOutOfRangeArguments)
{
    const CString s("abcdef");
    EXPECT_EQ(s.Mid(2), "cdef");
    EXPECT_EQ(s.Mid(2, 3), "cde");
    EXPECT_EQ(s.Mid(4, 10), "ef");
    EXPECT_EQ(s.Mid(10), "");
    EXPECT_EQ(s.Mid(-3, 2), "ab");
    EXPECT_EQ(s.Mid(1, -1), "");
    EXPECT_EQ(s.Left(3), "abc");
    EXPECT_EQ(s.Left(99), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(99), "abcdef");
}

TEST(CStringTest, SearchGivesMinusOneWhenAbsent)
{
    const CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 4), -1);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('x'), -1);
    EXPECT_EQ(CString().Find('a'), -1);
}

TEST(CStringTest, CaseAndComparison)
{
    CString s("Search.QPX");
    s.MakeLower();
    EXPECT_EQ(s, "search.qpx");
    s.MakeUpper();
    EXPECT_EQ(s, "SEARCH.QPX");
    EXPECT_EQ(CString("Search").CompareNoCase("sEARCH"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
    EXPECT_LT(CString("ABC").Compare("abc"), 0);
    // Bytes above ASCII are left alone by case changes.
    CString j("ﾌﾟﾚｰﾝ ab");
    j.MakeUpper();
    EXPECT_EQ(j, "ﾌﾟﾚｰﾝ AB");
}

TEST(CStringTest, Trimming)
{
    CString s(" \t value \r\n");
    s.TrimLeft();
    EXPECT_EQ(s, "value \r\n");
    s.TrimRight();
    EXPECT_EQ(s, "value");
    CString z("000120");
    z.TrimLeft('0');
    EXPECT_EQ(z, "120");
    z.TrimRight("0");
    EXPECT_EQ(z, "12");
    CString blank("   ");
    blank.Trim();
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(CStringTest, EditingInPlace)
{
    CString s("a\\b\\c");
    EXPECT_EQ(s.Replace('\\', '/'), 2);
    EXPECT_EQ(s, "a/b/c");
    EXPECT_EQ(s.Replace("/", "::"), 2);
    EXPECT_EQ(s, "a::b::c");
    EXPECT_EQ(s.Remove(':'), 4);
    EXPECT_EQ(s, "abc");
    s.Insert(1, "XY");
    EXPECT_EQ(s, "aXYbc");
    s.Delete(1, 2);
    EXPECT_EQ(s, "abc");
    s.Delete(2, 99);
    EXPECT_EQ(s, "ab");
}

TEST(CStringTest, BufferAccessForCallsThatFillCharBuffers)
{
    CString s;
    char* buf = s.GetBuffer(16);
    std::snprintf(buf, 16, "%s", "filled");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "filled");
    EXPECT_EQ(s.GetLength(), 6);
}

// A process whose locale writes decimal commas must still write and read
// decimal points.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        ASSERT_STREQ(probe, "0,5");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, FormatWritesDecimalPointInAnyLocale)
{
    CString s;
    s.Format("%.2f|%d|%s|%5.1f", 3.14159, -42, "txt", 0.25);
    EXPECT_EQ(s, "3.14|-42|txt|  0.2");
    EXPECT_DOUBLE_EQ(clocale_io::AtoF("2.5"), 2.5);
    double v = 0;
    ASSERT_EQ(clocale_io::Scan("7.75", "%lf", &v), 1);
    EXPECT_DOUBLE_EQ(v, 7.75);
}

TEST(CStringTest, FormatLongTextAndStringTableFormat)
{
    const std::string longText(1000, 'x');
    CString s;
    s.Format("[%s]", longText.c_str());
    EXPECT_EQ(s.GetLength(), 1002);

    static const StringTableEntry table[] = {{60001, "1次探索(%d/%d)"}};
    CStringTableRegistration reg(table);
    CString p;
    p.Format(60001u, 3, 10);
    EXPECT_EQ(p, "1次探索(3/10)");
}

TEST(StringTableTest, LookUpSearchesEveryLoadedTable)
{
    static const StringTableEntry first[] = {{61001, "first"}, {61002, "shared id, first table"}};
    static const StringTableEntry second[] = {{62001, "second"}, {61002, "shared id, second table"}};
    CString s;
    {
        CStringTableRegistration a(first);
        {
            CStringTableRegistration b(second);
            EXPECT_TRUE(s.LoadString(61001));
            EXPECT_EQ(s, "first");
            EXPECT_TRUE(s.LoadString(62001));
            EXPECT_EQ(s, "second");
        }
        EXPECT_FALSE(s.LoadString(62001));
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_TRUE(s.LoadString(61002));
        EXPECT_EQ(s, "shared id, first table");
    }
    char buf[4];
    static const StringTableEntry third[] = {{63001, "abcdef"}};
    CStringTableRegistration c(third);
    EXPECT_EQ(LoadString(63001, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(LoadString(69999, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

}  // namespace

TEST(StringTableTest, AnIdWithTwoTextsIsACollisionTheSameTextTwiceIsNot)
{
    static const StringTableEntry first[] = {{64001, "first"}, {64002, "copy"}, {64003, "one"}};
    static const StringTableEntry second[] = {{64001, "second"}, {64002, "copy"}, {64003, "one"}, {64003, "two"}};
    const auto mine = [] {
        std::vector<StringIdCollision> found;
        for (const StringIdCollision& c : FindStringIdCollisions()) {
            if (c.id >= 64001 && c.id <= 64003) {
                found.push_back(c);
            }
        }
        std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
        return found;
    };
    CStringTableRegistration a(first);
    EXPECT_TRUE(mine().empty());
    {
        CStringTableRegistration b(second);
        const std::vector<StringIdCollision> found = mine();
        ASSERT_EQ(found.size(), 2u);
        // The later table is searched first: its text is shown.
        EXPECT_EQ(found[0].id, 64001u);
        EXPECT_EQ(found[0].shown, "second");
        EXPECT_EQ(found[0].hidden, "first");
        // Within one table the first entry wins.
        EXPECT_EQ(found[1].id, 64003u);
        EXPECT_EQ(found[1].shown, "one");
        EXPECT_EQ(found[1].hidden, "two");
    }
    EXPECT_TRUE(mine().empty()) << "unloading the table ends the collision";
}
