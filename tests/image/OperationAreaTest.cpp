// What every operation with an area and a progress flag has in common: an
// area wholly outside the image changes nothing and steps no progress; a
// null area is the whole image; progress flag 0 sends nothing.
#include "CImgAutoLevel.h"
#include "CImgCalculation.h"
#include "CImgComposit.h"
#include "CImgCrop.h"
#include "CImgFilterBlur.h"
#include "CImgFilterMisc.h"
#include "CImgMaskPattern.h"
#include "CImgSoftBinning.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Operation {
    std::string name;
    int planes;
    // Runs the operation on the image with the area and the progress flag.
    std::function<void(COmbImage&, CRect*, int)> run;
    bool hasProgressFlag;
    bool hasArea = true;
};

COmbImage Subject(int planes)
{
    COmbImage img = MakeImageFrom(7, 5, planes, [](int x, int y, int p) {
        return 10.0 + ((x * 7 + y * 13 + p * 5) % 17) * 3.5 - (x == 3 && y == 2 ? 40.0 : 0.0);
    });
    img.SetLevel(0, 0.0, 100.0);
    if (planes == 3) {
        img.SetLevel(1, 5.0, 60.0);
        img.SetLevel(2, -10.0, 80.0);
    }
    img.CalcMinMax();
    img.SetStdCtr(3, 2);
    return img;
}

std::vector<Operation> Operations()
{
    std::vector<Operation> ops;
    for (int planes : {1, 3}) {
        const std::string tag = planes == 1 ? " mono" : " colour";
        ops.push_back({"AutoLevel.Do" + tag, planes,
                       [](COmbImage& i, CRect* a, int) { CImgAutoLevel(i).Do(0.01, 0.99, 0, a); }, false});
        ops.push_back({"AutoLevel.Do per plane" + tag, planes,
                       [](COmbImage& i, CRect* a, int) { CImgAutoLevel(i).Do(0.01, 0.99, 1, a); }, false});
        ops.push_back({"AutoLevel.DoByMean" + tag, planes,
                       [](COmbImage& i, CRect* a, int) { CImgAutoLevel(i).DoByMean(1.0, 2.0, 0, a); }, false});
        ops.push_back({"AutoLevel.DoByMedian" + tag, planes,
                       [](COmbImage& i, CRect* a, int) { CImgAutoLevel(i).DoByMedian(1.0, 2.0, 0, a, 0.0); },
                       false});
        for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
            for (int display : {0, 1}) {
                for (int radius : {0, 1}) {
                    if (radius && mode != 9) {
                        continue;
                    }
                    const std::string name = "Composit mode " + std::to_string(mode) + (display ? " display" : " raw") +
                                             (radius ? " radius 1" : "") + tag;
                    ops.push_back({name, planes,
                                   [=](COmbImage& i, CRect* a, int progress) {
                                       COmbImage second = Subject(planes);
                                       second.CalcMinMax();
                                       CImgComposit(i).Do(&i, &second, 1.5, -0.5, 10.0, mode, 0.7, display, 1, 0.5,
                                                          radius, a, progress, -1);
                                   },
                                   true});
                }
            }
        }
        for (int operation : {0, 1, 2, 3}) {
            ops.push_back({"Calculation " + std::to_string(operation) + tag, planes,
                           [=](COmbImage& i, CRect* a, int progress) {
                               CImgCalculation(i).Do(3.5, operation, 1, nullptr, a, progress);
                           },
                           true});
        }
        ops.push_back({"Crop" + tag, planes,
                       [](COmbImage& i, CRect*, int progress) { CImgCrop(i).Do(CRect(1, 1, 4, 3), &i, progress); },
                       true, false});
        ops.push_back({"MaskPattern.Make" + tag, planes,
                       [](COmbImage& i, CRect*, int progress) { CImgMaskPattern(i).Make(30.0, progress); }, true,
                       false});
        ops.push_back({"MaskPattern.Do" + tag, planes,
                       [](COmbImage& i, CRect*, int progress) {
                           COmbImage mask = Subject(1);
                           CImgMaskPattern(mask).Make(30.0, 0);
                           CImgMaskPattern(i).Do(&mask, 0.5, 1.0, 5.0, progress);
                       },
                       true, false});
        // Filters read a copy of the image, so that every area sees the
        // same neighbours.
        using Filter = std::function<void(COmbImage&, COmbImage*, CRect*, int)>;
        const std::pair<const char*, Filter> filters[] = {
            {"MeanFilter",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) { CImgFilterBlur(i).MeanFilter(2.0, 0.5, s, a, p); }},
            {"GaussianFilter",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) { CImgFilterBlur(i).GaussianFilter(1.2, s, a, p); }},
            {"MedianFilter",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) { CImgFilterBlur(i).MedianFilter(1.5, s, a, p); }},
            {"MeanWithoutEdgeFilter",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) {
                 CImgFilterBlur(i).MeanWithoutEdgeFilter(2.0, 1.0, s, a, p);
             }},
            {"BkgSmooth",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) { CImgFilterMisc(i).BkgSmooth(40.0, 1, 0.8, s, a, p); }},
            {"Custom",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) {
                 const double w[9] = {0.1, 0.2, 0.1, 0, 0.5, 0, -0.1, 0.3, 0};
                 CImgFilterMisc(i).Custom(1, w, s, a, p);
             }},
            {"ContourFilter",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) { CImgFilterMisc(i).ContourFilter(5, 0, s, a, p); }},
            {"NoiseCut",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) {
                 CImgFilterMisc(i).NoiseCut(1.0, 1, 0.1, 1, 0.1, s, a, p);
             }},
            {"MinMaxFilter",
             [](COmbImage& i, COmbImage* s, CRect* a, int p) { CImgFilterMisc(i).MinMaxFilter(1.5, 2, s, a, p); }},
        };
        for (const auto& [name, filter] : filters) {
            ops.push_back({name + tag, planes,
                           [filter = filter](COmbImage& i, CRect* a, int progress) {
                               COmbImage src(i);
                               filter(i, &src, a, progress);
                           },
                           true});
        }
        ops.push_back({"SoftBinning" + tag, planes,
                       [](COmbImage& i, CRect*, int progress) { CImgSoftBinning(i).Do(2, 2, 1, 1, &i, progress); },
                       true, false});
    }
    return ops;
}

