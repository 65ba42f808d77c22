// The default sky and the star catalogue files: the .sxs layout written and
// read back, its spatial index against a plain walk of every star, malformed
// files refused; the kstars-data readers on small files of each form; the
// Sun, the Moon and the planets against astropy (SolarFixtures.inc, made by
// tests/tools/solar_fixtures.py).
#include "COmbSkyData.h"
#include "COmbStarCatalog.h"
#include "OmbConstellations.h"
#include "OmbSolarSystem.h"
#include "SkySeparation.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <random>
#include <algorithm>
#include <iterator>
#include <set>

#include "ChartFixtures.inc"
#include "SolarFixtures.inc"

namespace {

// Binary mode keeps the bytes as given. The stream closes on return, so the file is complete
// before a reader opens it.
void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// The same seed gives the same list on each run, so two calls with equal arguments agree. The
// result holds n + 4 stars, because four fixed ones are added at the end.
std::vector<OmbStar> RandomStars(unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ra(0.0, 360.0);
    std::uniform_real_distribution<double> z(-1.0, 1.0);
    std::uniform_real_distribution<double> mag(-1.0, 16.0);
    std::vector<OmbStar> stars;
    for (int i = 0; i < n; ++i) {
        OmbStar s;
        s.ra = ra(rng);
        // Drawing the sine of the declination evenly spreads the stars evenly over the sphere,
        // while drawing the angle itself would crowd them at the poles. A z of 0.5 becomes 30
        // degrees.
        s.dec = std::asin(z(rng)) / kDeg;
        // Magnitudes are whole hundredths, so that a stored value can be compared almost exactly
        // after reading.
        s.mag = std::round(mag(rng) * 100.0) / 100.0;
        // The other stars get a bv between -0.1 and 1.6, so 99.0 stands clearly apart. The round
        // trip has to return it unchanged.
        s.bv = (i % 3 == 0) ? 99.0 : std::round(mag(rng) * 10.0) / 100.0;
        // Proper motions are small whole numbers, -2 to 2 here and 0 to -6 below, which lets the
        // round trip compare them without a tolerance.
        s.pmRa = (i % 5) - 2;
        s.pmDec = -(i % 7);
        stars.push_back(s);
    }
    // Stars on the poles and at 0h, the places where zones and right
    // ascension ranges wrap.
    stars.push_back(OmbStar{0.0, 90.0, 5.0, 99.0, 0.0, 0.0});
    stars.push_back(OmbStar{123.0, -90.0, 5.0, 99.0, 0.0, 0.0});
    stars.push_back(OmbStar{0.0, 0.0, 5.0, 99.0, 0.0, 0.0});
    stars.push_back(OmbStar{359.99999, 0.5, 5.0, 99.0, 0.0, 0.0});
    return stars;
}

TEST(StarCatalogueTest, FileRoundTripKeepsEveryStarWithinTheLayoutsResolution)
{
    TempDir dir;
    const std::vector<OmbStar> stars = RandomStars(3, 2000);
    const std::string path = dir.file("GSC-ACT.sxs");
    ASSERT_TRUE(COmbStarCatalog::Write(path, stars));
    COmbStarCatalog cat;
    std::string error;
    ASSERT_TRUE(cat.Open(path, &error)) << error;
    ASSERT_EQ(cat.Count(), stars.size());
    double faintest = -99.0;
    for (const OmbStar& s : stars) {
        faintest = std::max(faintest, s.mag);
    }
    EXPECT_NEAR(cat.FaintestMagnitude(), faintest, 1e-5);
    // Every star comes back, at its place to 1e-7 degree, with its magnitude.
    for (const OmbStar& s : stars) {
        // The cone may hold a neighbour, so a hit must agree in both magnitude and place. Exactly
        // one is wanted: zero would mean a lost star and two a star stored or reported twice.
        int hits = 0;
        cat.Query(CSkyFrame::ToVector(s.ra, s.dec), 1e-5, -99.0, 99.0, [&](const OmbStar& got) {
            hits += std::fabs(got.mag - s.mag) < 1e-9 && Separation(got.ra, got.dec, s.ra, s.dec) < 1e-7;
        });
        EXPECT_EQ(hits, 1) << s.ra << " " << s.dec;
    }
    size_t found = 0;
    // Star 5 is a useful sample: 5 is not divisible by 3, so it has a real bv, and its proper
    // motions are -2 and -5, both nonzero.
    cat.Query(CSkyFrame::ToVector(stars[5].ra, stars[5].dec), 1e-4, -99.0, 99.0, [&](const OmbStar& s) {
        EXPECT_NEAR(s.ra, stars[5].ra, 1e-7);
        EXPECT_NEAR(s.dec, stars[5].dec, 1e-7);
        EXPECT_NEAR(s.mag, stars[5].mag, 1e-9);
        // The value 99.0 must come back exactly. An ordinary bv may differ by half a thousandth.
        EXPECT_NEAR(s.bv, stars[5].bv, stars[5].bv > 50 ? 0.0 : 5e-4);
        EXPECT_EQ(s.pmRa, stars[5].pmRa);
        EXPECT_EQ(s.pmDec, stars[5].pmDec);
        ++found;
    });
    EXPECT_EQ(found, 1u);
}

TEST(StarCatalogueTest, IndexFindsExactlyWhatAWalkOfEveryStarFinds)
{
    const std::vector<OmbStar> stars = RandomStars(5, 20000);
    COmbStarCatalog cat;
    cat.Build(stars);
    struct Cone {
        double ra, dec, radius, brighter, limit;
    };
    // The cones are placed where an index can go wrong: across 0h from both sides, over each pole,
    // wider than a hemisphere, the whole sphere, and one so small that it may hold no star.
    const Cone cones[] = {
        {150.25, 12.5, 2.0, -99, 99},  {0.1, 0.0, 3.0, -99, 99},    {359.9, -10.0, 5.0, -99, 12},
        {10.0, 89.5, 3.0, -99, 99},     {200.0, -88.0, 4.0, 6, 14},  {45.0, 30.0, 60.0, -99, 6.0},
        {0.0, 0.0, 180.0, -99, 6.0},    {300.0, 70.0, 25.0, 8.99, 11}, {180.0, 0.0, 0.05, -99, 99},
        {90.0, 45.0, 89.0, 4.0, 8.0},  {270.0, -45.0, 120.0, -99, 3.0},
    };
    for (const Cone& c : cones) {
        // (declination, right ascension) of every star in the cone, sorted.
        std::vector<std::pair<double, double>> expected;
        for (const OmbStar& s : stars) {
            const double m = std::round(s.mag * 100.0) / 100.0;
            // The brighter bound is exclusive and the limit inclusive, so ranges that meet share
            // no star: with 8.99 to 11, a star of 8.99 is out and one of 9.00 is in. The rim of
            // 1e-6 degree is left out here and in the query's callback, because rounding could put
            // a star there on either side.
            if (Separation(s.ra, s.dec, c.ra, c.dec) <= c.radius - 1e-6 && m <= c.limit && m > c.brighter) {
                expected.emplace_back(s.dec, s.ra);
            }
        }
        std::vector<std::pair<double, double>> got;
        // Query returns how many stars it looked at, which can exceed the number it passes on.
        // That figure measures the index below.
        size_t looked = cat.Query(CSkyFrame::ToVector(c.ra, c.dec), c.radius, c.brighter, c.limit, [&](const OmbStar& s) {
            if (Separation(s.ra, s.dec, c.ra, c.dec) <= c.radius - 1e-6) {
                got.emplace_back(s.dec, s.ra);
            }
        });
        // The catalogue reports stars in its own order, so both lists are sorted before they are
        // compared pair by pair.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), expected.size()) << c.ra << " " << c.dec << " r " << c.radius;
        for (size_t i = 0; i < got.size(); ++i) {
            // Stored places are rounded to the layout's resolution, so pairs are compared by
            // distance and not for equality.
            EXPECT_LT(Separation(got[i].second, got[i].first, expected[i].second, expected[i].first), 1e-6);
        }
        if (c.radius <= 5.0) {
            // A small field reads a small part of the catalogue.
            EXPECT_LT(looked, stars.size() / 50) << c.ra << " " << c.dec;
        }
    }
}

TEST(StarCatalogueTest, MalformedFilesAreRefused)
{
    TempDir dir;
    // One good image is packed once, and each case spoils its own copy, so a single fault is
    // tested at a time.
    const std::vector<unsigned char> good = COmbStarCatalog::Pack(RandomStars(7, 50));
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> spoil;
    };
    const Case cases[] = {
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }},
        {"wrong magic", [](std::vector<unsigned char>& b) { b[0] = 'X'; }},
        {"cut short", [](std::vector<unsigned char>& b) { b.resize(b.size() - 3); }},
        {"one byte more", [](std::vector<unsigned char>& b) { b.push_back(0); }},
        {"star count too large", [](std::vector<unsigned char>& b) { b[20] = 0xFF; }},
        {"zone table out of order", [](std::vector<unsigned char>& b) {
             // The second entry of the table of layer 0 above the count.
             const size_t layers = b[16];
             // The tables start after 32 bytes of header and 4 bytes for each layer, and another 4
             // skip the first entry. With 3 layers the second entry would be at 32 + 12 + 4 = 48.
             // Filling two of its bytes puts it far above the 54 stars in the file.
             b[32 + 4 * layers + 4] = 0xFF;
             b[32 + 4 * layers + 5] = 0xFF;
         }},
        {"no zones", [](std::vector<unsigned char>& b) { std::memset(&b[12], 0, 4); }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        c.spoil(bytes);
        const std::string path = dir.file(std::string(c.name) + ".sxs");
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        COmbStarCatalog cat;
        std::string error;
        // A refusal has three parts: Open returns false, the catalogue stays closed, and the error
        // text says something.
        EXPECT_FALSE(cat.Open(path, &error)) << c.name;
        EXPECT_FALSE(cat.IsOpen()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    COmbStarCatalog cat;
    // On Linux a folder can be opened for reading, so a successful open alone does not prove that
    // the path is a file. These two calls also show that the error argument may be left out.
    EXPECT_FALSE(cat.Open(dir.path().string())) << "a folder";
    EXPECT_FALSE(cat.Open(dir.file("none.sxs")));
}

// A star file that changes on disk while a catalogue has it open: cut short,
// overwritten in place, replaced, removed. Reading it never ends the
// process (a mapped file cut short would raise SIGBUS at the next read);
// Refresh() reads a changed file again, keeps the one opened while it is
// intact and what its path names cannot be read, and otherwise holds no
// stars until the path names a good file again.
TEST(StarCatalogueTest, AFileChangedUnderAnOpenCatalogueIsReadAgainKeptOrLeftOut)
{
    using State = COmbStarCatalog::FileState;
    // The two catalogues hold 6004 and 304 stars, so the count alone tells which one a query has
    // read.
    const std::vector<OmbStar> before = RandomStars(11, 6000);  // six blocks of records
    const std::vector<OmbStar> after = RandomStars(12, 300);
    const std::vector<unsigned char> afterBytes = COmbStarCatalog::Pack(after);
    const std::string junk(5000, 'x');
    // Truncating and writing keeps the same file behind the path, so a catalogue that has it open
    // sees its own data change. The old stars are lost, and the outcome is ReadAgain or
    // Unreadable.
    auto inPlace = [](const std::string& path, const std::string& data) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);  // same file, new content
        out << data;
    };
    // A rename puts a different file at the path, while the one already open stays whole. That is
    // why junk renamed into place ends in KeptOld, but junk written in place ends in Unreadable.
    auto renamedOver = [](const std::string& path, const std::string& data) {
        WriteFile(path + ".new", data);
        std::filesystem::rename(path + ".new", path);
    };
    using Fault = COmbStarCatalog::Fault;
    // The state, star count and fault are those expected after Refresh, not while the change is
    // going on.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        State state;
        size_t stars;  // whole sky after the change
        Fault fault;
    };
    const std::string afterText(afterBytes.begin(), afterBytes.end());
    const size_t all = before.size();
    const Case cases[] = {
        {"cut to half in place",
         [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), std::filesystem::file_size(p) / 2), 0); },
         State::Unreadable, 0, Fault::NotCatalogue},
        {"cut to nothing", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, State::Unreadable, 0,
         Fault::NotCatalogue},
        {"junk written over it", [&](const std::string& p) { inPlace(p, junk); }, State::Unreadable, 0,
         Fault::NotCatalogue},
        {"another catalogue copied over it", [&](const std::string& p) { inPlace(p, afterText); }, State::ReadAgain,
         after.size(), Fault::None},
        {"another catalogue renamed over it", [&](const std::string& p) { renamedOver(p, afterText); },
         State::ReadAgain, after.size(), Fault::None},
        {"junk renamed over it", [&](const std::string& p) { renamedOver(p, junk); }, State::KeptOld, all,
         Fault::NotCatalogue},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }, State::KeptOld, all, Fault::Missing},
        {"a folder in its place",
         [](const std::string& p) {
             // Removing a file takes away its name only. Its content lives on for whoever has it
             // open, so the old stars can be kept whatever now stands at the path.
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         State::KeptOld, all, Fault::Folder},
        {"a FIFO in its place",
         [](const std::string& p) {
             std::filesystem::remove(p);
             // An ordinary open of a FIFO for reading waits until someone writes to it. Refresh
             // has to recognise the FIFO without waiting like that, or this case would hang.
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         State::KeptOld, all, Fault::Fifo},
        {"a link to /dev/null in its place",
         [](const std::string& p) {
             std::filesystem::remove(p);
             // Following the link leads to a device, which is neither a folder nor a FIFO and so
             // gets the general fault for what is not a regular file.
             std::filesystem::create_symlink("/dev/null", p);
         },
         State::KeptOld, all, Fault::NotRegular},
    };
    const CSkyFrame::Vec pole = CSkyFrame::ToVector(0.0, 90.0);
    // A radius of 180 degrees about a pole takes in the whole sphere, and the magnitude bounds lie
    // outside those of the test stars, so this counts what the catalogue can deliver.
    auto wholeSky = [&](const COmbStarCatalog& cat) {
        size_t n = 0;
        cat.Query(pole, 180.0, -99.0, 99.0, [&](const OmbStar&) { ++n; });
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("GSC-ACT.sxs");
        ASSERT_TRUE(COmbStarCatalog::Write(path, before));
        COmbStarCatalog cat;
        ASSERT_TRUE(cat.Open(path));
        // A small field reads a few blocks; the change comes; a whole-sky
        // query reads the rest of the file as it now is.
        cat.Query(CSkyFrame::ToVector(150.0, 10.0), 3.0, -99.0, 99.0, [](const OmbStar&) {});
        // Refresh returns true only when it finds the path in a state it has not dealt with yet,
        // so an untouched file gives false.
        EXPECT_FALSE(cat.Refresh()) << "nothing changed yet";
        c.change(path);
        // This query runs between the change and Refresh, when the old index may meet new bytes.
        // The number of stars is left open, but it must not exceed the original count, and the
        // process must survive.
        const size_t duringChange = wholeSky(cat);
        EXPECT_LE(duringChange, all);
        EXPECT_TRUE(cat.Refresh());
        EXPECT_EQ(cat.State(), c.state);
        EXPECT_EQ(cat.IsOpen(), c.state != State::Unreadable);
        EXPECT_EQ(wholeSky(cat), c.stars);
        // The catalogue remembers its path even when it holds no stars, since a later Refresh
        // needs it to find a good file.
        EXPECT_EQ(cat.Path(), path);
        EXPECT_EQ(cat.StateFault(), c.fault);
        if (c.state == State::ReadAgain) {
            EXPECT_EQ(cat.Count(), after.size());
        }
        // The same state of the path is not tried again.
        EXPECT_FALSE(cat.Refresh());
        EXPECT_EQ(cat.State(), c.state);
        // A good file at the path again is read.
        if (c.state != State::ReadAgain) {
            // The path may now be a folder, a FIFO or a link. It is removed first, because writing
            // through the link would go to /dev/null and opening the FIFO for writing would wait
            // for a reader.
            std::filesystem::remove(path);
            inPlace(path, afterText);
            EXPECT_TRUE(cat.Refresh());
            EXPECT_EQ(cat.State(), State::ReadAgain);
            EXPECT_TRUE(cat.IsOpen());
            EXPECT_EQ(wholeSky(cat), after.size());
        }
    }
}

