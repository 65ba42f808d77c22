// The element block and motion of a clicked comet or minor planet, byte
// for byte against the block the fixture script computes independently
// (two-body Kepler motion, ERFA's Earth, light time).
#include "ElementFiles.h"
#include "ObjectInfoText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

#include "ElementFixtures.inc"

const std::string kFixtures = CHART_FIXTURES;

}  // namespace

TEST(ObjectInfoTest, ElementBlocksMatchTheIndependentComputation)
{
    for (const InfoFixture& f : kInfoFixtures) {
        CElementLookup lookup;
        // Kind 'C' is looked up in the comet file, any other kind in the minor-planet file.
        lookup.SetFile(kFixtures + (f.kind == 'C' ? "/qcxcmt.eld" : "/qcxmpl.eld"));
        // Must succeed before Record() is used below, as the lookup hands out the record it found
        // last.
        ASSERT_EQ(lookup.FindRecord(f.id, kFixtureJd), 1) << f.id;
        // The engine's element set is read from the same record.
        tagORBIT orbit{};
        ParseElementRecord(orbit, lookup.Record());
        std::string text;
        ASSERT_TRUE(FormatKnownObjectInfo(f.id, lookup, orbit, kFixtureJd, f.kind, text)) << f.id;
        EXPECT_EQ(text, f.text) << f.id;
    }
}

TEST(ObjectInfoTest, MissingPiecesDescribeNothing)
{
    CElementLookup lookup;
    lookup.SetFile(kFixtures + "/qcxmpl.eld");
    ASSERT_EQ(lookup.FindRecord("00001", kFixtureJd), 1);
    tagORBIT orbit{};
    ParseElementRecord(orbit, lookup.Record());
    // A marker value: a refused call must leave the caller's text as it was.
    std::string text = "kept";
    EXPECT_FALSE(FormatKnownObjectInfo("00001", CElementLookup(), orbit, kFixtureJd, 'M', text)) << "no record";
    EXPECT_EQ(text, "kept");

    TempDir dir;
    std::string rec = lookup.Record();
    // The record has fixed columns. Blanking 100 characters with 100 spaces keeps its length, so
    // the fields around the remark list stay where they are.
    rec.replace(313, 100, std::string(100, ' '));
    TempDir::WriteBytes(dir.file("m.eld"), rec + "\r\n");
    CElementLookup noRemarks;
    noRemarks.SetFile(dir.file("m.eld"));
    ASSERT_EQ(noRemarks.FindRecord("00001", kFixtureJd), 1);
    EXPECT_FALSE(FormatKnownObjectInfo("00001", noRemarks, orbit, kFixtureJd, 'M', text)) << "no remark list";

    rec = lookup.Record();
    // Ten characters replace ten, so only this field changes. The orbit passed in still comes from
    // the intact record, so the refusal must come from the record's text.
    rec.replace(67, 10, " 078635800");  // an eccentricity text without a full stop
    TempDir::WriteBytes(dir.file("e.eld"), rec + "\r\n");
    CElementLookup noStop;
    noStop.SetFile(dir.file("e.eld"));
    ASSERT_EQ(noStop.FindRecord("00001", kFixtureJd), 1);
    EXPECT_FALSE(FormatKnownObjectInfo("00001", noStop, orbit, kFixtureJd, 'M', text));
}

