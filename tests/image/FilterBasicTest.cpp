#include "CImgFilter.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A filter bound to an image, with its protected row fetching opened for
// the tests.
class TestFilter : public CImgFilter {
public:
    using CImgFilter::CImgFilter;
    using CImgFilter::CalcShift;
    using CImgFilter::SetFilterAdr;
};

// Raises every pixel by 1, so that none is 0.
void RaiseByOne(COmbImage& img)
{
    for (int p = 0; p < img.GetPlanes(); ++p) {
        for (int y = 0; y < img.GetHeight(); ++y) {
            for (int x = 0; x < img.GetWidth(); ++x) {
                img.SetPixelGrayRaw(x, y, img.GetPixelGrayRaw(x, y, p) + 1.0f, p);
            }
        }
    }
}

COmbImage Flat(int w, int h, float v, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
}

// Deterministic, irregular pixel values.
COmbImage Noise(int w, int h, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [](int x, int y, int p) {
        const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729 + p * 1299709) * 2654435761u;
        return static_cast<float>((v >> 16) % 1000) * 0.25f;
    });
}

// --- An independent reference of the neighbourhoods ------------------------
// Written from the edge rules alone: row -k reads k and row H - 1 + k reads
// H - k; a column outside the image is read at the opposite offset.

int RefRow(int y, int h)
{
    if (y < 0) {
        return -y;
    }
    if (y > h - 1) {
        return 2 * h - 1 - y;
    }
    return y;
}

int RefColumn(int x, int d, int w)
{
    return (x + d < 0 || x + d >= w) ? x - d : x + d;
}

std::vector<double> RefValues(const COmbImage& img, int x, int y, int size, int p)
{
    std::vector<double> v;
    const int r = size == 2 ? 2 : 1;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const bool take = size == 0 ? (dx == 0 || dy == 0) : size == 1 ? true : (std::abs(dx) + std::abs(dy) < 4);
            if (take) {
                v.push_back(img.GetPixelGrayRaw(RefColumn(x, dx, img.GetWidth()), RefRow(y + dy, img.GetHeight()), p));
            }
        }
    }
    return v;
}

double RefKth(const COmbImage& img, int x, int y, int size, int k, int p)
{
    std::vector<double> v = RefValues(img, x, y, size, p);
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(k)];
}

// Weighted mean and plain mean from the same values.
double RefMean(const COmbImage& img, int x, int y, int size, double weight, int p, double* plain)
{
    const std::vector<double> v = RefValues(img, x, y, size, p);
    const double c = img.GetPixelGrayRaw(x, y, p);
    double all = 0.0;
    for (double d : v) {
        all += d;
    }
    const double n = static_cast<double>(v.size()) - 1.0;
    *plain = all / static_cast<double>(v.size());
    return (c + weight * (all - c)) / (1.0 + weight * n);
}

double RefLaplacian(const COmbImage& img, int x, int y, int size, int p)
{
    auto at = [&](int dx, int dy) {
        return static_cast<double>(
            img.GetPixelGrayRaw(RefColumn(x, dx, img.GetWidth()), RefRow(y + dy, img.GetHeight()), p));
    };
    const double c = at(0, 0);
    const double d = at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1);
    const double diag = at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1);
    const double e = size == 0 ? 4 * c - d : size == 1 ? 8 * c - d - diag : 4 * c - 2 * d + diag;
    return std::fabs(e) + img.GetLevelMin(p);
}

TEST(FilterBasicTest, SizeCodesGiveRadiusAndCount)
{
    struct Case {
        int size;
        int r;
        int count;
    };
    for (const Case c : {Case{0, 1, 5}, Case{1, 1, 9}, Case{2, 2, 21}, Case{3, 0, 1}, Case{-1, 0, 1}}) {
        EXPECT_EQ(CImgFilter::GetMeanR(c.size), c.r) << c.size;
        EXPECT_EQ(CImgFilter::GetMedianR(c.size), c.r) << c.size;
        EXPECT_EQ(CImgFilter::GetMinMaxR(c.size), c.r) << c.size;
        EXPECT_EQ(CImgFilter::GetCount(c.size), c.count) << c.size;
    }
}