TEST(StarCatalogueTest, ACatalogueBuiltInMemoryNeverChanges)
{
    COmbStarCatalog cat;
    cat.Build(RandomStars(13, 100));
    // A catalogue made by Build has no file to compare with, so Refresh has nothing to do and the
    // stars stay.
    EXPECT_FALSE(cat.Refresh());
    EXPECT_EQ(cat.State(), COmbStarCatalog::FileState::Unchanged);
    EXPECT_TRUE(cat.IsOpen());
}

// ---------------------------------------------------------------------------
// kstars-data readers

TEST(SkyDataTest, StarListColumnsAreReadAsTheFileHeaderDescribesThem)
{
    // The fields run into each other, as in "-1.4400.01A0", which is a magnitude of -1.44 followed
    // by a bv of 0.01. They can be told apart by column only, so the spacing of these lines must
    // not be changed.
    const std::string text =
        "# comment\n"
        "#  RA        DEC      pmRA     pmDEC  plx      mag  BV SpT b? dV   vper, genetive name, long name\n"
        "064508.92 -164258.0 -000546.0-001223.100379.2 -1.4400.01A0 1            , alp CMa, Sirius\r\n"
        "183656.34 +384701.3 +000201.0+000287.500128.9 00.03-0.00A0 0            , alp Lyr, Vega\n"
        "114805.60 -574937.3 -000021.9-000000.300032.0 08.9902.05M? 0\n"
        "999999.99 +999999.9 broken line that is long enough to be read as a star\n"
        "short\n";
    const std::vector<OmbStar> stars = COmbSkyData::ParseStars(text);
    // Three of the lines are stars. Comments, a line with impossible coordinates and one that is
    // too short are passed over without ending the reading, and the third star is accepted
    // although it has no names.
    ASSERT_EQ(stars.size(), 3u);
    // Right ascension is written as hours, minutes and seconds and kept in degrees: 06 45 08.92 is
    // 6.75248 hours, times 15 about 101.287 degrees.
    EXPECT_NEAR(stars[0].ra, (6 + 45 / 60.0 + 8.92 / 3600.0) * 15.0, 1e-9);
    // The sign belongs to the whole declination and not to its degrees alone: -16 42 58.0 is
    // -16.716, not -15.284.
    EXPECT_NEAR(stars[0].dec, -(16 + 42 / 60.0 + 58.0 / 3600.0), 1e-9);
    EXPECT_DOUBLE_EQ(stars[0].mag, -1.44);
    EXPECT_DOUBLE_EQ(stars[0].bv, 0.01);
    EXPECT_DOUBLE_EQ(stars[0].pmRa, -546.0);
    EXPECT_DOUBLE_EQ(stars[0].pmDec, -1223.1);
    EXPECT_NEAR(stars[1].dec, 38 + 47 / 60.0 + 1.3 / 3600.0, 1e-9);
    EXPECT_DOUBLE_EQ(stars[1].bv, -0.0);
    EXPECT_DOUBLE_EQ(stars[2].mag, 8.99);
    EXPECT_DOUBLE_EQ(stars[2].bv, 2.05);
}

