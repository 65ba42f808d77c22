// The planets from JPL's DE405 as Debian installs it for casacore
// (casacore-data-jpl-de405, installed by scripts/install-deps.sh): the
// table read as it stands, the places checked against DE405 itself read
// by casacore's own table system (De405Fixtures.inc), and the fallback to
// ERFA when the table is missing, damaged or does not cover the time.
#include "COmbPlanetEphemeris.h"
#include "CQuorvane.h"
#include "CSkyFrame.h"
#include "OmbSolarSystem.h"
#include "SkySeparation.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "De405Fixtures.inc"

namespace {

const COmbPlanetEphemeris& Table()
{
    static const auto table = COmbPlanetEphemeris::Get(COmbPlanetEphemeris::DefaultFolder());
    return *table;
}

tagOmbSite Site(int i)
{
    tagOmbSite site;
    site.latitude = kDe405Sites[i][0];
    site.longitude = kDe405Sites[i][1];
    site.height = kDe405Sites[i][2];
    return site;
}

// A copy of the installed table in a folder of the test, to damage.
std::string CopyTable(const TempDir& dir)
{
    const std::filesystem::path to = dir.path() / "DE405";
    std::filesystem::create_directories(to);
    for (const char* name : {"table.dat", "table.f0", "table.f0i", "table.info"}) {
        std::filesystem::copy_file(std::filesystem::path(COmbPlanetEphemeris::DefaultFolder()) / name, to / name);
    }
    return to.string();
}

void Poke(const std::string& path, long offset, const std::string& bytes)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(PlanetEphemerisTest, TheInstalledTableOpensAndCoversNineteenSixtyToTwentySixty)
{
    ASSERT_TRUE(Table().IsOpen()) << Table().Error() << " (scripts/install-deps.sh installs casacore-data-jpl-de405)";
    EXPECT_DOUBLE_EQ(Table().FirstJd(), 2436912.5);
    EXPECT_DOUBLE_EQ(Table().LastJd(), 2436912.5 + 1143 * 32.0);
    EXPECT_TRUE(Table().Covers(2436934.5)) << "1960 January 1";
    EXPECT_TRUE(Table().Covers(2473459.5)) << "2060 January 1";
    EXPECT_FALSE(Table().Covers(2436912.0));
    EXPECT_FALSE(Table().Covers(Table().LastJd()));
    double p[3];
    EXPECT_FALSE(Table().Position(COmbPlanetEphemeris::kMars, 2400000.5, p));
    EXPECT_FALSE(Table().Position(COmbPlanetEphemeris::kBodies, 2451545.0, p));
    // The Earth is the barycentre less the Moon's share: some 4,700 km
    // (the barycentre lies inside the Earth).
    double emb[3];
    double earth[3];
    ASSERT_TRUE(Table().Position(COmbPlanetEphemeris::kEarthMoonBarycentre, 2451545.0, emb));
    ASSERT_TRUE(Table().Earth(2451545.0, earth));
    const double km = std::hypot(emb[0] - earth[0], emb[1] - earth[1], emb[2] - earth[2]) * COmbPlanetEphemeris::kAuKm;
    EXPECT_GT(km, 4000.0);
    EXPECT_LT(km, 5000.0);
}

TEST(PlanetEphemerisTest, PlanetPlacesAreThoseOfDe405ReadByCasacore)
{
    ASSERT_TRUE(Table().IsOpen()) << Table().Error();
    double worst = 0.0;
    for (const De405Case& c : kDe405Cases) {
        CSkyFrame frame;
        ASSERT_TRUE(frame.Set(c.jd, Site(c.site), false));
        OmbBodyPlace place;
        ASSERT_TRUE(OmbBodyPosition(frame, c.body, place, &Table()));
        EXPECT_TRUE(place.fromDe405);
        const double arcsec = Separation(place.ra, place.dec, c.ra, c.dec) * 3600.0;
        EXPECT_LT(arcsec, 0.01) << OmbBodyName(c.body, false) << " at " << c.jd;
        // TT stands for TDB (less than 2 ms apart): a few hundred metres.
        EXPECT_NEAR(place.distance, c.distance, 1e-8) << OmbBodyName(c.body, false);
        worst = std::max(worst, arcsec);
    }
    RecordProperty("worst_arcsec", std::to_string(worst));
}

TEST(PlanetEphemerisTest, ErfaStandsInWhereTheTableDoesNotReach)
{
    ASSERT_TRUE(Table().IsOpen()) << Table().Error();
    // Outside the table's span, for the Sun and the Moon, and without the
    // table, the places come from ERFA: within a minute of arc of DE405's
    // for the planets (its plan94).
    CSkyFrame frame;
    ASSERT_TRUE(frame.Set(2480000.5, Site(0), false));
    OmbBodyPlace place;
    ASSERT_TRUE(OmbBodyPosition(frame, kOmbSaturn, place, &Table()));
    EXPECT_FALSE(place.fromDe405) << "2077 is past the table";
    ASSERT_TRUE(OmbBodyPosition(frame, kOmbMoon, place, &Table()));
    EXPECT_FALSE(place.fromDe405);
    for (const De405Case& c : kDe405Cases) {
        ASSERT_TRUE(frame.Set(c.jd, Site(c.site), false));
        ASSERT_TRUE(OmbBodyPosition(frame, c.body, place));
        EXPECT_FALSE(place.fromDe405);
        EXPECT_LT(Separation(place.ra, place.dec, c.ra, c.dec) * 3600.0, 70.0) << OmbBodyName(c.body, false);
    }
}

TEST(PlanetEphemerisTest, DamagedOrMissingTablesAreRefusedWithAReason)
{
    TempDir dir;
    COmbPlanetEphemeris table;
    std::string error;
    EXPECT_FALSE(table.Open(dir.file("nowhere"), &error));
    EXPECT_NE(error.find("no DE405 table"), std::string::npos) << error;
    EXPECT_FALSE(table.IsOpen());
    EXPECT_FALSE(table.Covers(2451545.0));

    struct Damage {
        const char* file;
        long offset;  // from the end when negative
        std::string bytes;
        const char* reason;
    };
    const Damage damages[] = {
        {"table.info", 0, "Type = IERS\nSubType = DE200\n", "does not hold DE405"},
        {"table.f0", 12, "IncrementalStMaX", "not the storage layout"},
        {"table.f0", 37, std::string("\xff\xff\x00\x00", 4), "not the storage layout"},
        {"table.f0", -40, std::string("\x07\x00\x00\x00", 4), "bucket index"},
        {"table.f0i", 20, std::string("\x02\x00\x00\x00", 4), "not the coefficient arrays"},
        {"table.f0", 512 + 4, std::string(8, '\0'), "do not follow one another"},
    };
    for (const Damage& d : damages) {
        TempDir copy;
        const std::string folder = CopyTable(copy);
        const std::string path = folder + "/" + d.file;
        if (std::string(d.file) == "table.info") {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << d.bytes;
        } else {
            const long size = static_cast<long>(std::filesystem::file_size(path));
            Poke(path, d.offset < 0 ? size + d.offset : d.offset, d.bytes);
        }
        COmbPlanetEphemeris damaged;
        EXPECT_FALSE(damaged.Open(folder, &error)) << d.file << " at " << d.offset;
        EXPECT_NE(error.find(d.reason), std::string::npos) << error;
        EXPECT_FALSE(damaged.IsOpen());
    }
    // A table cut short is refused, not read past its end.
    TempDir copy;
    const std::string folder = CopyTable(copy);
    std::filesystem::resize_file(folder + "/table.f0i", 4096);
    COmbPlanetEphemeris cut;
    EXPECT_FALSE(cut.Open(folder, &error));
}

TEST(PlanetEphemerisTest, TheEngineUsesTheTableAndNamesItsAbsence)
{
    ASSERT_TRUE(Table().IsOpen()) << Table().Error();
    CQuorvane engine;
    EXPECT_EQ(engine.PlanetEphemeris(), &Table()) << "the installed table, shared";
    TempDir dir;
    engine.SetPlanetEphemerisFolder(dir.file("none"));
    EXPECT_EQ(engine.PlanetEphemeris(), nullptr);
    EXPECT_FALSE(engine.PlanetEphemerisTable().Error().empty());
    engine.SetPlanetEphemerisFolder(COmbPlanetEphemeris::DefaultFolder());
    EXPECT_EQ(engine.PlanetEphemeris(), &Table());
}

}  // namespace
