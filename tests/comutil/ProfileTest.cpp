// Profile values, registry enumeration and window placement of ombcom.
#include "OmbCom.h"

#include "CRegistry.h"
#include "CWnd.h"
#include "IniFile.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT IDS_SECTION = 38001;
constexpr UINT IDS_VALUE_INT = 38002;
constexpr UINT IDS_VALUE_REAL = 38003;
constexpr UINT IDS_VALUE_FLAG = 38004;
constexpr UINT IDS_VALUE_TEXT = 38005;
constexpr UINT IDS_LONG_SECTION = 38006;
constexpr UINT IDS_POSITION = 38007;

const StringTableEntry kStrings[] = {
    {IDS_SECTION, "General"},
    {IDS_VALUE_INT, "Count"},
    {IDS_VALUE_REAL, "Scale"},
    {IDS_VALUE_FLAG, "Show"},
    {IDS_VALUE_TEXT, "Title"},
    {IDS_LONG_SECTION, "AVeryLongSectionNameIndeed"},
    {IDS_POSITION, "WindowPos"},
};

constexpr const char* kRoot = "Software\\Quorvane\\Test\\1.0";

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.path().c_str()); }
    void TearDown() override { CRegistry::SetConfigFolder(""); }
    std::string Store() const { return dir.file("Quorvane/Test/1.0.ini"); }

    TempDir dir;
    CStringTableRegistration strings{kStrings};
};

TEST_F(ProfileTest, ValuesGoToTheRootsStoreUnderTheSection)
{
    EXPECT_EQ(nWriteProfile(nullptr, IDS_SECTION, IDS_VALUE_INT, -42, kRoot), 1);
    EXPECT_EQ(fWriteProfile(nullptr, IDS_SECTION, IDS_VALUE_REAL, 2.5, kRoot), 1);
    EXPECT_EQ(bWriteProfile(nullptr, IDS_SECTION, IDS_VALUE_FLAG, 7, kRoot), 1);
    EXPECT_EQ(WriteProfile(nullptr, IDS_SECTION, IDS_VALUE_TEXT, "星図", kRoot), 1);
    EXPECT_EQ(inifile::Read(Store(), "General", "Count").value_or("?"), "-42");
    EXPECT_EQ(inifile::Read(Store(), "General", "Scale").value_or("?"), "2.500");
    EXPECT_EQ(inifile::Read(Store(), "General", "Show").value_or("?"), "yes");
    EXPECT_EQ(inifile::Read(Store(), "General", "Title").value_or("?"), "星図");

    EXPECT_EQ(nGetProfile(nullptr, IDS_SECTION, IDS_VALUE_INT, 5, kRoot), -42);
    EXPECT_DOUBLE_EQ(fGetProfile(nullptr, IDS_SECTION, IDS_VALUE_REAL, 1.0, kRoot), 2.5);
    EXPECT_EQ(bGetProfile(nullptr, IDS_SECTION, IDS_VALUE_FLAG, 0, kRoot), 1);
    char buffer[32];
    EXPECT_EQ(GetProfile(nullptr, IDS_SECTION, IDS_VALUE_TEXT, "none", buffer, sizeof buffer, kRoot), 1);
    EXPECT_STREQ(buffer, "星図");
    EXPECT_EQ(GetProfileStrings("General", "Title", "none", buffer, 4, kRoot), 1);
    EXPECT_STREQ(buffer, "\xE6\x98\x9F");  // cut to the buffer
}

TEST_F(ProfileTest, MissingKeysAndValuesGiveTheDefault)
{
    EXPECT_EQ(nGetProfile(nullptr, IDS_SECTION, IDS_VALUE_INT, 5, kRoot), 5);
    EXPECT_DOUBLE_EQ(fGetProfile(nullptr, IDS_SECTION, IDS_VALUE_REAL, 1.25, kRoot), 1.25);
    char buffer[16];
    EXPECT_EQ(GetProfileKeyString(nullptr, IDS_SECTION, "Nothing", "dflt", buffer, sizeof buffer, kRoot), 0);
    EXPECT_STREQ(buffer, "dflt");
    // The key exists, the value is missing or empty: the default, result 1.
    ASSERT_EQ(WriteProfileStrings("General", "Empty", "", kRoot), 1);
    EXPECT_EQ(GetProfileKeyString(nullptr, IDS_SECTION, "Nothing", "dflt", buffer, sizeof buffer, kRoot), 1);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(GetProfileStrings("General", "Empty", "d2", buffer, sizeof buffer, kRoot), 1);
    EXPECT_STREQ(buffer, "d2");
    EXPECT_EQ(nGetProfileSectionString(nullptr, "General", IDS_VALUE_INT, 9, kRoot), 9);
    // An empty value reads as the default written with three decimals.
    EXPECT_DOUBLE_EQ(fGetProfileSectionString(nullptr, "General", IDS_VALUE_REAL, 1.23456, kRoot), 1.235);
}