// A binary star file as kstars-data holds them: text header, "SK", version,
// field descriptors, the trixel index, 32-byte records.
std::string HdStarFile(const std::vector<std::tuple<int, double, double>>& stars)
{
    // The text part has a fixed length of 124 bytes and is filled up with zeros, so the "SK" mark
    // that follows is always at the same place.
    std::string b(124, '\0');
    std::memcpy(b.data(), "KStars Star Data v1.0.", 22);
    b += "SK";
    b.push_back(1);
    // The number of field descriptors takes two bytes, low byte first: 11 and 0. It has to match
    // the rows of the table below.
    b.push_back(11);
    b.push_back(0);
    // Writes the low byte first whatever the machine's own order: 258 becomes the bytes 2, 1, 0,
    // 0.
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<char>(v >> (8 * i)));
        }
    };
    // The sizes add up to 32, the length of one record: six fields of 4 bytes, three of 2 and two
    // of 1. The scale is the factor between a real value and the stored integer. Changing a row
    // here means changing the record writer below as well.
    const struct {
        const char* name;
        int size;
        int type;
        int scale;
    } fields[] = {{"RA", 4, 5, 1000000}, {"Dec", 4, 5, 100000}, {"dRA", 4, 5, 10},     {"dDec", 4, 5, 10},
                  {"parallax", 4, 5, 10}, {"HD", 4, 5, 10},       {"mag", 2, 3, 100},     {"bv_index", 2, 3, 100},
                  {"spec_type", 2, 7, 0}, {"flags", 1, 0, 0},    {"unused", 1, 0, 100}};
    for (const auto& f : fields) {
        // A name takes ten bytes in the file, filled with zeros, so that the descriptors have
        // equal length.
        std::string name(10, '\0');
        std::memcpy(name.data(), f.name, std::strlen(f.name));
        b += name;
        b.push_back(static_cast<char>(f.size));
        b.push_back(static_cast<char>(f.type));
        put32(static_cast<std::uint32_t>(f.scale));
    }
    put32(2);  // two trixels: the first empty
    // The records begin after the two index entries of 12 bytes each and 5 more bytes. The
    // position is worked out before the index is written because the entries contain it.
    const size_t dataAt = b.size() + 24 + 5;
    // An index entry is the trixel's number, the position of its records and how many there are.
    // The empty first trixel has the same position as the second and a count of 0.
    put32(0);
    put32(static_cast<std::uint32_t>(dataAt));
    put32(0);
    put32(1);
    put32(static_cast<std::uint32_t>(dataAt));
    put32(static_cast<std::uint32_t>(stars.size()));
    b.append(5, '\0');
    for (const auto& [hd, raHours, dec] : stars) {
        // Right ascension is stored in millionths of an hour, so 0.139769 becomes 139769. The cast
        // through a signed integer matters for the declination on the next line, where -16.71314
        // becomes -1671314.
        put32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(raHours * 1e6))));
        put32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(dec * 1e5))));
        // These three zeros are the two proper motions and the parallax, which keep the HD number
        // at its proper place in the record.
        put32(0);
        put32(0);
        put32(0);
        put32(static_cast<std::uint32_t>(hd));
        // The last five fields, of 2, 2, 2, 1 and 1 bytes, are left at zero. Together with the six
        // integers before them they complete the 32 bytes.
        b.append(8, '\0');
    }
    return b;
}

