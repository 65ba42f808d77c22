/*
 * Runs CUsnoReader on small zone files written into temporary folders and checks which stars come
 * back, what magnitudes they carry and what the user is asked. Write sorts stars into zone files,
 * Read calls ReadStars and copies its list, and Positions turns both sides into sets so that order
 * does not matter. SetPaths must come before a read, and the fixture or the test itself sees to
 * that. Prompts go through CScopedMessageBoxAnswer, so a request for a disc becomes a count and a
 * text to compare.
 */
#include "CUsnoReader.h"
#include "CatalogFixtures.h"
#include "MessageBox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

namespace {

using fixtures::UsnoStar;
using fixtures::UsnoMagWord;

// GoogleTest builds a new fixture object for each test, so no test inherits the folder, the
// catalogue name or the stars of another.
class UsnoReaderTest : public ::testing::Test {
protected:
    void SetUp() override { reader.SetPaths(dir.path().c_str(), dir.path().c_str()); }

    // Writes the stars into the zones their declinations fall in; each zone
    // listed in zones is written even without stars.
    void Write(const std::vector<UsnoStar>& stars, std::set<int> zones = {})
    {
        // The set merges the zones asked for with those the stars need, so each zone is written
        // once, with all of its stars together.
        for (const UsnoStar& s : stars) {
            zones.insert(fixtures::UsnoZone(s.dec));
        }
        for (int z : zones) {
            std::vector<UsnoStar> inZone;
            for (const UsnoStar& s : stars) {
                if (fixtures::UsnoZone(s.dec) == z) {
                    inZone.push_back(s);
                }
            }
            // Writing a zone again replaces its files. The magnitude test relies on this: it
            // writes one star per round into the same zone and expects one star at most.
            fixtures::WriteUsnoZone(dir.path().string(), z, inZone);
        }
    }

    // Result 1 stands for a completed read, 0 for one that was cancelled or failed. The check is
    // an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::vector<CatalogStar> Read(double ra, double dec, double radius, double limit, int expectedResult = 1)
    {
        CatalogStar* list = nullptr;
        // Starting at -1 shows whether the reader sets the count; if it stays negative, the copy
        // below takes no stars.
        int count = -1;
        EXPECT_EQ(reader.ReadStars(&list, &count, ra, dec, radius, 0, limit), expectedResult)
            << ra << " " << dec << " " << radius;
        return std::vector<CatalogStar>(list, list + std::max(count, 0));
    }

    // Positions are rounded to thousandths of a degree, so 359.9 becomes 359900 whatever the last
    // bits of the double are. Equal places merge into one entry, hence tests that care about the
    // number of stars check size() instead.
    static std::set<std::pair<long, long>> Positions(const std::vector<CatalogStar>& stars)
    {
        std::set<std::pair<long, long>> p;
        for (const CatalogStar& s : stars) {
            p.insert({std::lround(s.ra * 1000), std::lround(s.dec * 1000)});
        }
        return p;
    }

    // Must round with the same factor as the overload above, since the tests compare the two sets
    // directly.
    static std::set<std::pair<long, long>> Positions(const std::vector<UsnoStar>& stars)
    {
        std::set<std::pair<long, long>> p;
        for (const UsnoStar& s : stars) {
            p.insert({std::lround(s.ra * 1000), std::lround(s.dec * 1000)});
        }
        return p;
    }