TEST(FilterBasicTest, ConstantImages)
{
    struct Filter {
        std::string name;
        std::function<int(COmbImage&, COmbImage*, int)> run;
        bool toLevelMinimum;
    };
    const Filter filters[] = {
        {"median", [](COmbImage& d, COmbImage* s, int size) { return CImgFilter(d).MedianFilter(size, s, nullptr, 0); },
         false},
        {"minimum",
         [](COmbImage& d, COmbImage* s, int size) { return CImgFilter(d).MinMaxFilter(size, 0, s, nullptr, 0); },
         false},
        {"maximum",
         [](COmbImage& d, COmbImage* s, int size) {
             return CImgFilter(d).MinMaxFilter(size, CImgFilter::GetCount(size) - 1, s, nullptr, 0);
         },
         false},
        {"unsharp",
         [](COmbImage& d, COmbImage* s, int size) {
             return CImgFilter(d).UnSharpMask(2.0, size, 1.0, 0.0, s, nullptr, 0);
         },
         false},
        {"laplacian",
         [](COmbImage& d, COmbImage* s, int size) { return CImgFilter(d).LaplacianFilter(size, s, nullptr, 0); },
         true},
    };
    for (const Filter& f : filters) {
        for (int size = 0; size <= 2; ++size) {
            for (int planes : {1, 3}) {
                COmbImage src = Flat(7, 5, 37.5f, planes);
                for (int p = 0; p < planes; ++p) {
                    src.SetLevel(p, 10.0 + p, 200.0);
                }
                COmbImage dst(src);
                ASSERT_EQ(f.run(dst, &src, size), 1) << f.name;
                for (int p = 0; p < planes; ++p) {
                    const float want = f.toLevelMinimum ? static_cast<float>(10.0 + p) : 37.5f;
                    for (int y = 0; y < 5; ++y) {
                        for (int x = 0; x < 7; ++x) {
                            ASSERT_EQ(dst.GetPixelGrayRaw(x, y, p), want)
                                << f.name << " size " << size << " at " << x << "," << y << "," << p;
                        }
                    }
                }
            }
        }
    }
}

// Every pixel, corners and edges included, against the reference.
TEST(FilterBasicTest, WholeImageFiltersMatchTheEdgeRules)
{
    COmbImage src = Noise(9, 7, 3);
    for (int p = 0; p < 3; ++p) {
        src.SetLevel(p, -3.0 * p, 250.0);
    }
    for (int size = 0; size <= 2; ++size) {
        const int count = CImgFilter::GetCount(size);
        COmbImage median(src);
        COmbImage low(src);
        COmbImage high(src);
        COmbImage second(src);
        COmbImage lap(src);
        ASSERT_EQ(CImgFilter(median).MedianFilter(size, &src, nullptr, 0), 1);
        ASSERT_EQ(CImgFilter(low).MinMaxFilter(size, 0, &src, nullptr, 0), 1);
        ASSERT_EQ(CImgFilter(high).MinMaxFilter(size, count - 1, &src, nullptr, 0), 1);
        ASSERT_EQ(CImgFilter(second).MinMaxFilter(size, 1, &src, nullptr, 0), 1);
        ASSERT_EQ(CImgFilter(lap).LaplacianFilter(size, &src, nullptr, 0), 1);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const std::string at = "size " + std::to_string(size) + " at " + std::to_string(x) + "," +
                                           std::to_string(y) + "," + std::to_string(p);
                    EXPECT_EQ(median.GetPixelGrayRaw(x, y, p), RefKth(src, x, y, size, count / 2, p)) << at;
                    EXPECT_EQ(low.GetPixelGrayRaw(x, y, p), RefKth(src, x, y, size, 0, p)) << at;
                    EXPECT_EQ(high.GetPixelGrayRaw(x, y, p), RefKth(src, x, y, size, count - 1, p)) << at;
                    EXPECT_EQ(second.GetPixelGrayRaw(x, y, p), RefKth(src, x, y, size, 1, p)) << at;
                    EXPECT_NEAR(lap.GetPixelGrayRaw(x, y, p), RefLaplacian(src, x, y, size, p), 1e-3) << at;
                }
            }
        }
    }
}