TEST(SkyDataTest, ConstellationFiguresBoundariesAndNamesComeFromTheirFiles)
{
    TempDir dir;
    // Alpheratz, Mirach, Almach and Sirius by their HD numbers.
    WriteFile(dir.file("namedstars.dat"),
              HdStarFile({{358, 0.139769, 29.09083}, {6860, 1.162194, 35.62055}, {12533, 2.064986, 42.32972},
                          {48915, 6.752569, -16.71314}}));
    WriteFile(dir.file("clines.dat"),
              "# header\nC Western\n# Andromeda\nM 358\nD 6860\nD 12533\nD 99999\nD 358\n# LeoMinor\nM 1\n"
              "C Chinese\n# Andromeda\nM 358\nD 48915\n");
    WriteFile(dir.file("cbounds.dat"),
              ":Andromeda\n  -0.5  53.0 1\n  -1.0  53.0 1\n  -1.0  22.0 0\n:Serpens Caput\n 15.0 10.0 1\n"
              " 16.0 10.0 1\n 16.0 0.0 1\n:Serpens Cauda\n 18.0 -5.0 1\n 18.5 -5.0 1\n 18.5 -10.0 1\n");
    WriteFile(dir.file("cnames.dat"), "C Western\n012000+410000And ANDROMEDA\n154000+080000SCp SERPENS CAPUT\n"
                                      "180000-053000SCd SERPENS CAUDA\nC Inuit\n060000+000000Ori NOT THIS ONE\n");
    WriteFile(dir.file("milkyway.dat"), "M  6.31500  36.0000\nD  6.28583  36.3411\nD  6.2 36.8\nS  4.9 36.4\n"
                                        "D  4.98 36.0\nM 1 1\n");
    COmbSkyData sky;
    sky.Load(dir.path().string());
    const int andromeda = OmbConstellationNumber("And");
    ASSERT_EQ(andromeda, 1);
    ASSERT_EQ(sky.Lines(andromeda).size(), 1u) << "an unknown star ends the line; other cultures are not read";
    // The line keeps the three stars before the unknown 99999. The known star 358 after it is not
    // joined on.
    EXPECT_EQ(sky.Lines(andromeda)[0].size(), 3u);
    double ra = 0.0;
    double dec = 0.0;
    CSkyFrame::ToAngles(sky.Lines(andromeda)[0][1], ra, dec);
    // Point 1 is the second star of the line, HD 6860. The star file gives hours and the frame
    // works in degrees, so 1.162194 becomes 17.43291.
    EXPECT_NEAR(ra, 1.162194 * 15.0, 1e-6);
    EXPECT_NEAR(dec, 35.62055, 1e-6);
    // The figure of LeoMinor names just one star, which the star file does not hold, so no line
    // comes of it.
    EXPECT_TRUE(sky.Lines(OmbConstellationNumber("LMi")).empty());

    const int serpens = OmbConstellationNumber("Serpens");
    EXPECT_EQ(sky.Boundaries(andromeda).size(), 1u);
    // The file lists three corners, and the fourth point brings the outline back to the first.
    EXPECT_EQ(sky.Boundaries(andromeda)[0].size(), 4u) << "the outline is closed";
    // Head and tail do not touch, so they stay separate outlines under one number. Joined into
    // one, they would draw a line across the gap.
    EXPECT_EQ(sky.Boundaries(serpens).size(), 2u) << "Serpens has two parts";
    ASSERT_TRUE(sky.HasLabel(andromeda));
    CSkyFrame::ToAngles(sky.Label(andromeda), ra, dec);
    // The label's place is packed into the digits before the abbreviation: 012000+410000 is 1h
    // 20m, or 20 degrees, and +41 degrees.
    EXPECT_NEAR(ra, 20.0, 1e-9);
    EXPECT_NEAR(dec, 41.0, 1e-9);
    ASSERT_TRUE(sky.HasLabel(serpens));
    CSkyFrame::ToAngles(sky.Label(serpens), ra, dec);
    EXPECT_NEAR(ra, (15 + 40 / 60.0) * 15.0, 1e-9) << "Serpens is named at its head";
    // Orion appears only under the second culture heading, which is not read, so it has no label.
    EXPECT_FALSE(sky.HasLabel(OmbConstellationNumber("Ori")));
    // The first outline has an M and two D points and the second an S and one D. The last M has no
    // successor and is dropped.
    EXPECT_EQ(sky.MilkyWay().size(), 2u) << "M and S start outlines; a single point is none";

    // The folder holds files for four of the eight parts. The named stars serve the figures and do
    // not count as the star catalogue, so "stars" is still reported missing.
    const std::vector<std::string> missing = sky.Missing();
    for (const char* part : {"stars", "comets", "minor planets", "deep-sky objects"}) {
        EXPECT_NE(std::find(missing.begin(), missing.end(), part), missing.end()) << part;
    }
    for (const char* part : {"constellation lines", "constellation boundaries", "constellation names", "Milky Way"}) {
        EXPECT_EQ(std::find(missing.begin(), missing.end(), part), missing.end()) << part;
    }
}

