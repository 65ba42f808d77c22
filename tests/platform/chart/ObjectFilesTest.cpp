// The files statements load: the object files of a user slot in both forms
// the chart program writes, and the element files of known comets and minor
// planets with their identifiers and element-set addresses.
#include "ChartTestSupport.h"

#include "AstroCalendar.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <sys/stat.h>

namespace {

// The orbit-mode block of the chart program, for two objects.
const char kOrbitAdf[] =
    "# VK001\n"
    "line 3\n"
    "Eqt 5.50000000, 20.00000000\n"
    "Eqt 5.51000000, 20.01000000\n"
    "end line\n"
    "Eqt 5.51000000, 20.01000000, mark 11, \"VK001\", 15\n"
    "# 2004 AB\n"
    "line 4\n"
    "Eqt 5.52000000, 19.90000000\n"
    "Eqt 5.53000000, 19.91000000\n"
    "end line\n"
    "Eqt 5.53000000, 19.91000000, mark 11, \"2004 AB\", 15\n";

// The measured-positions form, CR LF as a Windows copy has it.
const char kMeasuredAdf[] =
    "# 0412B\r\n"
    "line\r\n"
    "Eqt 5.50000000,20.00000000\r\n"
    "Eqt 5.51000000,20.01000000\r\n"
    "end line\r\n"
    "Eqt 5.51000000,20.01000000, mark 3, \"K04A01X\"\r\n";

// One element record: fields at their columns, 415 characters.
std::string Record(char kind, const char* designation, const char* name, const char* perihelion, const char* e,
                   const char* q, const char* identifier, const char* validFrom = "", const char* validTo = "")
{
    std::string r(415, ' ');
    auto put = [&](size_t col, const std::string& text) { r.replace(col, text.size(), text); };
    r[0] = kind;
    put(2, "ABC123");
    put(9, designation);
    put(20, name);
    put(51, perihelion);
    put(67, e);
    put(78, q);
    put(90, "  12.34567");
    put(101, " 234.56789");
    put(112, "  5.67890 ");
    put(188, identifier);
    put(220, validFrom);
    put(236, validTo);
    return r + "\r\n";
}

class ObjectFilesTest : public ::testing::Test {
protected:
    std::string Run(const std::string& text) { return engine->Execute(text); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = dir.file(name);
        TempDir::WriteBytes(path, text);
        return path;
    }

    TempDir dir;
    std::unique_ptr<CQuorvane> engine = MakeTestEngine(dir);
};

TEST_F(ObjectFilesTest, OrbitModeFileGivesLinesAndNamedMarks)
{
    const std::string path = Write("orbit.adf", kOrbitAdf);
    Run("AdfSystem.#36.File = \"" + path + "\"; AdfSystem.#36.Visible = TRUE");
    EXPECT_EQ(Run("? AdfSystem.#36.File"), path);
    EXPECT_EQ(Run("? AdfSystem.#36.Count"), "4");
    EXPECT_EQ(Run("? AdfSystem.#36.No1.Name"), "") << "a line is an unnamed item";
    EXPECT_EQ(Run("? AdfSystem.#36.No2.Name"), "VK001");
    EXPECT_EQ(Run("? AdfSystem.#36.No4.Name"), "2004 AB");
    EXPECT_EQ(Run("? AdfSystem.#36.No5.Name"), "");
    const CAdfFile* f = engine->AdfFile(36);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->SkippedLines(), 0);
    const auto& items = f->Items();
    EXPECT_EQ(items[0].kind, CAdfFile::Item::Line);
    EXPECT_EQ(items[0].style, 3);
    ASSERT_EQ(items[0].points.size(), 2u);
    EXPECT_DOUBLE_EQ(items[0].points[1].ra, 5.51);
    EXPECT_EQ(items[1].kind, CAdfFile::Item::Mark);
    EXPECT_EQ(items[1].style, 11);
    EXPECT_EQ(items[1].size, 15);
    EXPECT_EQ(items[2].style, 4);
}

