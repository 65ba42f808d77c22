#include "CGamma.h"
#include "CRegistry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GammaTest, IdentitySettingsGiveTheIdentityTable)
{
    const CGamma gamma;
    ASSERT_EQ(gamma.GetTableSize(), 256);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(gamma.GetTable(c, i), i) << "channel " << c;
        }
    }
}

TEST(GammaTest, TablesFollowGammaBlackAndWhitePerChannel)
{
    CGamma gamma;
    gamma.SetGamma(2.0);
    gamma.SetColor(1.0, 0.5, 1.0);
    gamma.SetBlack(0.0, 0.0, 200.0);
    gamma.SetWhite(255.0, 255.0, 50.0);
    gamma.Calc();

    // (128 / 255)^2 x 255 = 64.25.
    EXPECT_EQ(gamma.GetTable(0, 128), 64.0);
    // Green: exponent 0.5 x 2 = 1, the identity.
    EXPECT_EQ(gamma.GetTable(1, 128), 128.0);
    // Blue: a black point above the white point makes the table fall.
    EXPECT_EQ(gamma.GetTable(2, 0), 200.0);
    EXPECT_EQ(gamma.GetTable(2, 255), 50.0);
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(gamma.GetTable(2, i), gamma.GetTable(2, i - 1));
    }
    // Every entry truncated toward zero: (i / 255)^2 x 255.
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i / 255.0, 2.0);
        EXPECT_EQ(gamma.GetTable(0, i), static_cast<double>(static_cast<int>(v * 255.0))) << i;
    }
}

TEST(GammaTest, ConvertClampsItsIndex)
{
    CGamma gamma;
    gamma.SetBlack(10.0, 20.0, 30.0);
    gamma.SetWhite(100.0, 200.0, 250.0);
    gamma.Calc();
    struct Case {
        double x;
        int channel;
        double expected;
    };
    const Case cases[] = {
        {-3.0, 0, 10.0}, {300.0, 0, 100.0}, {255.0, 1, 200.0}, {254.9, 2, gamma.GetTable(2, 254)},
        {0.7, 1, 20.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gamma.Convert(c.x, c.channel), c.expected) << c.x << " channel " << c.channel;
    }
}

TEST(GammaTest, CopiesOwnTheirTables)
{
    auto* original = new CGamma;
    original->SetGamma(2.0);
    original->Calc();
    CGamma copy(*original);
    CGamma assigned;
    assigned = *original;
    delete original;  // the copies keep tables of their own
    EXPECT_EQ(copy.GetTable(0, 128), 64.0);
    EXPECT_EQ(assigned.GetTable(1, 128), 64.0);

    copy.SetGamma(1.0);
    copy.Calc();
    EXPECT_EQ(copy.GetTable(0, 128), 128.0);
    EXPECT_EQ(assigned.GetTable(0, 128), 64.0);
    CGamma& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.GetTable(2, 128), 64.0);
}

TEST(GammaTest, InitRestoresTheNeutralSettings)
{
    CGamma gamma;
    gamma.SetGamma(3.0);
    gamma.SetColor(2.0, 2.0, 2.0);
    gamma.SetBlack(5.0, 5.0, 5.0);
    gamma.SetWhite(9.0, 9.0, 9.0);
    gamma.Init();
    double r = 0, g = 0, b = 0;
    gamma.GetColor(r, g, b);
    EXPECT_EQ(r + g + b, 3.0);
    gamma.GetWhite(r, g, b);
    EXPECT_EQ(r + g + b, 765.0);
    EXPECT_EQ(gamma.GetGamma(), 1.0);
    EXPECT_EQ(gamma.GetTable(1, 77), 77.0);
}

TEST(GammaTest, SettingsRoundTripThroughTheRegistry)
{
    TempDir dir;
    CRegistry::SetConfigFolder(dir.path().c_str());
    {
        CGamma fresh;  // nothing stored: defaults, and the flag off
        fresh.Load();
        EXPECT_EQ(fresh.GetState(), 0);
        EXPECT_EQ(fresh.GetTable(0, 200), 200.0);
    }
    CGamma saved;
    saved.SetGamma(2.0);
    saved.SetColor(1.0, 1.5, 0.5);
    saved.SetBlack(1.0, 2.0, 3.0);
    saved.SetWhite(250.0, 240.0, 230.0);
    saved.SetState(1);
    saved.Save();

    CGamma loaded;
    loaded.Load();
    EXPECT_EQ(loaded.GetGamma(), 2.0);
    double r = 0, g = 0, b = 0;
    loaded.GetColor(r, g, b);
    EXPECT_EQ(g, 1.5);
    loaded.GetBlack(r, g, b);
    EXPECT_EQ(b, 3.0);
    loaded.GetWhite(r, g, b);
    EXPECT_EQ(r, 250.0);
    EXPECT_EQ(loaded.GetState(), 1);
    saved.Calc();
    for (int i = 0; i < 256; i += 17) {
        EXPECT_EQ(loaded.GetTable(2, i), saved.GetTable(2, i));
    }
    CString text;
    CRegistry::Read("Gamma", "GreenMAX", "", text);
    EXPECT_FALSE(text.IsEmpty());
    CRegistry::SetConfigFolder("");
}

}  // namespace