TEST(SkyDataTest, AnEmptyFolderNamesEveryPartMissing)
{
    TempDir dir;
    COmbSkyData sky;
    // This path was never created. Load has to cope with a missing folder and leave an object that
    // can still be asked for its stars.
    sky.Load(dir.file("nothing-here"));
    EXPECT_EQ(sky.Missing().size(), 8u);
    EXPECT_EQ(sky.Stars().Count(), 0u);
}

TEST(SkyDataTest, SmallBodyListsBecomeElementSets)
{
    // Values are found through the names in "fields", and they come as numbers, as quoted numbers
    // or as null. The minor planets below use another order of columns, so a reader that counted
    // on positions would fail on one of the two.
    const std::string comets =
        R"J({"signature":{"source":"x"},"fields":["full_name","epoch.mjd","q","e","i","w","om","tp","orbit_id","neo","M1","M2"],)J"
        R"J("data":[["    1P/Halley",49400,"0.585978111516909","0.967142908462304","162.262690579161","111.3324851045177",)J"
        R"J("58.42008097656843","2446467.395317050925","J863/77","Y","5.5","13.6"],)J"
        R"J(["     P/2021 U1 (Wierzchos)",59493,"2.445205314567684",".713153804231824","30.55981185250493",)J"
        R"J("144.9886827857494","246.7941690390039","2459488.320038508673","JPL 1",null,null,null],)J"
        R"J(["  C/broken",59493,null,".7","30","144","246","2459488.3","JPL 1",null,"15.3",null]]})J";
    std::vector<tagORBIT> c;
    ASSERT_TRUE(COmbSkyData::ParseSmallBodies(comets, 'C', c));
    ASSERT_EQ(c.size(), 2u) << "a set without a perihelion distance is left out";
    // A numbered comet is split at the slash into "1P" and "Halley", with the leading blanks gone.
    EXPECT_STREQ(c[0].identifier, "1P");
    EXPECT_STREQ(c[0].name, "Halley");
    EXPECT_EQ(c[0].type, 'C');
    EXPECT_DOUBLE_EQ(c[0].T, 2446467.395317050925);
    EXPECT_DOUBLE_EQ(c[0].q, 0.585978111516909);
    EXPECT_DOUBLE_EQ(c[0].H, 5.5);
    // No column supplies this value. The comet gets 10 although its M2 is 13.6.
    EXPECT_DOUBLE_EQ(c[0].G, 10.0);
    EXPECT_DOUBLE_EQ(c[0].equinox, 2000.0);
    // Here the slash belongs to the designation, unlike in "1P/Halley", and the name comes from
    // the brackets.
    EXPECT_STREQ(c[1].identifier, "P/2021 U1");
    EXPECT_STREQ(c[1].name, "Wierzchos");
    // A missing magnitude does not cost the comet its place in the list. It is marked with -1,
    // which must not be taken for a brightness.
    EXPECT_DOUBLE_EQ(c[1].H, -1.0) << "no magnitude parameter";

    const std::string asteroids =
        R"J({"fields":["full_name","neo","H","G","diameter","extent","albedo","rot_per","orbit_id","epoch_mjd","e","a","q","i","om","w","ma"],)J"
        R"J("data":[["     1 Ceres (A801 AA)","N","3.33","0.12","939.4",null,"0.090","9.07","48","59800",".07863575691875528",)J"
        R"J("2.766619044655007","2.549063861972717","10.58679512153367","80.2664361119415","73.53162522557164","334.3271698971151"],)J"
        R"J(["       (2022 OU15)","N","10.676",null,null,null,null,null,"JPL 1","59800",".5724056774166957","30.28880759589455",)J"
        R"J("12.95132216582257","21.13288719800556","325.1628348443101","304.7426072677869","9.897672786113699"]]})J";
    std::vector<tagORBIT> m;
    ASSERT_TRUE(COmbSkyData::ParseSmallBodies(asteroids, 'M', m));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_STREQ(m[0].identifier, "1");
    // The number becomes the identifier and the word after it the name, while the bracketed
    // designation is dropped. With neither number nor name, as in the next set, the bracketed text
    // is the identifier and the name stays empty.
    EXPECT_STREQ(m[0].name, "Ceres");
    EXPECT_STREQ(m[1].identifier, "2022 OU15");
    EXPECT_STREQ(m[1].name, "");
    EXPECT_DOUBLE_EQ(m[1].G, 0.15) << "the usual slope when none is given";
    // Perihelion time from the mean anomaly at the epoch.
    const double a = 2.766619044655007;
    // The daily motion in degrees follows from Kepler's third law and is about 0.2142 for this
    // orbit. A mean anomaly of 334.33 degrees therefore puts the perihelion about 1561 days before
    // the epoch, Julian date 2459800.5.
    const double n = 0.9856076686014251 / (a * std::sqrt(a));
    EXPECT_NEAR(m[0].T, 59800 + 2400000.5 - 334.3271698971151 / n, 1e-6);
    EXPECT_DOUBLE_EQ(m[0].epoch, 59800 + 2400000.5);

    std::vector<tagORBIT> none;
    EXPECT_FALSE(COmbSkyData::ParseSmallBodies("not json", 'C', none));
    // Well-formed JSON is not enough: a table without the needed columns is refused, even when it
    // has no rows that could be misread.
    EXPECT_FALSE(COmbSkyData::ParseSmallBodies(R"({"fields":["a"],"data":[]})", 'C', none));
}