TEST_F(ObjectFilesTest, MeasuredFileWithCrLfAndNoLabelSize)
{
    const std::string path = Write("measured.adf", kMeasuredAdf);
    Run("AdfSystem.#36.File = \"" + path + "\"");
    EXPECT_EQ(Run("? AdfSystem.#36.Count"), "2");
    EXPECT_EQ(Run("? AdfSystem.#36.No2.Name"), "K04A01X");
    const auto& items = engine->AdfFile(36)->Items();
    EXPECT_EQ(items[1].style, 3);
    EXPECT_EQ(items[1].size, 0);
    EXPECT_DOUBLE_EQ(items[1].points[0].dec, 20.01);
}

TEST_F(ObjectFilesTest, BadLinesAreSkippedAndCounted)
{
    CAdfFile f;
    f.Parse("line\nEqt 1, 2\nEqt 25, 0\nEqt 1, 95\nEqt x, 1\nend line\n"
            "Eqt 1, 2, mark 3, \"a\"b\"\nEqt 1, 2, blob 3\nend line\nEqt 1,2, mark 3, \"n\", 15, 7\n"
            "Hrz 1, 2\nline 4\nEqt 3, 4\n");
    ASSERT_EQ(f.Items().size(), 2u) << "the good line and the unclosed one at the end";
    EXPECT_EQ(f.Items()[0].points.size(), 1u);
    EXPECT_EQ(f.SkippedLines(), 8);
}

TEST_F(ObjectFilesTest, AnEmptyNameClearsTheSlotAndAMissingFileChangesNothing)
{
    const std::string path = Write("orbit.adf", kOrbitAdf);
    Run("AdfSystem.#36.File = \"" + path + "\"");
    Run("AdfSystem.#36.File = \"" + dir.file("missing.adf") + "\"");
    EXPECT_EQ(Run("? AdfSystem.#36.File"), path);
    EXPECT_EQ(Run("? AdfSystem.#36.Count"), "4");
    Run("AdfSystem.#36.File = \"\"");
    EXPECT_EQ(Run("? AdfSystem.#36.File"), "");
    EXPECT_EQ(Run("? AdfSystem.#36.Count"), "0");
    EXPECT_EQ(Run("? AdfSystem.#36.No1.Name"), "");
}

TEST_F(ObjectFilesTest, ElementRecordFieldsAndTheirBlankDefaults)
{
    tagOmbOrbit o{};
    const std::string rec = Record('C', "   0001P", "Halley", "19860209.45890", "0.9671429", "0.5859781", "  0001P");
    COmbElementFile::ParseRecord(rec, o);
    EXPECT_EQ(o.type, 'C');
    EXPECT_STREQ(o.code, "ABC123");
    EXPECT_STREQ(o.designation, "0001P     ");
    EXPECT_EQ(std::string(o.name).substr(0, 6), "Halley");
    EXPECT_STREQ(o.identifier, "0001P          ");
    EXPECT_NEAR(o.T, CalcJd(1986, 2, 9.4589), 1e-9);
    EXPECT_DOUBLE_EQ(o.e, 0.9671429);
    EXPECT_DOUBLE_EQ(o.q, 0.5859781);
    EXPECT_DOUBLE_EQ(o.peri, 12.34567);
    EXPECT_DOUBLE_EQ(o.node, 234.56789);
    EXPECT_DOUBLE_EQ(o.incl, 5.6789);
    EXPECT_EQ(o.equinox, 2000.0);
    EXPECT_EQ(o.H, 6.0);
    EXPECT_EQ(o.G, 10.0);
    EXPECT_EQ(o.A, 0.01);
    EXPECT_EQ(o.B, 0.01);
    EXPECT_EQ(o.C, 1.0);
    EXPECT_EQ(o.epoch, o.T);
    EXPECT_EQ(o.validFrom, -1e30);
    EXPECT_EQ(o.validTo, 1e30);
    // A short line reads its missing columns as blanks.
    COmbElementFile::ParseRecord("M", o);
    EXPECT_EQ(o.type, 'M');
    EXPECT_EQ(o.H, 6.0);
}

