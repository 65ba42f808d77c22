/*
 * Checks the settings store, an INI file whose path comes from a config folder and a program key.
 * The fixture points CRegistry at a fresh temporary folder before each test and puts the folder
 * and key back afterwards, since both are static state shared by the whole process. Tests write
 * through the static calls, read back through them and in places look at the file itself. Covered
 * are defaults, value types, window placements, separate programs, and saves that hold back their
 * writes until Commit.
 */
#include "CRegistry.h"
#include "WindowDefs.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A new fixture object is made for each test, so no stored value carries over from one to the
// next.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.path().c_str()); }
    void TearDown() override
    {
        // Runs even when an ASSERT ended the test early, so a test that changed the program key
        // cannot disturb those after it.
        CRegistry::SetConfigFolder("");
        CRegistry::SetProgramKey("Quenwick\\VarkolinPro\\1.0");
    }
    // Built before SetUp and destroyed after TearDown, so the folder exists as long as CRegistry
    // points into it.
    TempDir dir;
};

TEST_F(RegistryTest, StoreLivesUnderTheProgramKey)
{
    // The key's backslashes become folder levels, and its last part gets the .ini ending.
    EXPECT_EQ(std::string(CRegistry::GetStorePath()), dir.file("Quenwick/VarkolinPro/1.0.ini"));
    ASSERT_TRUE(CRegistry::Write("Dialog\\FirstSearch", "UniqEachSearch", 1, DATATYPE_INTEGER));
    const std::string text = TempDir::ReadBytes(dir.file("Quenwick/VarkolinPro/1.0.ini"));
    // The whole file is compared, which fixes its format: the section keeps its backslash, no
    // spaces surround the equals sign, and lines end in CR LF.
    EXPECT_EQ(text, "[Dialog\\FirstSearch]\r\nUniqEachSearch=1\r\n");
    // Either separator names the same sub-key.
    int v = 0;
    CRegistry::Read("Dialog/FirstSearch", "UniqEachSearch", 0, &v);
    EXPECT_EQ(v, 1);
}

TEST_F(RegistryTest, DefaultsWhenNothingIsStored)
{
    // Starting values differ from the defaults, so a Read that left its output untouched would be
    // noticed.
    CString s("junk");
    // The return value 0 says that nothing was stored; the output gets the default all the same.
    EXPECT_EQ(CRegistry::Read("IO", "LastFolder", "/home", s), 0);
    EXPECT_EQ(s, "/home");
    int i = -1;
    CRegistry::Read("General", "AutoLevelOnOpen", 1, &i, DATATYPE_FLAG);
    EXPECT_EQ(i, 1);
    double d = 0;
    CRegistry::Read("Dialog\\SecondSearch", "ResultImgLevelLow", 2.0, &d);
    EXPECT_EQ(d, 2.0);
    unsigned long u = 0;
    CRegistry::Read("VM", "BlockSize", 4096ul, &u);
    EXPECT_EQ(u, 4096ul);
    // Reading writes nothing.
    EXPECT_FALSE(std::filesystem::exists(CRegistry::GetStorePath().GetString()));
}

TEST_F(RegistryTest, EveryValueTypeRoundTrips)
{
    // The text holds characters that INI syntax uses itself (=, ; and brackets) next to UTF-8, and
    // has to come back unchanged.
    ASSERT_TRUE(CRegistry::Write("Setting", "ObsName", "国立天文台 = Mitaka; [main]"));
    ASSERT_TRUE(CRegistry::Write("Setting", "Height", -58, DATATYPE_INTEGER));
    ASSERT_TRUE(CRegistry::Write("Setting", "Longitude", 139.5414));
    // Fixed notation with a few decimals would store this as 0.
    ASSERT_TRUE(CRegistry::Write("Setting", "Tiny", 1e-300));
    // One third has no finite decimal form, so the exact comparison below holds only if enough
    // digits are written, up to 17 for a double.
    ASSERT_TRUE(CRegistry::Write("Setting", "Third", 1.0 / 3.0));
    // Above 2147483647, so it would not survive a trip through a signed 32-bit integer.
    ASSERT_TRUE(CRegistry::Write("VM", "Reserve", 4000000000ul));

    CString s;
    EXPECT_EQ(CRegistry::Read("Setting", "ObsName", "", s), 1);
    EXPECT_EQ(s, "国立天文台 = Mitaka; [main]");
    int i = 0;
    CRegistry::Read("Setting", "Height", 0, &i);
    EXPECT_EQ(i, -58);
    double d = 0;
    CRegistry::Read("Setting", "Longitude", 0.0, &d);
    EXPECT_EQ(d, 139.5414);
    CRegistry::Read("Setting", "Tiny", 0.0, &d);
    EXPECT_EQ(d, 1e-300);
    CRegistry::Read("Setting", "Third", 0.0, &d);
    EXPECT_EQ(d, 1.0 / 3.0);
    unsigned long u = 0;
    CRegistry::Read("VM", "Reserve", 0ul, &u);
    EXPECT_EQ(u, 4000000000ul);
}

