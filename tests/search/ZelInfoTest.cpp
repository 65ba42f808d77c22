/*
 * Checks that CZelInfo keeps its settings through the store behind CRegistry, where Update(1)
 * saves and Update(0) loads. The fixture points CRegistry at a temporary folder before each test,
 * so the tests share no stored settings. They cover loading from an empty store, a full round trip
 * and a save that fails.
 */
#include "CRegistry.h"
#include "CZelInfo.h"
#include "FullDisk.h"
#include "MessageBox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

class ZelInfoTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.path().c_str()); }
    // Runs before the member dir is destroyed, so CRegistry is turned away from the folder while
    // it still exists.
    void TearDown() override { CRegistry::SetConfigFolder(""); }
    TempDir dir;
};

TEST_F(ZelInfoTest, NothingStoredGivesDefaults)
{
    CZelInfo info;
    // Set away from the defaults, so the checks show that loading from an empty store overwrites
    // old values.
    info.m_MagBand = 'R';
    info.m_PersonalCodeNo = 9;
    info.Update(0);
    EXPECT_EQ(info.m_ObsCode, "XXX");
    EXPECT_EQ(info.m_MagBand, 'V');
    EXPECT_EQ(info.m_PersonalCodeNo, 1);
    EXPECT_EQ(info.m_Height, 0);
    EXPECT_EQ(info.m_Longitude, 0.0);
    EXPECT_TRUE(info.m_ImageDir.IsEmpty());
    EXPECT_TRUE(info.m_GscPath.IsEmpty());
}

TEST_F(ZelInfoTest, SavedSettingsReadBackEqual)
{
    CZelInfo a;
    a.m_ImageDir = "/data/images";
    a.m_ProjectDir = "/data/search root";
    a.m_ObsCode = "D35";
    a.m_ObsName = "八ヶ岳 Observatory";
    a.m_Longitude = 138.3579012345;
    a.m_Latitude = -35.25;
    a.m_Height = 1340;
    a.m_Telescope = "0.25-m f/4.0 reflector + CCD";
    a.m_MagBand = 'R';
    a.m_Observer = "A. Observer";
    a.m_Measurer = "B. Measurer";
    a.m_PersonalCode = "ABC";
    a.m_PersonalCodeNo = 42;
    a.m_ContactName = "C. Contact";
    a.m_ContactAddress = "1-2-3 Somewhere, Tokyo";
    a.m_ContactMail = "c@example.org";
    a.m_Catalogue = "/cat/usno";
    a.m_GscPath = "/cat/gsc";
    a.Update(1);

    // A second object, so the values can only have come through the store. The doubles are
    // compared exactly, which means the longitude must keep its ten decimals.
    CZelInfo b;
    b.Update(0);
    EXPECT_EQ(b.m_ImageDir, a.m_ImageDir);
    EXPECT_EQ(b.m_ProjectDir, a.m_ProjectDir);
    EXPECT_EQ(b.m_ObsCode, a.m_ObsCode);
    EXPECT_EQ(b.m_ObsName, a.m_ObsName);
    EXPECT_EQ(b.m_Longitude, a.m_Longitude);
    EXPECT_EQ(b.m_Latitude, a.m_Latitude);
    EXPECT_EQ(b.m_Height, a.m_Height);
    EXPECT_EQ(b.m_Telescope, a.m_Telescope);
    EXPECT_EQ(b.m_MagBand, a.m_MagBand);
    EXPECT_EQ(b.m_Observer, a.m_Observer);
    EXPECT_EQ(b.m_Measurer, a.m_Measurer);
    EXPECT_EQ(b.m_PersonalCode, a.m_PersonalCode);
    EXPECT_EQ(b.m_PersonalCodeNo, a.m_PersonalCodeNo);
    EXPECT_EQ(b.m_ContactName, a.m_ContactName);
    EXPECT_EQ(b.m_ContactAddress, a.m_ContactAddress);
    EXPECT_EQ(b.m_ContactMail, a.m_ContactMail);
    EXPECT_EQ(b.m_Catalogue, a.m_Catalogue);
    EXPECT_EQ(b.m_GscPath, a.m_GscPath);
}

TEST_F(ZelInfoTest, ASaveThatCannotBeWrittenIsToldAndKeepsTheOldSettings)
{
    CZelInfo a;
    a.m_ObsCode = "D35";
    // This save has to succeed first, to leave a store whose bytes can be compared afterwards.
    ASSERT_EQ(a.Update(1), 1);
    const std::string store = CRegistry::GetStorePath().str();
    const std::string before = TempDir::ReadBytes(store);
    a.m_ObsCode = "Q12";
    a.m_Observer = "Someone Else";
    CScopedMessageBoxAnswer answer(IDOK);
    {
        // The full disk lasts only for this block, so the store is read back under normal
        // conditions.
        ScopedFullDisk full;
        EXPECT_EQ(a.Update(1), 0);
    }
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_NE(answer.Last().text.find(store), std::string::npos);
    // A failed save must leave the file byte for byte as it was, neither emptied nor half
    // rewritten.
    EXPECT_EQ(TempDir::ReadBytes(store), before);
}

}  // namespace