TEST_F(ObjectFilesTest, ElementSetAddressesAreAnsweredAndConfirmed)
{
    const std::string comets =
        Record('C', "0001P", "Halley", "19860209.45890", "0.9671429", "0.5859781", "0001P", "", "20000101.0") +
        Record('+', "0001P", "Halley", "20610728.00000", "0.9670000", "0.5900000", "0001P", "20000101.0", "") +
        std::string(1, 'N') + std::string(414, ' ') + "\r\n" +
        Record('C', "0002P", "Encke", "20230922.00000", "0.8470000", "0.3400000", "0002P");
    const std::string path = Write("qcxcmt.eld", comets);
    Run("solar.comet.File = \"" + path + "\"");
    EXPECT_EQ(Run("? Solar.Comet.Count"), "2");
    EXPECT_EQ(Run("? Solar.Comet.No1.ID"), "0001P");
    EXPECT_EQ(Run("? Solar.Comet.No2.Name"), "Encke");
    EXPECT_EQ(Run("? Solar.Comet.No3.ID"), "");

    // 2023: the continuation set is the valid one.
    const std::string reply = Run("? Solar.Comet.No1.Element.Ptr");
    ASSERT_EQ(reply.substr(0, 2), "0x");
    const std::uintptr_t address = std::strtoull(reply.c_str() + 2, nullptr, 16);
    const tagOmbOrbit* set = engine->LookUpElement(address);
    ASSERT_NE(set, nullptr);
    double e = 0.0;
    std::memcpy(&e, reinterpret_cast<const char*>(set) + 136, sizeof e);
    EXPECT_EQ(e, 0.967) << "the program reads the eccentricity at byte 136";
    EXPECT_EQ(set->type, 'C') << "a continuation set is of its object's kind";
    Run("Time.Jd = 2446000.5");
    EXPECT_EQ(engine->LookUpElement(std::strtoull(Run("? Solar.Comet.No1.Element.Ptr").c_str() + 2, nullptr, 16))->e,
              0.9671429);

    EXPECT_EQ(engine->LookUpElement(address + 8), nullptr) << "inside a set, not its start";
    EXPECT_EQ(engine->LookUpElement(0), nullptr);
    EXPECT_EQ(engine->LookUpElement(reinterpret_cast<std::uintptr_t>(&e)), nullptr);
    Run("solar.comet.File = \"\"");
    EXPECT_EQ(engine->LookUpElement(address), nullptr) << "sets of an unloaded file are no longer confirmed";
    EXPECT_EQ(Run("? Solar.Comet.No1.Element.Ptr"), "");
}

TEST_F(ObjectFilesTest, CatalogueFilesMustExistAndHoldTheLayout)
{
    const std::string path = dir.file("GSC-ACT.sxs");
    ASSERT_TRUE(COmbStarCatalog::Write(path, {OmbStar{150.0, 12.0, 11.5, 0.6, 0.0, 0.0}}));
    const std::string junk = Write("Tycho-1.sxs", "x");
    Run("Star.Catalog.Gsc.File = \"" + path + "\"; Star.Catalog.Tycho2.File = \"" + dir.file("none.sxs") + "\"");
    Run("Star.Catalog.Tycho.File = \"" + junk + "\"");
    EXPECT_EQ(Run("? Star.Catalog.Gsc.File"), path);
    EXPECT_EQ(Run("? Star.Catalog.Tycho2.File"), "");
    EXPECT_EQ(Run("? Star.Catalog.Tycho.File"), "") << "a file without the catalogue layout is refused";
    ASSERT_NE(engine->StarCatalogue(0), nullptr);
    EXPECT_EQ(engine->StarCatalogue(0)->Count(), 1u);
    EXPECT_EQ(engine->StarCatalogue(1), nullptr);
    Run("Star.Catalog.Gsc.File = \"\"");
    EXPECT_EQ(engine->StarCatalogue(0), nullptr);
}