TEST(SkyDataTest, TheEightyEightConstellationsAreNumberedAlphabetically)
{
    // A set drops duplicates, so a size of 88 at the end proves that no abbreviation is used
    // twice.
    std::set<std::string> abbreviations;
    for (int n = 1; n <= kOmbConstellationCount; ++n) {
        const OmbConstellation* c = OmbConstellationAt(n);
        ASSERT_NE(c, nullptr);
        abbreviations.insert(c->abbreviation);
        EXPECT_EQ(OmbConstellationNumber(c->abbreviation), n);
        EXPECT_EQ(OmbConstellationNumber(c->latinName), n);
        // A Japanese character takes three bytes in UTF-8, so more than 3 means a name longer than
        // one character.
        EXPECT_GT(std::strlen(c->japaneseName), 3u);
        if (n > 1) {
            // The comparison is made on strings because the names are C strings, whose pointers
            // would compare by address. It is strict, so two equal names fail too.
            EXPECT_LT(std::string(OmbConstellationAt(n - 1)->latinName), std::string(c->latinName));
        }
    }
    EXPECT_EQ(abbreviations.size(), 88u);
    // Numbers run from 1 to 88, and the neighbours on both sides give null instead of reading past
    // the table. Zero is free to mean that a name was not found, as in the last check.
    EXPECT_EQ(OmbConstellationAt(0), nullptr);
    EXPECT_EQ(OmbConstellationAt(89), nullptr);
    EXPECT_STREQ(OmbConstellationAt(OmbConstellationNumber("ORI"))->japaneseName, "オリオン座");
    // Blanks inside a name do not matter, so the spelling of the data files and the usual one lead
    // to the same number. The tail of Serpens likewise leads to the whole constellation.
    EXPECT_EQ(OmbConstellationNumber("Leo Minor"), OmbConstellationNumber("LeoMinor"));
    EXPECT_EQ(OmbConstellationNumber("SCd"), OmbConstellationNumber("Ser"));
    EXPECT_EQ(OmbConstellationNumber("Nowhere"), 0);
}

