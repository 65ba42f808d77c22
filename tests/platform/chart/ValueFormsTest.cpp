// The value forms of the chart engine's statements: what each kind takes
// after " = " and how a reply writes it.
#include "OmbValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FormCase {
    OmbKind kind;
    const char* text;
    bool accepted;
    const char* reply;  // the reply form of the parsed value
};

const std::vector<std::string> kProjections = {"Stereographic", "Planisphere"};

const FormCase kForms[] = {
    {OmbKind::Bool, "TRUE", true, "TRUE"},
    {OmbKind::Bool, "true", true, "TRUE"},
    {OmbKind::Bool, " False ", true, "FALSE"},
    {OmbKind::Bool, "yes", false, ""},
    {OmbKind::Bool, "1", false, ""},
    {OmbKind::Bool, "", false, ""},
    {OmbKind::Double, "3.00", true, "3"},
    {OmbKind::Double, "6.982", true, "6.982"},
    {OmbKind::Double, "2460000.12345678", true, "2460000.12345678"},
    {OmbKind::Double, "-0.5", true, "-0.5"},
    {OmbKind::Double, "+2.5", true, "2.5"},
    {OmbKind::Double, "1e3", true, "1000"},
    {OmbKind::Double, "-0", true, "0"},
    {OmbKind::Double, "+-1", false, ""},
    {OmbKind::Double, "3.5x", false, ""},
    {OmbKind::Double, "1,5", false, ""},
    {OmbKind::Double, "nan", false, ""},
    {OmbKind::Double, "inf", false, ""},
    {OmbKind::Double, "1e999", false, ""},
    {OmbKind::Double, "", false, ""},
    {OmbKind::Double, "TRUE", false, ""},
    {OmbKind::Int, "14", true, "14"},
    {OmbKind::Int, "14.0", true, "14"},
    {OmbKind::Int, "-3", true, "-3"},
    {OmbKind::Int, "14.5", false, ""},
    {OmbKind::Int, "99999999999", false, ""},
    {OmbKind::File, "\"/tmp/a b.adf\"", true, "/tmp/a b.adf"},
    {OmbKind::File, "\"\"", true, ""},
    {OmbKind::File, "\"C:/a;b.eld\"", true, "C:/a;b.eld"},
    {OmbKind::File, "\"a\"b\"", false, ""},
    {OmbKind::File, "/tmp/unquoted", false, ""},
    {OmbKind::File, "\"open", false, ""},
    {OmbKind::File, "\"tab\there\"", false, ""},
    {OmbKind::Color, "RGB(0,192,0)", true, "RGB(0,192,0)"},
    {OmbKind::Color, "rgb( 1 , 2 , 3 )", true, "RGB(1,2,3)"},
    {OmbKind::Color, "RGB(255,255,255)", true, "RGB(255,255,255)"},
    {OmbKind::Color, "RGB(256,0,0)", false, ""},
    {OmbKind::Color, "RGB(-1,0,0)", false, ""},
    {OmbKind::Color, "RGB(1,2)", false, ""},
    {OmbKind::Color, "RGB(1.5,2,3)", false, ""},
    {OmbKind::Color, "RGB(1,2,3", false, ""},
    {OmbKind::Position, "Eqt(5.500000,20.000000)", true, "Eqt(5.5,20)"},
    {OmbKind::Position, "Hrz(*, 40)", true, "Hrz(*,40)"},
    {OmbKind::Position, "Ecl(100, *)", true, "Ecl(100,*)"},
    {OmbKind::Position, "gal( -20.25 , 3 )", true, "Gal(-20.25,3)"},
    {OmbKind::Position, "Gal(*,*)", false, ""},
    {OmbKind::Position, "Foo(1,2)", false, ""},
    {OmbKind::Position, "Eqt(1,2,3)", false, ""},
    {OmbKind::Position, "Eqt(1)", false, ""},
    {OmbKind::Position, "Eqt(a,2)", false, ""},
    {OmbKind::Position, "Eqt((1),2)", false, ""},
    {OmbKind::Time, "JST(2024,3,1,20,0,0)", true, "JST(2024,3,1,20,0,0)"},
    {OmbKind::Time, "JST(2024, 3, 1, 20, 0, 12.5)", true, "JST(2024,3,1,20,0,12.5)"},
    {OmbKind::Time, "JST(2024,13,1,0,0,0)", false, ""},
    {OmbKind::Time, "JST(2024,1,1,24,0,0)", false, ""},
    {OmbKind::Time, "JST(2024,1,1,0,60,0)", false, ""},
    {OmbKind::Time, "JST(2024,1,1,0,0,60)", false, ""},
    {OmbKind::Time, "UTC(2024,1,1,0,0,0)", false, ""},
    {OmbKind::Mode, "Mode(EQT)", true, "Mode(EQT)"},
    {OmbKind::Mode, "mode( eqt )", true, "Mode(EQT)"},
    {OmbKind::Mode, "Mode(XYZ)", false, ""},
    {OmbKind::Name, "planisphere", true, "Planisphere"},
    {OmbKind::Name, "Mercator", false, ""},
    {OmbKind::Text, "anything", false, ""},
};

TEST(ValueFormsTest, EachFormIsReadAndWrittenBack)
{
    for (const FormCase& c : kForms) {
        OmbValue v;
        v.text = "unchanged";
        const bool ok = OmbParseValue(c.kind, c.text, &kProjections, v);
        EXPECT_EQ(ok, c.accepted) << c.text;
        if (ok && c.accepted) {
            EXPECT_EQ(OmbFormatReply(v), c.reply) << c.text;
        }
        if (!ok) {
            EXPECT_EQ(v.text, "unchanged") << "a refused value leaves the target alone: " << c.text;
        }
    }
}

TEST(ValueFormsTest, StatementFormQuotesFilesOnly)
{
    EXPECT_EQ(OmbFormatStatement(OmbValue::FileName("/a/b.adf")), "\"/a/b.adf\"");
    EXPECT_EQ(OmbFormatStatement(OmbValue::FileName("")), "\"\"");
    EXPECT_EQ(OmbFormatStatement(OmbValue::Number(0.25)), "0.25");
    EXPECT_EQ(OmbFormatStatement(OmbValue::Colour(OmbRgb(1, 2, 3))), "RGB(1,2,3)");
}

TEST(ValueFormsTest, NumbersReadBackToFifteenDigits)
{
    // A reply is read with atof by the program: a number typed with up to
    // fifteen digits comes back as typed, any other within 1e-15.
    for (const char* typed : {"2460000.12345678", "0.1", "-359.999999999999", "6.02214076e+23", "1e-300"}) {
        double v = 0.0;
        ASSERT_TRUE(OmbParseNumber(typed, v));
        EXPECT_EQ(OmbFormatNumber(v), typed);
    }
    for (double v : {1.0 / 3.0, 2460000.123456789, 29.999999999999996}) {
        double back = 0.0;
        ASSERT_TRUE(OmbParseNumber(OmbFormatNumber(v), back));
        EXPECT_NEAR(back, v, 1e-15 * std::fabs(v));
    }
    EXPECT_EQ(OmbFormatNumber(29.999999999999996), "30");
    EXPECT_EQ(OmbFormatNumber(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(ValueFormsTest, WordsCompareWithoutCase)
{
    EXPECT_TRUE(OmbSameWord("ClickData", "clickdata"));
    EXPECT_TRUE(OmbSameWord("SKYLIGHT", "SkyLight"));
    EXPECT_FALSE(OmbSameWord("Sky", "SkyLight"));
    EXPECT_EQ(OmbTrim("  a b \t"), "a b");
}

}  // namespace