TEST(ObjectInfoTest, ParabolaAndLongPeriodsHaveNoPeriodLine)
{
    CElementLookup lookup;
    lookup.SetFile(kFixtures + "/qcxcmt.eld");
    ASSERT_EQ(lookup.FindRecord("0001P", kFixtureJd), 1);
    TempDir dir;
    // Both texts are ten characters wide, as the column is. For e = 0.999 the semimajor axis is q
    // / 0.001, a thousand times q, so a^1.5 exceeds 200 for any q above about 0.035.
    for (const char* e : {" 1.0000000", " 0.9990000"}) {
        std::string rec = lookup.Record();
        rec.replace(67, 10, e);
        TempDir::WriteBytes(dir.file("c.eld"), rec + "\r\n");
        CElementLookup changed;
        changed.SetFile(dir.file("c.eld"));
        ASSERT_EQ(changed.FindRecord("0001P", kFixtureJd), 1);
        tagORBIT orbit{};
        ParseElementRecord(orbit, changed.Record());
        std::string text;
        ASSERT_TRUE(FormatKnownObjectInfo("0001P", changed, orbit, kFixtureJd, 'C', text));
        // The line break and the space after P keep this search from matching "Peri.".
        EXPECT_EQ(text.find("\r\nP "), std::string::npos) << e;
        const size_t peri = text.find("Peri.");
        ASSERT_NE(peri, std::string::npos);
        // Steps back from "Peri." to the start of its line and takes the 19 columns to its left,
        // where n or z would stand.
        const std::string left = text.substr(text.rfind("\r\n", peri) + 2, 19);
        if (std::string(e) == " 1.0000000") {
            EXPECT_EQ(left, std::string(19, ' ')) << "a parabola has no n or z";
            EXPECT_NE(text.find("\r\n                   Node"), std::string::npos);
        } else {
            EXPECT_EQ(left[0], 'z') << "a^1.5 beyond 200: z in place of n and a";
        }
    }
}

TEST(ObjectInfoTest, TitlesMonthsAndListValues)
{
    // A name of digits only loses its leading zeros and gains brackets, but keeps one zero if it
    // has nothing else. A periodic comet's number loses its zeros without brackets, and other
    // names pass through unchanged.
    EXPECT_EQ(ObjectTitle("00433"), "(433)");
    EXPECT_EQ(ObjectTitle("0001P"), "1P");
    EXPECT_EQ(ObjectTitle("123456789012345"), "(123456789012345)") << "kept as text, never an int";
    EXPECT_EQ(ObjectTitle("0000"), "(0)");
    EXPECT_EQ(ObjectTitle("C/2020 F3"), "C/2020 F3");
    EXPECT_EQ(ElementMonthName(5), "May ");
    // A month outside 1 to 12 comes back as its number, not as an index past the names.
    EXPECT_EQ(ElementMonthName(13), "13");
    EXPECT_EQ(ElementMonthName(0), "0");
    std::string v;
    EXPECT_TRUE(FindListValue("M=12.5;obs=30;opp=2", "obs", v));
    EXPECT_EQ(v, "30");
    EXPECT_TRUE(FindListValue("M=12.5;obs=30;opp=2", "M", v));
    EXPECT_EQ(v, "12.5");
    // The key must match a whole name. "xopp" merely ends in it, and in the next case "oppopt"
    // merely begins with it, so the search has to go on to the later entry.
    EXPECT_FALSE(FindListValue("M=12.5;xopp=2", "opp", v));
    EXPECT_TRUE(FindListValue("oppopt=1990-2021;opp=2", "opp", v));
    EXPECT_EQ(v, "2");
}

TEST(ObjectInfoTest, MotionSignsRoundingAndTheWrapAtZeroHours)
{
    // 0.00034 degrees is 1.22 arcseconds, rounded to 1. Falling R.A. is motion to the west,
    // direction 270.
    EXPECT_EQ(MotionLineOf(tagAD{10.0, 5.0}, tagAD{10.0 - 0.00034, 5.0}),
              "Motion/hour  R.A. -1\"  Decl.  0\"  (Dir. 270.0)\r\n");
    // The short way across 0h is 0.002 degrees, or 7.2 arcseconds. The plain difference of
    // -359.998 degrees would give the huge number in the message.
    const std::string wrap = MotionLineOf(tagAD{359.999, 0.0}, tagAD{0.001, 0.0});
    EXPECT_EQ(wrap, "Motion/hour  R.A. +7\"  Decl.  0\"  (Dir. 90.0)\r\n") << "across 0h, not -1295993\"";
}