TEST(FilterBasicTest, MedianAtColumnZeroReadsColumnOneTwice)
{
    // Column 0 holds 0, every other column 10: the 3 x 3 median at column 0
    // sees six tens (column 1 as itself and in place of column -1).
    COmbImage img = MakeImageFrom(6, 4, 1, [](int x, int, int) { return x == 0 ? 0.0f : 10.0f; });
    EXPECT_EQ(CImgFilter(img).GetMedianRaw(0, 2, 1, 0), 10.0f);
    // Size 0 at column 0: the centre 0, two zeros above and below, 10 twice.
    EXPECT_EQ(CImgFilter(img).GetMedianRaw(0, 2, 0, 0), 0.0f);
}

TEST(FilterBasicTest, MeanWeights)
{
    COmbImage img = Noise(8, 6);
    struct Case {
        int x;
        int y;
        int size;
    };
    for (const Case c : {Case{0, 0, 0}, Case{3, 2, 1}, Case{7, 5, 2}, Case{1, 4, 2}, Case{7, 0, 1}}) {
        const float centre = img.GetPixelGrayRaw(c.x, c.y, 0);
        EXPECT_FLOAT_EQ(CImgFilter(img).GetMeanRaw(c.x, c.y, c.size, 0.0, 0), centre);
        double plain = 0.0;
        const double weighted = RefMean(img, c.x, c.y, c.size, 1.0, 0, &plain);
        EXPECT_NEAR(weighted, plain, 1e-9);
        EXPECT_NEAR(CImgFilter(img).GetMeanRaw(c.x, c.y, c.size, 1.0, 0), plain, 1e-4);
        const double w3 = RefMean(img, c.x, c.y, c.size, 3.0, 0, &plain);
        EXPECT_NEAR(CImgFilter(img).GetMeanRaw(c.x, c.y, c.size, 3.0, 0), w3, 1e-4);
        // The plain mean handed out on fetched rows.
        float* rows[5];
        TestFilter(img).SetFilterAdr(c.x, c.y, 0, CImgFilter::GetMeanR(c.size), rows, 0);
        double handed = 0.0;
        CImgFilter(img).GetMeanRaw(rows, c.x, c.size, 3.0, &handed);
        EXPECT_NEAR(handed, plain, 1e-4);
    }
    // Points and planes outside the image read nothing.
    EXPECT_EQ(CImgFilter(img).GetMeanRaw(-1, 0, 1, 1.0, 0), 0.0f);
    EXPECT_EQ(CImgFilter(img).GetMedianRaw(8, 0, 1, 0), 0.0f);
    EXPECT_EQ(CImgFilter(img).GetMedianRaw(0, 0, 1, 1), 0.0f);
}

TEST(FilterBasicTest, GrayAndDisplayForms)
{
    COmbImage img = Noise(6, 5);
    img.SetLevel(0, 20.0, 140.0);
    float* rows[5];
    TestFilter(img).SetFilterAdr(2, 2, 0, 1, rows, 0);
    CImgFilter f(img);
    const double mean = f.GetMeanRaw(rows, 2, 1, 1.0, nullptr);
    const double median = f.GetMedianRaw(rows, 2, 1);
    const double lap = f.GetLaplacianRaw(rows, 2, 1, 0);
    EXPECT_NEAR(f.GetMeanGray(rows, 2, 1, 1.0, 0), mean - 20.0, 1e-4);
    EXPECT_NEAR(f.GetMean256f(rows, 2, 1, 1.0, 0), (mean - 20.0) / 120.0 * 255.0, 1e-3);
    EXPECT_NEAR(f.GetMedianGray(rows, 2, 1, 0), median - 20.0, 1e-4);
    EXPECT_NEAR(f.GetMedian256f(rows, 2, 1, 0), (median - 20.0) / 120.0 * 255.0, 1e-3);
    EXPECT_NEAR(f.GetLaplacianGray(rows, 2, 1, 0), lap - 20.0, 1e-4);
    EXPECT_NEAR(f.GetLaplacian256f(rows, 2, 1, 0), (lap - 20.0) / 120.0 * 255.0, 1e-3);
}

TEST(FilterBasicTest, HighPassClampsAtTheCorner)
{
    COmbImage img = MakeImage(3, 3, {{1, 2, 4, 8, 16, 32, 64, 128, 256}});
    // (0, 0) = 1: neighbours (1,0) = 2, (0,1) = 8, (1,1) = 16 and five
    // clamped reads: the corner three times, (1, 0) and (0, 1) once each.
    EXPECT_FLOAT_EQ(CImgFilter(img).HighPassRaw(0, 0, 0), std::fabs(8.0f - (2 + 8 + 16 + 3 * 1 + 2 + 8)));
    // The centre sees its eight neighbours.
    EXPECT_FLOAT_EQ(CImgFilter(img).HighPassRaw(1, 1, 0), std::fabs(8.0f * 16 - (511 - 16)));
    EXPECT_EQ(CImgFilter(img).HighPassRaw(3, 0, 0), 0.0f);
}

