// The element files of the chart: records into element sets, the filter of
// the known minor planets, the insertion and removal of records, the
// record look-up and the records of the element editor.
#include "AngleMath.h"
#include "ElementFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

#include "ElementFixtures.inc"

const std::string kFixtures = CHART_FIXTURES;

std::vector<std::string> Records(const std::string& bytes)
{
    std::vector<std::string> out;
    for (size_t at = 0; at + kElementRecordBytes <= bytes.size(); at += kElementRecordBytes) {
        out.push_back(bytes.substr(at, kElementRecordBytes));
    }
    return out;
}

std::string RecordOf(const std::string& file, const std::string& id)
{
    for (const std::string& r : Records(TempDir::ReadBytes(file))) {
        if (ElementRecordIdentifier(r) == id) {
            return r;
        }
    }
    return std::string();
}

ino_t Inode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Observer : public CElementFilterObserver {
public:
    bool Progress(int percent) override
    {
        seen.push_back(percent);
        return cancelAt >= 0 && percent >= cancelAt;
    }
    std::vector<int> seen;
    int cancelAt = -1;
};

const PlaceFixture& Place(const char* id)
{
    for (const PlaceFixture& p : kMinorPlanetPlaces) {
        if (std::string(p.id) == id) {
            return p;
        }
    }
    static PlaceFixture none{"", 0, 0};
    return none;
}

double Separation(double ra1, double dec1, double ra2, double dec2)
{
    double pa = 0.0, d = 0.0;
    AdToPaDist(tagAD{ra1, dec1}, tagAD{ra2, dec2}, &pa, &d);
    return d;
}

}  // namespace

TEST(ElementRecordTest, BlankFieldsTakeTheirDefaults)
{
    std::string rec = RecordOf(kFixtures + "/qcxmpl.eld", "00001");
    ASSERT_EQ(rec.size(), 417u);
    rec.replace(123, 6, "      ");  // equinox
    rec.replace(130, 6, "      ");  // H
    rec.replace(137, 5, "     ");   // slope
    rec.replace(204, 15, std::string(15, ' '));
    tagORBIT o{};
    ParseElementRecord(o, rec);
    EXPECT_EQ(o.equinox, 2000.0);
    EXPECT_EQ(o.H, 6.0);
    EXPECT_EQ(o.G, 10.0);
    EXPECT_EQ(o.A, 0.01);
    EXPECT_EQ(o.C, 1.0);
    EXPECT_EQ(o.epoch, o.T) << "a blank epoch is the perihelion time";
    EXPECT_EQ(o.validFrom, -1e30);
    EXPECT_EQ(o.validTo, 1e30);
    EXPECT_STREQ(o.identifier, "00001          ");
    EXPECT_NEAR(o.q, 2.5490639, 1e-9);
    EXPECT_EQ(FieldToDouble("  12.5", 0, 6, 7.0), 12.5);
    EXPECT_EQ(FieldToDouble("      ", 0, 6, 7.0), 7.0);
    EXPECT_EQ(FieldToDouble("ab", 4, 6, 7.0), 7.0) << "past the end of a short line";
}

TEST(ElementRecordTest, FaultsNameTheRecord)
{
    std::string rec = RecordOf(kFixtures + "/qcxmpl.eld", "00002");
    EXPECT_EQ(ElementRecordFault(rec), "");
    std::string badMonth = rec;
    badMonth.replace(55, 2, "13");
    EXPECT_EQ(ElementRecordFault(badMonth), "00002 Pallas: perihelion month outside 1-12");
    std::string zeroMonth = rec;
    zeroMonth.replace(208, 2, "00");
    EXPECT_NE(ElementRecordFault(zeroMonth).find("epoch month"), std::string::npos);
    std::string badQ = rec;
    badQ.replace(78, 11, "  0.0000000");
    EXPECT_EQ(ElementRecordFault(badQ), "00002 Pallas: perihelion distance not above 0");
    badQ.replace(78, 11, " -1.0000000");
    EXPECT_FALSE(ElementRecordFault(badQ).empty());
}