// ---------------------------------------------------------------------------
// The Sun, the Moon and the planets

TEST(SolarSystemTest, ApparentPlacesAgreeWithAstropyWithinAnArcsecond)
{
    tagOmbSite site;
    site.latitude = kFixtureLatitude;
    site.longitude = kFixtureLongitude;
    site.height = kFixtureHeight;
    double worst = 0.0;
    for (const SolarBodyCase& c : kSolarBodyCases) {
        // A new frame is made for each case, so nothing worked out for one time and body can leak
        // into the next.
        CSkyFrame frame;
        ASSERT_TRUE(frame.Set(c.jd, site, false));
        OmbBodyPlace place;
        ASSERT_TRUE(OmbBodyPosition(frame, c.body, place));
        // The distance on the sphere is used instead of differences in the coordinates, which
        // would exaggerate errors in right ascension near a pole and break at 0h. Times 3600 it is
        // in arcseconds.
        const double arcsec = Separation(place.apparentRa, place.apparentDec, c.ra, c.dec) * 3600.0;
        EXPECT_LT(arcsec, 1.0) << OmbBodyName(c.body, false) << " at " << c.jd;
        // The tolerance grows with the distance, so the near Moon and the far planets are held to
        // the same relative accuracy of one millionth.
        EXPECT_NEAR(place.distance, c.distance, c.distance * 1e-6) << OmbBodyName(c.body, false);
        worst = std::max(worst, arcsec);
        // The drawn (astrometric) place differs from it by aberration only:
        // at most some 21" for every body.
        EXPECT_LT(Separation(place.ra, place.dec, c.ra, c.dec) * 3600.0, 22.0) << OmbBodyName(c.body, false);
    }
    // Writes the largest error into the test report, where a slow loss of accuracy shows before
    // the limit of 1 arcsecond is passed.
    RecordProperty("worst_arcsec", std::to_string(worst));
}