    // Declared before the reader, so it is destroyed after it and the folder outlives the object
    // that reads from it.
    TempDir dir;
    CUsnoReader reader;
};

const std::int32_t kMag12 = UsnoMagWord(120, 110);

// Only the zones named are written: a reader that opened another one would
// ask for its disc.
TEST_F(UsnoReaderTest, ReadsTheZonesThatHoldTheField)
{
    struct Case { double ra, dec, radius; std::vector<UsnoStar> stars; };
    // Zones are 7.5° high, counted from the south pole, and the radius argument acts as the full
    // width of the field. For Dec 0 and 8.0 the band is -4 to +4, and (86 / 7.5, 94 / 7.5) gives
    // zones 11 and 12.
    const Case cases[] = {
        {40.0, -89.0, 2.0, {{40.0, -89.5, kMag12}, {40.2, -88.0, kMag12}}},           // zone 0 only
        {40.0, 89.0, 2.0, {{40.0, 89.5, kMag12}, {40.3, 88.0, kMag12}}},              // zone 23 only
        {40.0, 0.0, 8.0, {{40.0, -3.0, kMag12}, {40.5, 3.0, kMag12}}},                // zones 11 and 12
        {40.0, -56.0, 1.0, {{40.0, -56.2, kMag12}}},                                   // zone 4
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps zone files of an earlier case from hiding a wrong zone
        // choice.
        TempDir fresh;
        reader.SetPaths(fresh.path().c_str(), fresh.path().c_str());
        std::set<int> zones;
        for (const UsnoStar& s : c.stars) {
            // Two stars of one zone lead to two identical writes of that zone, each holding both
            // stars.
            const int z = fixtures::UsnoZone(s.dec);
            std::vector<UsnoStar> inZone;
            std::copy_if(c.stars.begin(), c.stars.end(), std::back_inserter(inZone),
                         [&](const UsnoStar& t) { return fixtures::UsnoZone(t.dec) == z; });
            fixtures::WriteUsnoZone(fresh.path().string(), z, inZone);
        }
        // Cancel ends the read at the first prompt, so opening a wrong zone fails the test instead
        // of asking again and again.
        CScopedMessageBoxAnswer answer(IDCANCEL);
        EXPECT_EQ(Positions(Read(c.ra, c.dec, c.radius, 15.0)), Positions(c.stars)) << c.dec;
        EXPECT_EQ(answer.Count(), 0) << c.dec;
    }
}

// The magnitude is taken from the thousands of the word without its sign: 1150120 / 1000 = 1150,
// and the last three digits, 150, mean 15.0. Values up to 250 count as magnitudes, 251 and above
// drop the star, and the limit itself is excluded. INT_MIN is included because its negation does
// not fit into 32 bits.
TEST_F(UsnoReaderTest, MagnitudeWordsAndTheStrictLimit)
{
    struct Case { std::int32_t word; double limit; bool kept; double mag; };
    const Case cases[] = {
        {123456789, 99.0, false, 0},       // B = 456: no magnitude
        {-1150120, 15.1, true, 15.0},      // B = 150
        {-1150120, 15.0, false, 0},        // not below the limit
        {1149000, 15.0, true, 14.9},
        {1149000, 14.9, false, 0},
        {0, 1.0, true, 0.0},
        {250999, 99.0, true, 25.0},
        {251000, 99.0, false, 0},          // B = 251
        {INT_MIN, 99.0, false, 0},         // B = 483
        {-1000000, 5.0, true, 0.0},        // B = 0
    };
    for (const Case& c : cases) {
        Write({{100.0, 10.0, c.word}});
        const auto got = Read(100.0, 10.0, 1.0, c.limit);
        // An ASSERT, because got[0] is read next and must exist.
        ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.word << " limit " << c.limit;
        if (c.kept) {
            EXPECT_FLOAT_EQ(got[0].mag, static_cast<float>(c.mag)) << c.word;
            EXPECT_NEAR(got[0].ra, 100.0, 1e-9);
            EXPECT_NEAR(got[0].dec, 10.0, 1e-9);
        }
    }
}

// The field is 1.0° wide, so it reaches 0.5° to each side. Around 0.2 that is 359.7 to 0.7, which
// takes 359.9 and 0.6 but not 359.6. The star at 180.0 would show up if the range were read the
// long way round.
TEST_F(UsnoReaderTest, RangesAcrossZeroHoursAreReadOnBothSides)
{
    const std::vector<UsnoStar> stars = {
        {359.9, 0.5, kMag12}, {0.1, 0.5, kMag12}, {0.6, 0.5, kMag12}, {359.6, 0.5, kMag12}, {180.0, 0.5, kMag12},
        {0.0, 0.5, kMag12},
    };
    Write(stars);
    // The expected stars have magnitude word 0, as Positions compares right ascension and
    // declination alone.
    struct Case { double ra; std::vector<UsnoStar> expected; };
    const Case cases[] = {
        {0.2, {{359.9, 0.5, 0}, {0.1, 0.5, 0}, {0.6, 0.5, 0}, {0.0, 0.5, 0}}},
        {359.8, {{359.9, 0.5, 0}, {0.1, 0.5, 0}, {359.6, 0.5, 0}, {0.0, 0.5, 0}}},
        {0.0, {{359.9, 0.5, 0}, {0.1, 0.5, 0}, {359.6, 0.5, 0}, {0.0, 0.5, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Positions(Read(c.ra, 0.5, 1.0, 15.0)), Positions(c.expected)) << c.ra;
    }
}

// Away from the equator a field covers more right ascension than its width. At Dec 61 half the
// width, 1.0°, spans about 1.0 / cos 61° = 2.06° in right ascension, so a star 1.5° along is still
// inside.
TEST_F(UsnoReaderTest, FieldsNearThePolesAndAtHighDeclination)
{
    struct Case { double ra, dec, radius; UsnoStar star; };
    const Case cases[] = {
        {10.0, 89.5, 2.0, {200.0, 89.9, kMag12}},    // across the north pole
        {10.0, -89.6, 2.0, {250.0, -89.9, kMag12}},  // across the south pole
        {100.0, 61.0, 2.0, {101.5, 61.0, kMag12}},   // 0.73° away, 1.5° in right ascension
        {1.0, 72.0, 2.0, {358.5, 72.1, kMag12}},     // and across 0h
    };
    for (const Case& c : cases) {
        // Guards the test data itself: each star has to lie within half the width, or its absence
        // would prove nothing.
        ASSERT_LT(fixtures::Separation(c.ra, c.dec, c.star.ra, c.star.dec), c.radius / 2);
        TempDir fresh;
        reader.SetPaths(fresh.path().c_str(), fresh.path().c_str());
        // Just the star's zone exists. Without a handler a prompt for another zone is answered
        // with Cancel, and Read then reports the result 0.
        fixtures::WriteUsnoZone(fresh.path().string(), fixtures::UsnoZone(c.star.dec), {c.star});
        EXPECT_EQ(Positions(Read(c.ra, c.dec, c.radius, 15.0)), Positions(std::vector<UsnoStar>{c.star}))
            << c.ra << " " << c.dec;
    }
}

TEST_F(UsnoReaderTest, CatalogueKindFollowsTheSizeOfTheFirstZoneFile)
{
    EXPECT_STREQ(reader.GetCatalogueName(), "");
    Write({{10.0, 88.0, kMag12}});
    // The stars are not looked at here; the read is needed because the name stays empty until a
    // zone has been opened.
    Read(10.0, 88.0, 1.0, 15.0);
    EXPECT_STREQ(reader.GetCatalogueName(), "USNO-SA2.0");
    // Clear forgets the catalogue kind, so the next read has to judge the new file size afresh.
    reader.Clear();
    EXPECT_STREQ(reader.GetCatalogueName(), "");

    // Zone 23 is USNO-SA2.0 up to 2 × 2858460 bytes.
    fixtures::WriteUsnoZone(dir.path().string(), 23, {{10.0, 88.0, kMag12}}, 2 * 2858460 / 12);
    // With 12 bytes a record, 2 * 2858460 / 12 = 476410 records take the star file to the bound.
    // The added records must not appear among the stars found.
    const auto got = Read(10.0, 88.0, 1.0, 15.0);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_STREQ(reader.GetCatalogueName(), "USNO-A2.0");
}

TEST_F(UsnoReaderTest, MissingIndexAsksForTheDiscAndHeadlessAnswerIsCancel)
{
    // Zone 15 (Dec +22.5 .. +30) is on disc 11.
    ASSERT_EQ(fixtures::UsnoZone(25.0), 15);
    {
        // No handler installed: the prompt answers its default button.
        const auto got = Read(50.0, 25.0, 1.0, 15.0, 0);
        EXPECT_TRUE(got.empty());
    }
    {
        // Gives the same default answer as the case without a handler, but lets the request be
        // counted and its text examined.
        CScopedMessageBoxAnswer answer([](const MessageBoxRequest& r) { return DefaultMessageBoxAnswer(r.type); });
        Read(50.0, 25.0, 1.0, 15.0, 0);
        ASSERT_EQ(answer.Count(), 1);
        const std::string drive = dir.path().string();
        EXPECT_EQ(answer.Last().text, "USNO-A2.0 disk#11 をドライブ" + drive + "にセットしてください。");
        EXPECT_EQ(answer.Last().type & MB_TYPEMASK, MB_OKCANCEL);
        EXPECT_EQ(DefaultMessageBoxAnswer(answer.Last().type), IDCANCEL);
    }
    {
        // OK without the disc asks again; Cancel then ends the read.
        int asked = 0;
        // The counter makes the second answer differ from the first; a steady OK would keep the
        // question coming back.
        CScopedMessageBoxAnswer answer([&](const MessageBoxRequest&) { return ++asked == 1 ? IDOK : IDCANCEL; });
        EXPECT_TRUE(Read(50.0, 25.0, 1.0, 15.0, 0).empty());
        EXPECT_EQ(answer.Count(), 2);
        EXPECT_STREQ(reader.GetCatalogueName(), "");
    }
    {
        // The disc goes in while the question is shown.
        CScopedMessageBoxAnswer answer([&](const MessageBoxRequest&) {
            // The files are written before OK is returned, so the reader's next look at the folder
            // finds them and the read completes.
            Write({{50.0, 25.0, kMag12}});
            return IDOK;
        });
        EXPECT_EQ(Read(50.0, 25.0, 1.0, 15.0).size(), 1u);
        EXPECT_EQ(answer.Count(), 1);
    }
}

TEST_F(UsnoReaderTest, DrivePartOfAWindowsStyleFolder)
{
    // One path ends in a backslash and one does not; the prompt is to show just the drive, Q:, for
    // such folders.
    reader.SetPaths("Q:\\USNO", "Q:\\USNO\\");
    CScopedMessageBoxAnswer answer(IDCANCEL);
    Read(50.0, 25.0, 1.0, 15.0, 0);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, "USNO-A2.0 disk#11 をドライブQ:にセットしてください。");
}

TEST_F(UsnoReaderTest, MalformedZoneFilesGiveAnError)
{
    const std::string acc = dir.file("ZONE0750.ACC");
    const std::string cat = dir.file("ZONE0750.CAT");
    // Returns the index lines from up to but not including to, with their line ends. It reads the
    // file when called, so it belongs inside the damage functions, which run after the zone is
    // written.
    auto accLines = [&](int from, int to) {
        std::string text = TempDir::ReadBytes(acc);
        std::string out;
        int line = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            // Relies on a newline at the end of each line: without one, npos + 1 would send pos
            // back to 0.
            const size_t end = text.find('\n', pos) + 1;
            if (line >= from && line < to) out += text.substr(pos, end - pos);
            pos = end;
            ++line;
        }
        return out;
    };

    struct Case { const char* what; std::function<void()> damage; int result; size_t stars; };
    const Case cases[] = {
        {"intact", [] {}, 1, 2},
        {"97 index lines", [&] { TempDir::WriteBytes(acc, TempDir::ReadBytes(acc) + "24.00 3 0\n"); }, 1, 2},
        {"blank lines", [&] { TempDir::WriteBytes(acc, "\n" + TempDir::ReadBytes(acc) + "\n  \n"); }, 1, 2},
        {"98 index lines",
         [&] { TempDir::WriteBytes(acc, TempDir::ReadBytes(acc) + "24.00 3 0\n24.25 3 0\n"); }, 0, 0},
        {"95 index lines", [&] { TempDir::WriteBytes(acc, accLines(0, 95)); }, 0, 0},
        {"line without a record number", [&] { TempDir::WriteBytes(acc, "0.00\n" + accLines(1, 96)); }, 0, 0},
        {"line with words", [&] { TempDir::WriteBytes(acc, "zero one two\n" + accLines(1, 96)); }, 0, 0},
        {"record number 0", [&] { TempDir::WriteBytes(acc, " 0.00 0 0\n" + accLines(1, 96)); }, 0, 0},
        {"first record beyond the file",  // the 9.75h bin is where the read starts
         [&] { TempDir::WriteBytes(acc, accLines(0, 39) + " 9.75 99999 5\n" + accLines(40, 96)); }, 0, 0},
        // Found by fuzzing: start + count of the last bin overflowed.
        {"last bin with the largest count",
         [&] { TempDir::WriteBytes(acc, accLines(0, 95) + "23.75 3 9223372036854775807\n"); }, 0, 0},
        {"first record at the largest number",
         [&] { TempDir::WriteBytes(acc, accLines(0, 95) + "23.75 9223372036854775807 0\n"); }, 0, 0},
        {"star file with a partial record",
         [&] { TempDir::WriteBytes(cat, TempDir::ReadBytes(cat) + "12345"); }, 0, 0},
        {"missing star file", [&] { std::filesystem::remove(cat); }, 0, 0},
    };
    for (const Case& c : cases) {
        // Zone 10 (Dec -15 .. -7.5), two stars in the 10h bin.
        fixtures::WriteUsnoZone(dir.path().string(), 10, {{150.0, -10.0, kMag12}, {150.2, -10.1, kMag12}});
        // Comes after the zone is written anew, so each case starts from whole files and carries
        // one damage.
        c.damage();
        CScopedMessageBoxAnswer answer(IDCANCEL);
        CatalogStar* list = nullptr;
        int count = -1;
        // Calls the reader directly so that the count can be checked after a failure too: it must
        // be 0, not the -1 set above.
        EXPECT_EQ(reader.ReadStars(&list, &count, 150.1, -10.0, 2.0, 0, 15.0), c.result) << c.what;
        EXPECT_EQ(static_cast<size_t>(count), c.stars) << c.what;
        // Damage is an error, not a missing disc: no prompt may appear, even where the star file
        // is gone but its index is there.
        EXPECT_EQ(answer.Count(), 0) << c.what;
    }
}

TEST_F(UsnoReaderTest, ZoneFileNamesAreMatchedWithoutRegardToCase)
{
    fixtures::WriteUsnoZone(dir.path().string(), 10, {{150.0, -10.0, kMag12}});
    std::filesystem::rename(dir.file("ZONE0750.ACC"), dir.file("zone0750.acc"));
    std::filesystem::rename(dir.file("ZONE0750.CAT"), dir.file("zone0750.cat"));
    EXPECT_EQ(Read(150.0, -10.0, 1.0, 15.0).size(), 1u);
}

// The second read must give 2 stars again, not 4: results are not added to those of the read
// before.
TEST_F(UsnoReaderTest, EachReadHoldsOnlyItsOwnStars)
{
    Write({{150.0, -10.0, kMag12}, {150.1, -10.0, kMag12}});
    EXPECT_EQ(Read(150.0, -10.0, 1.0, 15.0).size(), 2u);
    EXPECT_EQ(Read(150.0, -10.0, 1.0, 15.0).size(), 2u);
}

}  // namespace