TEST(ElementFilterTest, KeepsTheMinorPlanetsNearTheFieldAtEitherTime)
{
    TempDir dir;
    const std::string out = dir.file("filtered.eld");
    const PlaceFixture& vesta = Place("00004");
    const double radius = 2.0;
    Observer observer;
    int cancelled = -1;
    std::vector<std::string> rejected;
    // The field holds Vesta at the second time only: 40 days earlier it
    // stood elsewhere.
    ASSERT_EQ(FilterKnownMinorPlanets(&observer, kFixtures + "/qcxmpl.eld", out, kFixtureJd - 40.0, kFixtureJd, 22.0,
                                      FilterCentre{vesta.ra, vesta.dec}, radius, &cancelled, &rejected),
              1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(rejected.empty());
    const std::string kept = TempDir::ReadBytes(out);
    ASSERT_EQ(kept.size() % 417, 0u);
    std::set<std::string> ids;
    for (const std::string& r : Records(kept)) {
        ids.insert(ElementRecordIdentifier(r));
        EXPECT_EQ(r, RecordOf(kFixtures + "/qcxmpl.eld", ElementRecordIdentifier(r))) << "records kept as they are";
    }
    EXPECT_TRUE(ids.count("00004"));
    // Every other minor planet of the list: kept exactly when it is clearly
    // inside at the second time (the first time is checked with Vesta).
    for (const PlaceFixture& p : kMinorPlanetPlaces) {
        const double d = Separation(p.ra, p.dec, vesta.ra, vesta.dec);
        if (d < radius - 0.05) {
            EXPECT_TRUE(ids.count(p.id)) << p.id;
        }
    }
    EXPECT_EQ(observer.seen.back(), 100);

    // Too faint for the limit: nothing kept, the file still written.
    ASSERT_EQ(FilterKnownMinorPlanets(nullptr, kFixtures + "/qcxmpl.eld", out, kFixtureJd, kFixtureJd, -30.0,
                                      FilterCentre{vesta.ra, vesta.dec}, radius, nullptr, nullptr),
              1);
    EXPECT_EQ(TempDir::ReadBytes(out), "");
}

TEST(ElementFilterTest, EveryRecordIsJudgedAndBadOnesNamed)
{
    TempDir dir;
    const std::string source = dir.file("src.eld");
    const std::string out = dir.file("out.eld");
    const PlaceFixture& ceres = Place("00001");
    std::string ceresRec = RecordOf(kFixtures + "/qcxmpl.eld", "00001");
    std::string continuation = ceresRec;
    continuation[0] = '+';
    std::string orphan = ceresRec;
    orphan[0] = '+';
    std::string blank = "N" + std::string(414, ' ') + "\r\n";
    std::string bad = RecordOf(kFixtures + "/qcxmpl.eld", "00002");
    bad.replace(55, 2, "00");
    std::string afterBad = RecordOf(kFixtures + "/qcxmpl.eld", "00001");
    afterBad[0] = '+';
    TempDir::WriteBytes(source, orphan + blank + bad + afterBad + ceresRec + blank + continuation);
    std::vector<std::string> rejected;
    ASSERT_EQ(FilterKnownMinorPlanets(nullptr, source, out, kFixtureJd, kFixtureJd, 22.0,
                                      FilterCentre{ceres.ra, ceres.dec}, 1.0, nullptr, &rejected),
              1);
    EXPECT_EQ(TempDir::ReadBytes(out), ceresRec + continuation)
        << "the kept object with its continuation; blank records skipped";
    EXPECT_EQ(rejected, (std::vector<std::string>{
                            "00001 Ceres: continuation records without their object's first record",
                            "00002 Pallas: perihelion month outside 1-12",
                            "00002 Pallas: continuation records without their object's first record"}))
        << "a passing continuation record is never written behind another object";
}

// Objects of several element sets: the set valid at the field's time is a
// continuation record, judged by its own elements; the places come from an
// independent two-body computation (ElementFixtures.inc).
TEST(ElementFilterTest, ContinuationRecordsAreJudgedByTheirOwnElements)
{
    TempDir dir;
    const std::string source = kFixtures + "/qcxmpl-epochs.eld";
    const std::vector<std::string> records = Records(TempDir::ReadBytes(source));
    ASSERT_EQ(records.size(), std::size(kEpochSets));
    // The objects' records in the file, by first-record index.
    const auto objectOf = [&](const std::string& id) {
        std::string text;
        for (size_t i = 0; i < records.size(); ++i) {
            if (kEpochSets[i].id == id) {
                text += records[i];
            }
        }
        return text;
    };
    for (const EpochSetFixture& set : kEpochSets) {
        // The field on this set's place: its object is kept whole, the
        // others are far away at every set.
        std::string expected;
        for (const EpochSetFixture& other : kEpochSets) {
            if (Separation(other.ra, other.dec, set.ra, set.dec) < 1.0 &&
                expected.find(objectOf(other.id)) == std::string::npos) {
                expected += objectOf(other.id);
            }
        }
        ASSERT_EQ(expected, objectOf(set.id)) << "the fixture's objects stand apart";
        const std::string out = dir.file("out.eld");
        std::vector<std::string> rejected;
        ASSERT_EQ(FilterKnownMinorPlanets(nullptr, source, out, kFixtureJd, kFixtureJd, 22.0,
                                          FilterCentre{set.ra, set.dec}, 0.5, nullptr, &rejected),
                  1);
        EXPECT_EQ(TempDir::ReadBytes(out), expected) << set.id << " set " << set.set;
        EXPECT_TRUE(rejected.empty());
    }
    // A field away from every set keeps nothing.
    const std::string out = dir.file("none.eld");
    ASSERT_EQ(FilterKnownMinorPlanets(nullptr, source, out, kFixtureJd, kFixtureJd, 22.0, FilterCentre{90.0, -60.0},
                                      0.5, nullptr, nullptr),
              1);
    EXPECT_EQ(TempDir::ReadBytes(out), "");
}

TEST(ElementFilterTest, ProgressOfASourceShorterThanOneRecord)
{
    TempDir dir;
    const std::string source = dir.file("short.eld");
    TempDir::WriteBytes(source, "M short line\r\n");
    Observer observer;
    ASSERT_EQ(FilterKnownMinorPlanets(&observer, source, dir.file("out.eld"), kFixtureJd, kFixtureJd, 22.0,
                                      FilterCentre{0, 0}, 1.0, nullptr, nullptr),
              1);
    EXPECT_EQ(observer.seen, std::vector<int>{100}) << "one line of a source counted as one record";
}

TEST(ElementFilterTest, CancelAndMissingSourceLeaveNoFile)
{
    TempDir dir;
    const std::string out = dir.file("out.eld");
    Observer observer;
    observer.cancelAt = 50;
    int cancelled = 0;
    EXPECT_EQ(FilterKnownMinorPlanets(&observer, kFixtures + "/qcxmpl.eld", out, kFixtureJd, kFixtureJd, 22.0,
                                      FilterCentre{0, 0}, 180.0, &cancelled, nullptr),
              0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << "no temporary file left";

    EXPECT_EQ(FilterKnownMinorPlanets(nullptr, dir.file("none.eld"), out, kFixtureJd, kFixtureJd, 22.0,
                                      FilterCentre{0, 0}, 1.0, &cancelled, nullptr),
              0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ShiftElementRecordsTest, InsertsAndRemovesByReplacingTheFile)
{
    TempDir dir;
    const std::string file = dir.file("qcxcmt.eld");
    const std::string original = TempDir::ReadBytes(kFixtures + "/qcxcmt.eld");
    TempDir::WriteBytes(file, original);
    const ino_t before = Inode(file);

    EXPECT_EQ(ShiftElementRecords(file, 418, 1), 0) << "not a record boundary";
    EXPECT_EQ(ShiftElementRecords(file, 417, 0), 1);
    EXPECT_EQ(Inode(file), before) << "count 0 touches nothing";
    EXPECT_EQ(ShiftElementRecords(file, static_cast<long long>(original.size()) - 417, -2), 0)
        << "removal past the end";
    EXPECT_EQ(TempDir::ReadBytes(file), original);

    ASSERT_EQ(ShiftElementRecords(file, 417, 2), 1);
    EXPECT_NE(Inode(file), before) << "a new file renamed over the old";
    const std::string blank = "N" + std::string(414, ' ') + "\r\n";
    EXPECT_EQ(TempDir::ReadBytes(file), original.substr(0, 417) + blank + blank + original.substr(417));
    ASSERT_EQ(ShiftElementRecords(file, 417, -2), 1);
    EXPECT_EQ(TempDir::ReadBytes(file), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

TEST(ElementLookupTest, FindsTheRecordValidAtTheDate)
{
    TempDir dir;
    const std::string file = dir.file("c.eld");
    std::string first = RecordOf(kFixtures + "/qcxcmt.eld", "0002P");
    std::string second = first;
    first.replace(220, 15, "20000101.00000 ");
    first.replace(236, 15, "20200101.00000 ");
    second.replace(220, 15, "20200101.00000 ");
    second.replace(52, 1, "9");
    TempDir::WriteBytes(file, first + second);
    CElementLookup lookup;
    lookup.SetFile(file);
    ASSERT_EQ(lookup.FindRecord("0002P", 2455000.5), 1);
    EXPECT_EQ(lookup.Record(), first.substr(0, 415));
    ASSERT_EQ(lookup.FindRecord("0002P", 2460000.5), 1) << "outside the first: the next of the identifier";
    EXPECT_EQ(lookup.Record(), second.substr(0, 415));
    std::string field;
    EXPECT_EQ(lookup.GetField(16, field), 1);
    EXPECT_EQ(field, "0002P          ");
    EXPECT_EQ(lookup.GetField(20, field), 0);
    EXPECT_EQ(lookup.FindRecord("0002", 2460000.5), 0);
    EXPECT_EQ(lookup.GetField(2, field), 0) << "nothing found, no field";
}

TEST(ElementEditorRecordsTest, NewRecordsAndMarks)
{
    const std::string mp = NewElementRecord('M', 2024);
    ASSERT_EQ(mp.size(), 417u);
    EXPECT_EQ(mp.substr(51, 4), "2024");
    EXPECT_EQ(mp.substr(67, 4), " 0.0");
    EXPECT_EQ(mp.substr(137, 5), " 0.23");
    EXPECT_EQ(mp.substr(415), "\r\n");
    const std::string comet = NewElementRecord('C', 2024);
    EXPECT_EQ(comet.substr(137, 5), "10.0 ");
    EXPECT_EQ(comet.substr(67, 4), " 1.0");

    std::vector<std::string> records{"Cshort", std::string(500, 'x')};
    MarkEditedRecords(records);
    EXPECT_EQ(records[0].size(), 417u);
    EXPECT_EQ(records[0][414], '*');
    EXPECT_EQ(records[1][0], '+');
    EXPECT_EQ(records[1].size(), 417u);

    TempDir dir;
    const std::string file = dir.file("m.eld");
    const std::string original = TempDir::ReadBytes(kFixtures + "/qcxmpl.eld").substr(0, 3 * 417);
    TempDir::WriteBytes(file, original);
    EXPECT_EQ(ReadObjectRecords(file, 417).size(), 1u);
    ASSERT_EQ(WriteElementRecords(file, 417, 1, records), 1);
    EXPECT_EQ(TempDir::ReadBytes(file), original.substr(0, 417) + records[0] + records[1] + original.substr(834));
    EXPECT_EQ(ReadObjectRecords(file, 417).size(), 2u) << "the object and its continuation record";
    EXPECT_EQ(WriteElementRecords(file, 418, 1, records), 0);
}