TEST(SolarSystemTest, MagnitudesSizesAndPhasesAreThoseOfTheBodies)
{
    tagOmbSite site;
    CSkyFrame frame;
    ASSERT_TRUE(frame.Set(2460000.3, site, false));
    OmbBodyPlace sun;
    OmbBodyPlace moon;
    OmbBodyPlace jupiter;
    ASSERT_TRUE(OmbBodyPosition(frame, kOmbSun, sun));
    ASSERT_TRUE(OmbBodyPosition(frame, kOmbMoon, moon));
    ASSERT_TRUE(OmbBodyPosition(frame, kOmbJupiter, jupiter));
    EXPECT_NEAR(sun.mag, -26.7, 0.1);
    // The radius is in degrees, and times 60 it gives minutes of arc. The wider margin for the
    // Moon allows for its changing distance.
    EXPECT_NEAR(sun.radius * 60.0, 16.1, 0.3);
    EXPECT_NEAR(moon.radius * 60.0, 15.5, 1.5);
    // The Moon's brightness depends strongly on its phase, so only a broad range is checked.
    EXPECT_GT(moon.mag, -13.0);
    EXPECT_LT(moon.mag, -3.0);
    EXPECT_NEAR(jupiter.mag, -2.1, 0.4);
    EXPECT_GE(moon.phase, 0.0);
    EXPECT_LE(moon.phase, 1.0);
    // kOmbBodyCount is one past the last body and has to be refused. So does a frame on which Set
    // was never called.
    EXPECT_FALSE(OmbBodyPosition(frame, kOmbBodyCount, sun));
    EXPECT_FALSE(OmbBodyPosition(CSkyFrame(), kOmbSun, sun)) << "an unusable frame";
}

TEST(SolarSystemTest, SmallBodyPlacesAreKeptUntilTheTimeChanges)
{
    tagORBIT o{};
    o.type = 'M';
    o.T = 2460000.5;
    o.e = 0.1;
    o.q = 2.0;
    o.peri = 30.0;
    o.node = 80.0;
    o.incl = 10.0;
    o.equinox = 2000.0;
    o.H = 10.0;
    o.G = 0.15;
    // Differs from the good set in its negative perihelion distance alone, so that must be what
    // makes it invalid.
    tagORBIT bad = o;
    bad.q = -1.0;
    const tagSITE site{35.0, 139.0, 0.0};
    COmbSmallBodies bodies;
    // Null entries are allowed. The result keeps one place for each entry in the same order, so a
    // caller can use the same index for both lists.
    const std::vector<const tagORBIT*> sets = {&o, &bad, nullptr};
    const auto& places = bodies.At(sets, 2460010.5, site);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_TRUE(places[0].valid);
    EXPECT_FALSE(places[1].valid);
    EXPECT_FALSE(places[2].valid);
    // The direct computation has to give the same numbers as the kept places, which shows that
    // keeping them does not alter the result.
    const COmbSmallBodies::Place one = COmbSmallBodies::Compute(o, 2460010.5, site);
    EXPECT_DOUBLE_EQ(one.ra, places[0].ra);
    EXPECT_DOUBLE_EQ(one.dec, places[0].dec);
    EXPECT_LT(one.mag, 20.0);
    // The value is copied out before the next call, because places is a reference and At may fill
    // the same storage again. Comparing through the reference could then compare the new place
    // with itself.
    const double ra = places[0].ra;
    const auto& later = bodies.At(sets, 2460011.5, site);
    EXPECT_NE(later[0].ra, ra) << "a new time computes again";
}

}  // namespace
