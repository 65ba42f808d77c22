// The orbit record and its element text, against texts written by
// tests/tools/identify_fixtures.py (Python's formatting, P and Q from
// rotation matrices, dates from ERFA).
#include "CCometElm.h"
#include "SolarSystem.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

#include "IdentifyFixtures.inc"

CCometElm Make(const ElementCase& c)
{
    CCometElm o;
    o.type = c.type;
    o.T = c.T;
    o.e = c.e;
    o.q = c.q;
    o.peri = c.peri;
    o.node = c.node;
    o.incl = c.incl;
    o.H = c.H;
    o.G = c.G;
    o.epoch = c.epoch;
    return o;
}

TEST(CometElmTest, ElementTextMatchesTheReferenceByteForByte)
{
    for (const ElementCase& c : kElementCases) {
        const CCometElm o = Make(c);
        EXPECT_EQ(std::string(o.FormatElements(c.precision).GetString()), c.text)
            << c.label << ", precision " << c.precision;
    }
}

TEST(CometElmTest, LayoutOfTheFormsItChooses)
{
    for (const ElementCase& c : kElementCases) {
        const std::string text = Make(c).FormatElements(c.precision).GetString();
        const std::string label = c.label;
        if (label == "a of 150 AU") {
            EXPECT_NE(text.find("\r\nT "), std::string::npos);
            EXPECT_NE(text.find("\r\nq  "), std::string::npos);
            EXPECT_NE(text.find("\r\nz  +0.00"), std::string::npos);
            EXPECT_EQ(text.find("\r\na  "), std::string::npos);
        } else if (label == "parabolic comet") {
            EXPECT_NE(text.find("\r\ne   1.0            Incl."), std::string::npos);
            EXPECT_NE(text.find("\r\n                   Peri."), std::string::npos);
            EXPECT_NE(text.find("\r\n                   Node"), std::string::npos);
        } else if (label == "minor planet beyond e = 1") {
            // Written as a comet's elements: no semimajor axis at all.
            EXPECT_NE(text.find("\r\nT "), std::string::npos);
            EXPECT_EQ(text.find("nan"), std::string::npos);
            EXPECT_EQ(text.find("inf"), std::string::npos);
            EXPECT_EQ(text.find("\r\nn "), std::string::npos);
            EXPECT_EQ(text.find("\r\na "), std::string::npos);
        } else if (label == "period above 200 years") {
            EXPECT_EQ(text.find("\r\nP "), std::string::npos);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
        } else if (label == "dates that round to the next day") {
            EXPECT_NE(text.find("Epoch 2024 Mar. 31.0 TT"), std::string::npos) << text;
            EXPECT_NE(text.find("T 2024 Mar. 31.0"), std::string::npos) << text;
        }
    }
}

TEST(CometElmTest, PrecisionIsClampedToThreeToSix)
{
    CCometElm o = Make(kElementCases[0]);
    EXPECT_EQ(o.FormatElements(1), o.FormatElements(3));
    EXPECT_EQ(o.FormatElements(-5), o.FormatElements(3));
    EXPECT_EQ(o.FormatElements(9), o.FormatElements(6));
    EXPECT_NE(o.FormatElements(4), o.FormatElements(3));
    EXPECT_NE(std::string(o.FormatElements(9).GetString()).find("Peri.  123.456789"), std::string::npos);
}

TEST(CometElmTest, ConstructionCopyAndAssignment)
{
    CCometElm o;
    EXPECT_EQ(o.type, 'M');
    EXPECT_EQ(o.H, -1.0);
    EXPECT_EQ(o.G, -1.0);
    EXPECT_EQ(o.equinox, 2000.0);
    EXPECT_EQ(o.code[0], '\0');
    EXPECT_EQ(o.designation[0], '\0');
    EXPECT_EQ(o.name[0], '\0');
    EXPECT_EQ(o.note[0], '\0');
    EXPECT_EQ(o.identifier[0], '\0');
    EXPECT_TRUE(o.m_strName.IsEmpty());

    CCometElm a = Make(kElementCases[0]);
    a.m_strName = "     K24E05Q = K24F01A     ";
    std::strcpy(a.designation, "2024 EQ5");
    const CCometElm copy(a);
    EXPECT_EQ(std::memcmp(static_cast<const tagORBIT*>(&copy), static_cast<const tagORBIT*>(&a), sizeof(tagORBIT)), 0);
    EXPECT_EQ(copy.m_strName, a.m_strName);
    CCometElm assigned;
    assigned = a;
    EXPECT_EQ(assigned.m_strName, a.m_strName);
    EXPECT_EQ(assigned.q, a.q);
    EXPECT_STREQ(assigned.designation, "2024 EQ5");

    // The element part is what the astronomical library takes.
    const tagORBIT* orbit = &a;
    EXPECT_EQ(orbit->q, a.q);
    EXPECT_EQ(offsetof(tagORBIT, T), 128u);
    EXPECT_EQ(sizeof(tagORBIT), 248u);
}

}  // namespace