TEST(FilterBasicTest, UnsharpMaskThreshold)
{
    // A spot on a background with zeros around one corner.
    COmbImage src = MakeImageFrom(6, 6, 1, [](int x, int y, int) {
        if (x < 2 && y < 2) {
            return 0.0f;
        }
        return (x == 3 && y == 3) ? 90.0f : 30.0f;
    });
    COmbImage sharp(src);
    ASSERT_EQ(CImgFilter(sharp).UnSharpMask(1.5, 1, 2.0, 0.0, &src, nullptr, 0), 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            double plain = 0.0;
            const double m = RefMean(src, x, y, 1, 2.0, 0, &plain);
            const double c = src.GetPixelGrayRaw(x, y, 0);
            // Threshold 0: every pixel is sharpened but the one whose
            // neighbourhood is all zero.
            const double want = (c == 0.0 && plain == 0.0) ? c : c + 1.5 * (c - m);
            EXPECT_NEAR(sharp.GetPixelGrayRaw(x, y, 0), want, 1e-3) << x << "," << y;
        }
    }
    EXPECT_EQ(sharp.GetPixelGrayRaw(0, 0, 0), 0.0f);
    EXPECT_NE(sharp.GetPixelGrayRaw(1, 1, 0), 0.0f);  // a zero centre beside non-zero values

    // A threshold above every relative difference keeps the image (a zero
    // centre beside other values differs infinitely, so none here).
    COmbImage positive = Noise(6, 6);
    RaiseByOne(positive);
    COmbImage kept(positive);
    ASSERT_EQ(CImgFilter(kept).UnSharpMask(1.5, 2, 1.0, 1.0e6, &positive, nullptr, 0), 1);
    EXPECT_TRUE(SameImage(kept, positive));
}

TEST(FilterBasicTest, UnsharpMaskOfOnePlane)
{
    COmbImage src = Noise(7, 6, 3);
    COmbImage dst(src);
    COmbImage all(src);
    ASSERT_EQ(CImgFilter(dst).UnSharpMask(1.0, 0, 1.0, 0.0, &src, 1, nullptr, 0), 1);
    ASSERT_EQ(CImgFilter(all).UnSharpMask(1.0, 0, 1.0, 0.0, &src, nullptr, 0), 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(dst.GetPixelGrayRaw(x, y, 0), src.GetPixelGrayRaw(x, y, 0));
            EXPECT_EQ(dst.GetPixelGrayRaw(x, y, 1), all.GetPixelGrayRaw(x, y, 1));
            EXPECT_EQ(dst.GetPixelGrayRaw(x, y, 2), src.GetPixelGrayRaw(x, y, 2));
        }
    }
    EXPECT_EQ(CImgFilter(dst).UnSharpMask(1.0, 0, 1.0, 0.0, &src, 3, nullptr, 0), 0);
}

