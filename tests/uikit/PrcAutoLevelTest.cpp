#include "CFltPtrCtrl.h"
#include "CImgAutoLevel.h"
#include "COmbImage.h"
#include "CPrcAutoLevel.h"
#include "CRegistry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

COmbImage MakeValues(const std::vector<float>& values)
{
    COmbImage img(-32, static_cast<int>(values.size()), 1, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
        img.SetPixelGrayRaw(static_cast<int>(i), 0, values[i], 0);
    }
    return img;
}

class PrcAutoLevelTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.path().c_str()); }
    void TearDown() override { CRegistry::SetConfigFolder(""); }
    TempDir dir;
};

TEST_F(PrcAutoLevelTest, SettingsRoundTripThroughTheRegistry)
{
    double low = 0;
    double high = 0;
    int perPlane = -1;
    CPrcAutoLevel::ReadReg(&low, &high, &perPlane);
    EXPECT_EQ(low, 0.0005);
    EXPECT_EQ(high, 0.9995);
    EXPECT_EQ(perPlane, 0);

    CPrcAutoLevel::WriteReg(0.01, 0.99, 1);
    CPrcAutoLevel::ReadReg(&low, &high, &perPlane);
    EXPECT_EQ(low, 0.01);
    EXPECT_EQ(high, 0.99);
    EXPECT_EQ(perPlane, 1);

    // The short form leaves the per-plane flag alone.
    CPrcAutoLevel::WriteReg(0.02, 0.98);
    CPrcAutoLevel::ReadReg(&low, &high, &perPlane);
    EXPECT_EQ(low, 0.02);
    EXPECT_EQ(high, 0.98);
    EXPECT_EQ(perPlane, 1);
    EXPECT_NE(TempDir::ReadBytes(CRegistry::GetStorePath().GetString()).find("[PrcAutoLevel]"), std::string::npos);
}

TEST_F(PrcAutoLevelTest, LevelsAreCutToTheDecimalsOfTheirRange)
{
    // Fractions 0 and 1 put the level at the smallest and largest value.
    CPrcAutoLevel::WriteReg(0.0, 1.0, 0);
    struct Case {
        std::vector<float> values;
        double min;
        double max;
    };
    const Case cases[] = {
        {{-12.7f, 987.3f}, -13.0, 987.0},               // range 1000: no decimals, rounded down
        {{0.1234567f, 0.6234567f}, 0.123, 0.623},       // range 0.5: three decimals
        {{5.0f, 5.0f}, 4.5, 5.5},                       // a flat image is widened first
    };
    for (const Case& c : cases) {
        COmbImage img = MakeValues(c.values);
        CPrcAutoLevel(img).Do(nullptr);
        EXPECT_DOUBLE_EQ(img.GetLevelMin(0), c.min) << c.values[0];
        EXPECT_DOUBLE_EQ(img.GetLevelMax(0), c.max) << c.values[0];
        EXPECT_GT(img.GetLevelRange(0), 0.0);
    }

    // An image without pixels, and one whose level has no range, are left
    // as they are.
    COmbImage empty;
    CPrcAutoLevel(empty).Do(nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    COmbImage flat = MakeValues({1.0f, 2.0f});
    flat.SetLevel(0, 3.25, 3.25);
    CRect outside(10, 10, 20, 20);
    CPrcAutoLevel(flat).Do(&outside);
    EXPECT_EQ(flat.GetLevelMin(0), 3.25);
    EXPECT_EQ(flat.GetLevelMax(0), 3.25);
}

TEST_F(PrcAutoLevelTest, WithoutSettingsTheDefaultFractionsAreUsed)
{
    std::vector<float> values;
    for (int i = 0; i < 4000; ++i) {
        values.push_back(static_cast<float>((i * 37) % 4000) / 3999.0f);
    }
    COmbImage img = MakeValues(values);
    COmbImage expected = MakeValues(values);
    CPrcAutoLevel(img).Do(nullptr);
    CImgAutoLevel(expected).Do(0.0005, 0.9995, 0, nullptr);
    const double step = expected.GetLevelRange(0) / 1024.0;
    EXPECT_DOUBLE_EQ(img.GetLevelMin(0), CFltPtrCtrl::V(expected.GetLevelMin(0), step));
    EXPECT_DOUBLE_EQ(img.GetLevelMax(0), CFltPtrCtrl::V(expected.GetLevelMax(0), step));
    EXPECT_LT(img.GetLevelMax(0), 1.0);  // not the whole range
}

}  // namespace