TEST(OperationAreaTest, ClampedAreasNeverHaveNegativeSpans)
{
    struct Case {
        CRect in;
        ImgArea out;
    };
    const Case cases[] = {
        {CRect(2, 1, 5, 4), {2, 1, 5, 4}},
        {CRect(-3, -2, 20, 20), {0, 0, 7, 5}},
        {CRect(9, 0, 12, 5), {7, 0, 7, 0}},     // right of the image: no rows either
        {CRect(-9, -9, -2, -1), {0, 0, 0, 0}},  // above and left
        {CRect(5, 4, 2, 1), {5, 4, 5, 4}},      // inverted
        {CRect(3, 8, 6, 2), {3, 5, 3, 5}},      // top below the image, bottom inside
    };
    for (const Case& c : cases) {
        const ImgArea a = ClampArea(7, 5, &c.in);
        EXPECT_EQ(a.left, c.out.left);
        EXPECT_EQ(a.top, c.out.top);
        EXPECT_EQ(a.right, c.out.right);
        EXPECT_EQ(a.bottom, c.out.bottom);
        EXPECT_GE(a.Width(), 0);
        EXPECT_GE(a.Height(), 0);
    }
    const ImgArea whole = ClampArea(7, 5, nullptr);
    EXPECT_EQ(whole.Count(), 35);
}

TEST(OperationAreaTest, AreaWhollyOutsideChangesNothing)
{
    const CRect outside[] = {CRect(7, 0, 12, 5), CRect(-5, -5, 0, 5), CRect(0, 5, 7, 9), CRect(2, 8, 5, 12),
                             CRect(5, 1, 2, 4)};
    for (const Operation& op : Operations()) {
        if (!op.hasArea) {
            continue;
        }
        for (CRect rc : outside) {
            FakeMainFrame frame;
            COmbImage img = Subject(op.planes);
            const COmbImage before(img);
            op.run(img, &rc, 1);
            EXPECT_TRUE(SameImage(img, before)) << op.name;
            EXPECT_EQ(frame.Count(PROGRESS_PERCENT), 0) << op.name;
        }
    }
}

TEST(OperationAreaTest, NullAreaIsTheWholeImage)
{
    const CRect whole[] = {CRect(0, 0, 7, 5), CRect(-3, -1, 20, 9)};
    for (const Operation& op : Operations()) {
        if (!op.hasArea) {
            continue;
        }
        for (CRect rc : whole) {
            COmbImage byNull = Subject(op.planes);
            COmbImage byRect = Subject(op.planes);
            op.run(byNull, nullptr, 0);
            op.run(byRect, &rc, 0);
            EXPECT_TRUE(SameImage(byNull, byRect)) << op.name;
        }
    }
}

TEST(OperationAreaTest, ProgressFlagZeroSendsNothing)
{
    for (const Operation& op : Operations()) {
        if (!op.hasProgressFlag) {
            continue;
        }
        FakeMainFrame frame;
        COmbImage img = Subject(op.planes);
        op.run(img, nullptr, 0);
        EXPECT_TRUE(frame.Reports().empty()) << op.name;

        COmbImage again = Subject(op.planes);
        op.run(again, nullptr, 1);
        EXPECT_FALSE(frame.Reports().empty()) << op.name;
        EXPECT_EQ(frame.Reports().front().code, PROGRESS_START) << op.name;
        EXPECT_EQ(frame.Reports().back().code, PROGRESS_END) << op.name;
    }
}

}  // namespace