TEST(FilterBasicTest, AreaSourceAndProgress)
{
    FakeMainFrame frame;
    COmbImage src = Noise(8, 6, 3);
    // An area: only its pixels change; the source may be the destination.
    COmbImage inPlace(src);
    COmbImage separate(src);
    CRect area(2, 1, 5, 4);
    ASSERT_EQ(CImgFilter(inPlace).MedianFilter(1, &inPlace, &area, 1), 1);
    ASSERT_EQ(CImgFilter(separate).MedianFilter(1, &src, &area, 0), 1);
    EXPECT_TRUE(SameImage(inPlace, separate));
    EXPECT_EQ(frame.Count(PROGRESS_START), 1);
    EXPECT_EQ(frame.Count(PROGRESS_END), 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
            if (!inside) {
                EXPECT_EQ(separate.GetPixelGrayRaw(x, y, 2), src.GetPixelGrayRaw(x, y, 2));
            } else {
                EXPECT_EQ(separate.GetPixelGrayRaw(x, y, 2), RefKth(src, x, y, 1, 4, 2));
            }
        }
    }
    // Nothing outside the image, no progress with the flag off.
    frame.Clear();
    COmbImage outside(src);
    CRect far(20, 20, 30, 30);
    ASSERT_EQ(CImgFilter(outside).LaplacianFilter(2, &src, &far, 0), 1);
    EXPECT_TRUE(SameImage(outside, src));
    EXPECT_TRUE(frame.Reports().empty());
    // Sources of another shape, or none, are refused.
    COmbImage other = Noise(8, 5, 3);
    COmbImage dst(src);
    EXPECT_EQ(CImgFilter(dst).MedianFilter(1, &other, nullptr, 0), 0);
    EXPECT_EQ(CImgFilter(dst).MinMaxFilter(1, 0, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(SameImage(dst, src));
}

TEST(FilterBasicTest, FilterWorkMirrorsTheBorders)
{
    FakeMainFrame frame;
    COmbImage img = Noise(5, 4, 3);
    for (int p = 0; p < 3; ++p) {
        img.SetLevel(p, 1.0 + p, 99.0 - p);
    }
    for (int border : {0, 1, 3, 7}) {
        frame.Clear();
        std::unique_ptr<COmbImage> work(CImgFilter(img).MakeFilterWork(border, 1));
        ASSERT_TRUE(work);
        const int b = border == 0 ? 2 : border;
        ASSERT_EQ(work->GetWidth(), 5 + 2 * b);
        ASSERT_EQ(work->GetHeight(), 4 + 2 * b);
        ASSERT_EQ(work->GetPlanes(), 3);
        EXPECT_EQ(work->GetBitsPixel(), -32);
        EXPECT_EQ(frame.Count(PROGRESS_END), 1);
        // The source index of an axis of n: |i - b|, mirrored back beyond
        // the last pixel (with the last pixel repeated).
        auto source = [b](int i, int n) {
            int s = std::abs(i - b) % (2 * n);
            return s > n - 1 ? 2 * n - s - 1 : s;
        };
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(work->GetLevelMin(p), img.GetLevelMin(p));
            EXPECT_EQ(work->GetLevelMax(p), img.GetLevelMax(p));
            for (int y = 0; y < work->GetHeight(); ++y) {
                for (int x = 0; x < work->GetWidth(); ++x) {
                    ASSERT_EQ(work->GetPixelGrayRaw(x, y, p), img.GetPixelGrayRaw(source(x, 5), source(y, 4), p))
                        << "border " << b << " at " << x << "," << y;
                }
            }
        }
    }
    // Two columns left of the image read column 2, one right of it the
    // last column again.
    std::unique_ptr<COmbImage> work(CImgFilter(img).MakeFilterWork(2, 0));
    EXPECT_EQ(work->GetPixelGrayRaw(0, 2, 0), img.GetPixelGrayRaw(2, 0, 0));
    EXPECT_EQ(work->GetPixelGrayRaw(7, 2, 0), img.GetPixelGrayRaw(4, 0, 0));
    EXPECT_EQ(CImgFilter(img).MakeFilterWork(-1, 0), nullptr);
}

TEST(FilterBasicTest, CalcShiftCentresALargerImage)
{
    COmbImage small = Flat(10, 8, 0.0f);
    COmbImage wide = Flat(15, 8, 0.0f);
    COmbImage same = Flat(10, 8, 0.0f);
    int dx = -7;
    int dy = -7;
    TestFilter(small).CalcShift(dx, dy, 0, &wide);
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, 0);
    dx = dy = -7;
    TestFilter(small).CalcShift(dx, dy, 0, &same);
    EXPECT_EQ(dx, -7);
    EXPECT_EQ(dy, -7);
}

// Images lower or narrower than the neighbourhood read only their pixels.
TEST(FilterBasicTest, TinyImagesStayInside)
{
    for (int w : {1, 2}) {
        for (int h : {1, 2}) {
            COmbImage src = Noise(w, h);
            for (int size = 0; size <= 2; ++size) {
                COmbImage dst(src);
                ASSERT_EQ(CImgFilter(dst).MedianFilter(size, &src, nullptr, 0), 1);
                ASSERT_EQ(CImgFilter(dst).UnSharpMask(1.0, size, 1.0, 0.0, &src, nullptr, 0), 1);
                ASSERT_EQ(CImgFilter(dst).LaplacianFilter(size, &src, nullptr, 0), 1);
            }
        }
    }
}

}  // namespace
