// Progress texts of the colour, tone, geometry and filter operations: each
// starts with its own text when the flag is set and sends nothing without.
#include "CImgFalseColor.h"
#include "CImgFilterSharp.h"
#include "CImgFilterAstro.h"
#include "CImgFlat.h"
#include "CImgLrgbCmpst.h"
#include "CImgMosic.h"
#include "CImgRgbCmpst.h"
#include "CImgRotate.h"
#include "CImgRttnGrdtn.h"
#include "CImgSeparation.h"
#include "CImgTone.h"
#include "FakeMainFrame.h"
#include "ImgStrings.h"
#include "StringTable.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Op {
    const char* name;
    UINT textId;
    std::function<void(COmbImage& dst, COmbImage& src, int progress)> run;
};

COmbImage Field(int planes)
{
    COmbImage img = MakeImageFrom(6, 5, planes, [](int x, int y, int p) { return 10.0 + x + 3 * y + p; });
    for (int p = 0; p < planes; ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
    return img;
}

}  // namespace

TEST(ColourProgressTest, EachOperationStartsWithItsTextOnlyWhenAsked)
{
    int modes[3] = {0, 1, 2};
    float curve[] = {0.0f, 1.0f};
    float* curves[] = {curve, curve, curve, curve};
    const Op ops[] = {
        {"rgb", IDS_IMG_RGB_COMPOSIT,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgRgbCmpst(d).Do(&s, 0, 0, 0, &s, 0, 0, 0, &s, 0, 0, 0, nullptr, 0, nullptr, pr);
         }},
        {"cmy", IDS_IMG_CMY_COMPOSIT,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgCmyComposit(d).Do(&s, 0, 0, 0, &s, 0, 0, 0, &s, 0, 0, 0, nullptr, 0, pr);
         }},
        {"lrgb", IDS_IMG_LRGB_COMPOSIT,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgLrgbCmpst(d).DoLrgb(&s, 0, 0, 0, &s, 0, 0, 0, 1.0, nullptr, 0, pr);
         }},
        {"bright", IDS_IMG_BRIGHT, [](COmbImage& d, COmbImage& s, int pr) { CImgBright(d).Do(1, 1, 1, &s, nullptr, pr); }},
        {"balance", IDS_IMG_COLOR_BALANCE,
         [](COmbImage& d, COmbImage& s, int pr) { CImgColorBalance(d).Do(1, 1, 1, &s, nullptr, pr); }},
        {"curve", IDS_IMG_TONE_CURVE,
         [&curves](COmbImage& d, COmbImage& s, int pr) { CImgToneCurve(d).Do(curves, 2, &s, nullptr, pr); }},
        {"tones", IDS_IMG_REDUCE_TONE,
         [](COmbImage& d, COmbImage& s, int pr) { CImgReduceTone(d).Do(4, &s, nullptr, pr); }},
        {"false", IDS_IMG_FALSE_COLOR,
         [](COmbImage& d, COmbImage& s, int pr) { CImgFalseColor(d).Do(10, 30, 0, 0, &s, nullptr, pr); }},
        {"flip", IDS_IMG_FLIP_VERTICAL, [](COmbImage& d, COmbImage& s, int pr) { CImgFlip(d).Do(0, &s, pr); }},
        {"mirror", IDS_IMG_FLIP_HORIZONTAL, [](COmbImage& d, COmbImage& s, int pr) { CImgFlip(d).Do(1, &s, pr); }},
        {"invert", IDS_IMG_INVERT, [](COmbImage& d, COmbImage& s, int pr) { CImgInvert(d).Do(&s, nullptr, pr); }},
        {"rotate", IDS_IMG_ROTATE,
         [](COmbImage& d, COmbImage& s, int pr) { CImgRotate(d).Do(30.0, nullptr, &s, 0, pr); }},
        {"half", IDS_IMG_ROTATE, [](COmbImage& d, COmbImage& s, int pr) { CImgRotate(d).Do180(&s, pr); }},
        {"scroll", IDS_IMG_SCROLL, [](COmbImage& d, COmbImage& s, int pr) { CImgScroll(d).Do(2, 0, &s, pr); }},
        {"mosaic", IDS_IMG_MOSAIC,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgMosic(d).Do(&s, 0, 0, &s, 1.0, 0.0, 0.0, 0, nullptr, nullptr, 1, 0, nullptr, pr);
         }},
        {"sharp", IDS_IMG_SHARP_FILTER,
         [](COmbImage& d, COmbImage& s, int pr) { CImgFilterSharp(d).SharpFilter(1.0, 1.0, &s, nullptr, pr); }},
        {"unsharp", IDS_IMG_UNSHARP_MASK,
         [](COmbImage& d, COmbImage& s, int pr) { CImgFilterSharp(d).UnSharpMask(1.0, 1.0, 0.0, &s, nullptr, pr); }},
        {"starsharp", IDS_IMG_STAR_SHARP,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgFilterSpecial(d).StarSharpFilter(1.0, 2.0, 0.0, 0, &s, nullptr, pr);
         }},
        {"enhance", IDS_IMG_STAR_ENHANCE,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgFilterSpecial(d).StarEnhanceFilter(1.0, 1.0, 0.1, &s, nullptr, pr);
         }},
        {"nebula", IDS_IMG_NEBULA_SMOOTH,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgFilterSpecial(d).NebularSmootherFilter(1.0, 0.1, 1.0, &s, nullptr, pr);
         }},
        {"develop", IDS_IMG_DIGITAL_DEVELOP,
         [&modes](COmbImage& d, COmbImage& s, int pr) {
             CImgFilterSpecial(d).DigitalDvlp(0.0, 1.0, &s, modes, nullptr, pr);
         }},
        {"flat", IDS_IMG_VIGNETTING,
         [](COmbImage& d, COmbImage& s, int pr) { CImgFlat(d).Do(&s, CPoint(2, 2), 0.1, 1.0, nullptr, pr); }},
        {"globe", IDS_IMG_EXPANSION,
         [](COmbImage& d, COmbImage& s, int pr) {
             CImgExpansion(d).Do(&s, 3.0, 2.0, 2.0, 0.0, 0.0, 1.0, 1, nullptr, pr);
         }},
        {"gradient", IDS_IMG_ROTATIONAL_GRADIENT,
         [](COmbImage& d, COmbImage& s, int pr) { CImgRttnGrdtn(d).Do(10.0, 1.0, 3.0, 2.0, &s, nullptr, pr); }},
    };
    for (const Op& op : ops) {
        FakeMainFrame frame;
        COmbImage src = Field(3);
        COmbImage dst = Field(3);
        op.run(dst, src, 0);
        EXPECT_TRUE(frame.Reports().empty()) << op.name;
        frame.Clear();
        op.run(dst, src, 1);
        ASSERT_FALSE(frame.Reports().empty()) << op.name;
        EXPECT_EQ(frame.Reports().front().code, static_cast<WPARAM>(PROGRESS_START)) << op.name;
        EXPECT_EQ(frame.Reports().front().text, std::string(FindString(op.textId))) << op.name;
        EXPECT_EQ(frame.Count(PROGRESS_END), 1) << op.name;
    }
}

TEST(ColourProgressTest, SeparationTextsFollowTheChannel)
{
    FakeMainFrame frame;
    COmbImage src = Field(3);
    COmbImage dst = Field(1);
    CImgSepatation(dst).Do(&src, 2, 1);
    CImgSepatation(dst).Do(&src, 3, 1);
    CImgSeparation(dst).Do(&src, 3, 1);
    std::vector<std::string> starts;
    for (const auto& r : frame.Reports()) {
        if (r.code == PROGRESS_START) {
            starts.push_back(r.text);
        }
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], "RGB３色分解中");
    EXPECT_EQ(starts[1], "CMY３色分解中");
    EXPECT_EQ(starts[2], "RGB３色分解中");
}