TEST_F(ObjectFilesTest, WrittenCatalogueFilesGetTheUsualRightsAndKeepAReplacedFilesRights)
{
    // Catalogues made here are read by other users and programs: a new file
    // takes the rights the umask leaves, a replaced file keeps its own.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string path = dir.file("Made.sxs");
    ASSERT_TRUE(COmbStarCatalog::Write(path, {OmbStar{150.0, 12.0, 11.5, 0.6, 0.0, 0.0}}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(COmbStarCatalog::Write(path, {OmbStar{151.0, 12.0, 11.5, 0.6, 0.0, 0.0}}));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ObjectFilesTest, CatalogueFilesStayThroughInitializeAndSavedScriptsNameThem)
{
    const std::string gsc = dir.file("GSC-ACT.sxs");
    const std::string tycho2 = dir.file("Tycho-2.sxs");
    ASSERT_TRUE(COmbStarCatalog::Write(gsc, {OmbStar{150.0, 12.0, 11.5, 0.6, 0.0, 0.0}}));
    ASSERT_TRUE(COmbStarCatalog::Write(tycho2, {OmbStar{151.0, 12.5, 9.5, 0.6, 0.0, 0.0}}));
    Run("Star.Catalog.Gsc.File = \"" + gsc + "\"; Star.Catalog.Tycho2.File = \"" + tycho2 +
        "\"; AdfSystem.#36.File = \"" + Write("a.adf", "Eqt 10.0, 12.0, mark 1, \"A\"\n") + "\"; View.Angle = 2");
    const COmbStarCatalog* loaded = engine->StarCatalogue(0);
    for (int round = 0; round < 2; ++round) {
        Run("Initialize Ombrelar");
        EXPECT_EQ(Run("? View.Angle"), "60") << "everything else starts again";
        EXPECT_EQ(Run("? AdfSystem.#36.File"), "") << "object files are unloaded";
        EXPECT_EQ(Run("? Star.Catalog.Gsc.File"), gsc);
        EXPECT_EQ(Run("? Star.Catalog.Tycho2.File"), tycho2);
        EXPECT_EQ(Run("? Star.Catalog.Tycho.File"), "");
        EXPECT_EQ(engine->StarCatalogue(0), loaded) << "kept open, not read again";
        ASSERT_NE(engine->StarCatalogue(2), nullptr);
    }
    // A saved script brings the catalogues back on a fresh engine.
    const std::string script = engine->SaveScript();
    EXPECT_NE(script.find("Star.Catalog.Gsc.File = \"" + gsc + "\""), std::string::npos) << script;
    // Clearing one is still possible, and it stays cleared.
    Run("Star.Catalog.Gsc.File = \"\"; Initialize Ombrelar");
    EXPECT_EQ(Run("? Star.Catalog.Gsc.File"), "");
    EXPECT_EQ(engine->StarCatalogue(0), nullptr);
    EXPECT_EQ(Run("? Star.Catalog.Tycho2.File"), tycho2);
}

TEST_F(ObjectFilesTest, NoFileAStatementNamesIsReadWhenItIsAFifoOrADevice)
{
    const std::string path = dir.file("special");
    const std::string statements[] = {
        "AdfSystem.#36.File = \"" + path + "\"",
        "Solar.Comet.File = \"" + path + "\"",
        "Solar.MinorPlanet.File = \"" + path + "\"",
        "Star.Catalog.Gsc.File = \"" + path + "\"",
    };
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        for (const std::string& statement : statements) {
            EXPECT_TRUE(non_regular_files::EndsWithin([&] { Run(statement); })) << statement << " on a "
                                                                            << non_regular_files::Name(kind);
        }
    }
    EXPECT_EQ(Run("? AdfSystem.#36.Count"), "0");
    EXPECT_EQ(engine->StarCatalogue(0), nullptr);
}

}  // namespace