TEST_F(ProfileTest, FlagsReadYesTrueOnAndOneAsSet)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"on", 1}, {"ON", 1}, {"On", 1}, {"yes", 1}, {"True", 1}, {"1", 1},
                          {"false", 0}, {"0", 0}, {"no", 0}, {"2", 0}, {"", 7}};
    for (const Case& c : cases) {
        ASSERT_EQ(WriteProfileStrings("General", "Show", c.text, kRoot), 1);
        EXPECT_EQ(bGetProfile(nullptr, IDS_SECTION, IDS_VALUE_FLAG, 7, kRoot), c.expected) << c.text;
    }
    EXPECT_EQ(bWriteProfileSectionString(nullptr, "General", IDS_VALUE_FLAG, 0, kRoot), 1);
    EXPECT_EQ(inifile::Read(Store(), "General", "Show").value_or("?"), "no");
}

TEST_F(ProfileTest, SectionNamesFromTheTableAreCutTo15Bytes)
{
    ASSERT_EQ(nWriteProfile(nullptr, IDS_LONG_SECTION, IDS_VALUE_INT, 3, kRoot), 1);
    EXPECT_EQ(inifile::Read(Store(), "AVeryLongSectio", "Count").value_or("?"), "3");
    EXPECT_STREQ(GetResourceSection(nullptr, IDS_LONG_SECTION), "AVeryLongSectionNameIndeed");
    EXPECT_STREQ(GetResourceEntry(nullptr, 99999), "");
}

TEST_F(ProfileTest, RootsThatLeaveTheStoreAreRefused)
{
    EXPECT_EQ(WriteProfileStrings("General", "x", "1", "Software\\..\\..\\escape"), 0);
    EXPECT_EQ(WriteProfileStrings("General", "x", "1", ""), 0);
    EXPECT_EQ(WriteProfileStrings("General", "x", "1", nullptr), 0);
}

TEST_F(ProfileTest, EnumeratesValuesAndSubKeys)
{
    ASSERT_EQ(WriteProfileStrings("Dialog\\Update", "WindowPos", "1,2", kRoot), 1);
    ASSERT_EQ(WriteProfileStrings("Dialog\\Update\\Deep", "x", "y", kRoot), 1);
    ASSERT_EQ(WriteProfileStrings("Dialog\\Find", "Last", "Ceres", kRoot), 1);
    ASSERT_EQ(WriteProfileStrings("Dialog\\Update", "Proxy", "localhost", kRoot), 1);

    char name[8];
    char data[6];
    std::vector<std::pair<std::string, std::string>> values;
    ASSERT_EQ(GetRegEnumValue(0, HKEY_CURRENT_USER, kRoot, "Dialog\\Update", nullptr, 0, nullptr, 0), 1);
    while (GetRegEnumValue(1, HKEY_CURRENT_USER, kRoot, "Dialog\\Update", name, sizeof name, data, sizeof data)) {
        values.emplace_back(name, data);
    }
    EXPECT_EQ(GetRegEnumValue(3, HKEY_CURRENT_USER, nullptr, nullptr, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"WindowP", "1,2"}, {"Proxy", "local"}}));

    std::vector<std::string> keys;
    char key[32];
    ASSERT_EQ(GetRegEnumKey(0, HKEY_CURRENT_USER, kRoot, "Dialog", nullptr, 0), 1);
    while (GetRegEnumKey(1, HKEY_CURRENT_USER, kRoot, "Dialog", key, sizeof key)) {
        keys.emplace_back(key);
    }
    GetRegEnumKey(3, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"Update", "Find"}));

    EXPECT_EQ(GetRegEnumKey(0, HKEY_CURRENT_USER, kRoot, "Missing", nullptr, 0), 0);
    EXPECT_EQ(GetRegEnumKey(1, HKEY_CURRENT_USER, kRoot, "Missing", key, sizeof key), 0);
    EXPECT_EQ(GetRegEnumKey(0, HKEY_LOCAL_MACHINE, kRoot, "Dialog", nullptr, 0), 0);
    EXPECT_EQ(GetRegEnumKey(2, HKEY_CURRENT_USER, kRoot, "Dialog", nullptr, 0), 0);
}

TEST_F(ProfileTest, RemoveRegKeyTakesTheKeyWithItsSubKeysButNeverTheRoot)
{
    ASSERT_EQ(WriteProfileStrings("Dialog\\Update", "a", "1", kRoot), 1);
    ASSERT_EQ(WriteProfileStrings("Dialog\\Update\\Deep", "b", "2", kRoot), 1);
    ASSERT_EQ(WriteProfileStrings("Dialog\\Updater", "c", "3", kRoot), 1);
    ASSERT_EQ(WriteProfileStrings("General", "d", "4", kRoot), 1);

    EXPECT_EQ(RemoveRegKey("", kRoot), 0);
    EXPECT_EQ(RemoveRegKey(nullptr, kRoot), 0);
    EXPECT_EQ(RemoveRegKey("\\", kRoot), 0);
    EXPECT_EQ(inifile::Sections(Store()).size(), 4u);

    EXPECT_EQ(RemoveRegKey("dialog\\update", kRoot), 1);
    EXPECT_EQ(inifile::Sections(Store()), (std::vector<std::string>{"Dialog\\Updater", "General"}));
    EXPECT_EQ(RemoveRegKey("Dialog\\Update", kRoot), 0);  // gone already
}

class WindowPlacementTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        ASSERT_TRUE(window.Create(nullptr, "w", WS_POPUP | WS_CAPTION, CRect(100, 80, 400, 280), nullptr, 0));
        screen = RECT{};
        GetScreenRect(&screen);
        ASSERT_GT(screen.right, 0);
    }
    CWnd window;
    RECT screen{};
};

TEST_F(WindowPlacementTest, PositionIsWrittenAndRestored)
{
    ASSERT_EQ(WriteWindowInitPosition(window.GetSafeHwnd(), nullptr, IDS_SECTION, IDS_POSITION, kRoot), 1);
    EXPECT_EQ(inifile::Read(Store(), "General", "WindowPos").value_or("?"), "100,80");
    window.MoveWindow(0, 0, 300, 200);
    ASSERT_EQ(GetWindowInitPosition(window.GetSafeHwnd(), nullptr, IDS_SECTION, IDS_POSITION, kRoot), 1);
    CRect r;
    window.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(100, 80, 400, 280));
}

TEST_F(WindowPlacementTest, APositionOffTheScreenCentresTheWindow)
{
    const CRect centred((screen.right - 300) / 2, (screen.bottom - 200) / 2, (screen.right - 300) / 2 + 300,
                        (screen.bottom - 200) / 2 + 200);
    for (const char* text : {"5000,10", "-301,10", "10,-21", "", "garbage"}) {
        ASSERT_EQ(WriteProfileStrings("General", "WindowPos", text, kRoot), 1);
        window.MoveWindow(1, 1, 300, 200);
        GetWindowInitPosition(window.GetSafeHwnd(), nullptr, IDS_SECTION, IDS_POSITION, kRoot);
        CRect r;
        window.GetWindowRect(&r);
        EXPECT_EQ(r, centred) << text;
    }
    // Just inside: the left edge may lie a window width off the screen.
    ASSERT_EQ(WriteProfileStrings("General", "WindowPos", "-300,-20", kRoot), 1);
    GetWindowInitPosition(window.GetSafeHwnd(), nullptr, IDS_SECTION, IDS_POSITION, kRoot);
    CRect r;
    window.GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(-300, -20));
}

TEST_F(WindowPlacementTest, AMaximisedWindowComesBackMaximisedWithItsNormalRectangle)
{
    window.ShowWindow(SW_SHOWNORMAL);
    window.MoveWindow(120, 90, 320, 210);
    window.ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(window.GetWidget()->isMaximized());
    ASSERT_EQ(SaveWindowStatus(window.GetSafeHwnd(), kRoot, "Frame", "Status"), 1);
    EXPECT_EQ(inifile::Read(Store(), "Frame", "Status").value_or("?"), "120,90,320,210,1,0");

    CWnd other;
    ASSERT_TRUE(other.Create(nullptr, "o", WS_POPUP | WS_CAPTION, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(LoadWindowStatus(other.GetSafeHwnd(), kRoot, "Frame", "Status"), SW_SHOWMAXIMIZED);
    EXPECT_TRUE(other.GetWidget()->isMaximized());
    other.ShowWindow(SW_RESTORE);
    CRect r;
    other.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(120, 90, 440, 300));
}

TEST_F(WindowPlacementTest, StatusNeedsAllSixNumbers)
{
    window.MoveWindow(10, 20, 300, 200);
    EXPECT_EQ(LoadWindowStatus(window.GetSafeHwnd(), kRoot, "Frame", "Status"), 1);
    ASSERT_EQ(WriteProfileStrings("Frame", "Status", "50,60,100,100,1", kRoot), 1);
    EXPECT_EQ(LoadWindowStatus(window.GetSafeHwnd(), kRoot, "Frame", "Status"), 1);
    CRect r;
    window.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(10, 20, 310, 220));
    EXPECT_FALSE(window.GetWidget()->isMaximized());

    ASSERT_EQ(WriteProfileStrings("Frame", "Status", "50,60,100,90,0,0", kRoot), 1);
    EXPECT_EQ(LoadWindowStatus(window.GetSafeHwnd(), kRoot, "Frame", "Status"), SW_SHOWNORMAL);
    window.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(50, 60, 150, 150));

    ASSERT_EQ(WriteProfileStrings("Frame", "Status", "50,60,100,90,1,1", kRoot), 1);
    EXPECT_EQ(LoadWindowStatus(window.GetSafeHwnd(), kRoot, "Frame", "Status"), SW_SHOWMINNOACTIVE);
}

}  // namespace