TEST_F(RegistryTest, ValueOfAnotherFormReadsAsDefault)
{
    ASSERT_TRUE(CRegistry::Write("Setting", "Height", "tall"));
    int i = 0;
    // A value that is present but is no number counts as absent: the result is 0 and the default 7
    // is delivered.
    EXPECT_EQ(CRegistry::Read("Setting", "Height", 7, &i), 0);
    EXPECT_EQ(i, 7);
    double d = 0;
    EXPECT_EQ(CRegistry::Read("Setting", "Height", 1.5, &d), 0);
    EXPECT_EQ(d, 1.5);
}

TEST_F(RegistryTest, UpdateRegReadsOrWrites)
{
    // These differ from the defaults passed below, so the first round shows that reading
    // overwrites the variables.
    int flag = 1;
    double level = 3.5;
    CString code("C51");
    char band = 'R';
    // save 0 on an empty store gives the defaults.
    CRegistry::UpdateReg("Dialog\\X", "Preview", 0, flag, DATATYPE_FLAG, 0);
    CRegistry::UpdateReg("Dialog\\X", "Level", 2.0, level, 0);
    CRegistry::UpdateReg("Dialog\\X", "Code", "XXX", code, 0);
    CRegistry::UpdateReg("Dialog\\X", "Band", 'V', band, 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(level, 2.0);
    EXPECT_EQ(code, "XXX");
    EXPECT_EQ(band, 'V');

    flag = 1;
    level = 0.25;
    code = "D35";
    band = 'R';
    // With 1 as last argument the variable is written to the store and the default plays no part.
    CRegistry::UpdateReg("Dialog\\X", "Preview", 0, flag, DATATYPE_FLAG, 1);
    CRegistry::UpdateReg("Dialog\\X", "Level", 2.0, level, 1);
    CRegistry::UpdateReg("Dialog\\X", "Code", "XXX", code, 1);
    CRegistry::UpdateReg("Dialog\\X", "Band", 'V', band, 1);

    // Fresh variables, none equal to its stored value, so a match can only come from the store.
    int flag2 = 0;
    double level2 = 0;
    CString code2;
    char band2 = 0;
    CRegistry::UpdateReg("Dialog\\X", "Preview", 0, flag2, DATATYPE_FLAG, 0);
    CRegistry::UpdateReg("Dialog\\X", "Level", 2.0, level2, 0);
    CRegistry::UpdateReg("Dialog\\X", "Code", "XXX", code2, 0);
    CRegistry::UpdateReg("Dialog\\X", "Band", 'V', band2, 0);
    EXPECT_EQ(flag2, 1);
    EXPECT_EQ(level2, 0.25);
    EXPECT_EQ(code2, "D35");
    EXPECT_EQ(band2, 'R');
}

TEST_F(RegistryTest, PlacementRoundTrip)
{
    CRegistry::Placement p;
    // Nothing is stored yet, so 0 is returned.
    EXPECT_EQ(CRegistry::ReadPlacement("DlgImageInfo", "Position", &p), 0);
    const CRegistry::Placement stored{-120, 40, 680, 640, 3};
    ASSERT_TRUE(CRegistry::WritePlacement("DlgImageInfo", "Position", stored));
    ASSERT_EQ(CRegistry::ReadPlacement("DlgImageInfo", "Position", &p), 1);
    EXPECT_EQ(p.left, -120);
    EXPECT_EQ(p.top, 40);
    EXPECT_EQ(p.right, 680);
    EXPECT_EQ(p.bottom, 640);
    EXPECT_EQ(p.showCmd, 3);
    ASSERT_TRUE(CRegistry::Write("DlgImageInfo", "Broken", "1,2"));
    // Two numbers are too few for a placement.
    EXPECT_EQ(CRegistry::ReadPlacement("DlgImageInfo", "Broken", &p), 0);
}

TEST_F(RegistryTest, PlacementIsStoredAsLeftTopWidthHeightMaximisedMinimised)
{
    struct Case {
        CRegistry::Placement placement;
        const char* stored;
    };
    // Right and bottom are stored as sizes: 680 - (-120) = 800 and 640 - 40 = 600. The two last
    // numbers flag maximised and minimised; a normal window has both 0.
    const Case cases[] = {
        {{-120, 40, 680, 640, SW_SHOWMAXIMIZED}, "-120,40,800,600,1,0"},
        {{10, 20, 210, 120, SW_SHOWMINIMIZED}, "10,20,200,100,0,1"},
        {{10, 20, 210, 120, SW_SHOWNORMAL}, "10,20,200,100,0,0"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CRegistry::WritePlacement("Dialog\\FirstSearch", "Position", c.placement));
        CString text;
        CRegistry::Read("Dialog\\FirstSearch", "Position", "", text);
        EXPECT_EQ(text, c.stored);
        CRegistry::Placement back;
        ASSERT_EQ(CRegistry::ReadPlacement("Dialog\\FirstSearch", "Position", &back), 1);
        // Reading has to undo the subtraction: -120 + 800 gives back 680.
        EXPECT_EQ(back.left, c.placement.left);
        EXPECT_EQ(back.top, c.placement.top);
        EXPECT_EQ(back.right, c.placement.right);
        EXPECT_EQ(back.bottom, c.placement.bottom);
        EXPECT_EQ(back.showCmd, c.placement.showCmd);
    }
    // A placement an earlier build stored still reads.
    ASSERT_TRUE(CRegistry::Write("General", "FramePosition", "5,6,805,606,3"));
    CRegistry::Placement old;
    ASSERT_EQ(CRegistry::ReadPlacement("General", "FramePosition", &old), 1);
    // Five numbers mean the older form, whose third and fourth are edges. Taken as a width, 805
    // would give a right edge of 5 + 805 = 810.
    EXPECT_EQ(old.right, 805);
    EXPECT_EQ(old.bottom, 606);
    EXPECT_EQ(old.showCmd, SW_SHOWMAXIMIZED);
    // Seven numbers are no placement.
    ASSERT_TRUE(CRegistry::Write("General", "Odd", "1,2,3,4,0,0,9"));
    EXPECT_EQ(CRegistry::ReadPlacement("General", "Odd", &old), 0);
}

TEST_F(RegistryTest, ProgramsKeepSeparateStores)
{
    ASSERT_TRUE(CRegistry::Write("General", "Who", "search"));
    // The key takes effect at once for the calls that follow, so the same section and name now
    // lead to another file.
    CRegistry::SetProgramKey("Quenwick\\VarkolinChart\\1.0");
    ASSERT_TRUE(CRegistry::Write("General", "Who", "chart"));
    CString s;
    CRegistry::Read("General", "Who", "", s);
    EXPECT_EQ(s, "chart");
    CRegistry::SetProgramKey("Quenwick\\VarkolinPro\\1.0");
    // After switching back, the first program's value must return; values held in memory must not
    // leak from one key to the other.
    CRegistry::Read("General", "Who", "", s);
    EXPECT_EQ(s, "search");
    EXPECT_TRUE(std::filesystem::exists(dir.file("Quenwick/VarkolinChart/1.0.ini")));
}

TEST_F(RegistryTest, XdgConfigHomeIsHonoured)
{
    // The folder set by the fixture is withdrawn, so that the path is taken from XDG_CONFIG_HOME.
    CRegistry::SetConfigFolder("");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied, because setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(std::string(CRegistry::GetStorePath()), dir.file("Quenwick/VarkolinPro/1.0.ini"));
    // A variable that was unset before is removed, not set to an empty text.
    if (old) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(RegistryTest, ASaveOfManyValuesReplacesTheStoreOnce)
{
    ASSERT_TRUE(CRegistry::Write("Dialog\\A", "Kept", 1));
    const std::string store = CRegistry::GetStorePath().str();
    // The file as it stands before the save, for comparison while the save is open.
    const std::string before = TempDir::ReadBytes(store);
    {
        // While this object is open, writes are held back from the file, although reads already
        // see them.
        CRegistrySave save;
        ASSERT_TRUE(CRegistry::Write("Dialog\\A", "X", 10));
        ASSERT_TRUE(CRegistry::Write("Dialog\\B", "Y", "text"));
        int x = 0;
        CRegistry::Read("Dialog\\A", "X", 0, &x);
        EXPECT_EQ(x, 10);  // read back from the save under way
        // Neither write has reached the disk before Commit.
        EXPECT_EQ(TempDir::ReadBytes(store), before);
        EXPECT_TRUE(save.Commit());
    }
    int x = 0;
    int kept = 0;
    CString y;
    CRegistry::Read("Dialog\\A", "X", 0, &x);
    // A value written before the save must survive it: Commit adds to the store's content and does
    // not drop the rest.
    CRegistry::Read("Dialog\\A", "Kept", 0, &kept);
    CRegistry::Read("Dialog\\B", "Y", "", y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(y, "text");
}

TEST_F(RegistryTest, TheFirstSaveMakesTheStoresFolders)
{
    {
        // No plain Write has run in this test, so the folders of the store do not exist yet and
        // Commit has to create them.
        CRegistrySave save;
        ASSERT_TRUE(CRegistry::Write("General", "X", 1));
        EXPECT_TRUE(save.Commit());
    }
    // Read after the save object is gone, so the value comes from the store and not from the open
    // save.
    int x = 0;
    CRegistry::Read("General", "X", 0, &x);
    EXPECT_EQ(x, 1);
}

}  // namespace
