#include "CDC.h"
#include "CGamma.h"
#include "CMemoryDIB.h"
#include "COmbImage.h"
#include "CPymSampleDialog.h"
#include "CScrollBar.h"
#include "CZelSampleDialog.h"
#include "DialogTemplate.h"
#include "Messages.h"
#include "QtTestApp.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr UINT IDD_SAMPLE_TEST = 29301;

// Sample area 40 x 30 dialog units: 60 x 49 pixels.
const DialogItemTemplate kItems[] = {
    {IDC_SAMPLE_AREA, DialogItemKind::Static, "", WS_VISIBLE, 10, 10, 40, 30},
    {IDC_SAMPLE_HSCROLL, DialogItemKind::ScrollBar, "", WS_VISIBLE | SBS_HORZ, 10, 40, 40, 6},
    {IDC_SAMPLE_VSCROLL, DialogItemKind::ScrollBar, "", WS_VISIBLE | SBS_VERT, 50, 10, 6, 30},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 60, 10, 40, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_SAMPLE_TEST, WS_POPUP | WS_CAPTION, 0, 0, 110, 60, "Sample", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

constexpr int kAreaW = 60;
constexpr int kAreaH = 49;

COmbImage Ramp(int width, int height)
{
    COmbImage img(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            img.SetPixelGrayRaw(x, y, static_cast<float>(1000 * y + x), 0);
        }
    }
    return img;
}

// ---------------------------------------------------------------------------
// The renderer

// A grey image of 3 x 2 pixels at level 0 .. 100. Display bytes, computed
// in single precision as the renderer does (255 / 100 = 2.55f):
// -5 -> 0, 50 -> 127 (127.49999), 99.9 -> 254, 100 -> 255, 25 -> 63, NaN -> 0.
COmbImage GreyPixels()
{
    COmbImage img(-32, 3, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
    const float values[2][3] = {{-5.0f, 50.0f, 99.9f}, {100.0f, 25.0f, std::numeric_limits<float>::quiet_NaN()}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            img.SetPixelGrayRaw(x, y, values[y][x], 0);
        }
    }
    img.SetLevel(0, 0.0, 100.0);
    return img;
}
const int kGreyBytes[2][3] = {{0, 127, 254}, {255, 63, 0}};

std::unique_ptr<CMemoryDIB> Dib(int bits, int width, int height)
{
    auto dib = std::make_unique<CMemoryDIB>();
    EXPECT_EQ(dib->CreateAtDepth(bits, width, height, nullptr), 1);
    std::memset(dib->GetBits(), 0xAB, static_cast<size_t>(dib->GetStride()) * static_cast<size_t>(height));
    return dib;
}

WORD Pixel16(const CMemoryDIB& dib, int x, int y)
{
    const BYTE* p = dib.GetImageAdr16(x, y);
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

TEST(SampleRendererTest, GreyAtEveryDepth)
{
    const COmbImage img = GreyPixels();
    for (int bits : {8, 16, 24, 32}) {
        auto dib = Dib(bits, 3, 2);
        CPymSampleDialog::RenderSample(img, dib.get(), nullptr, nullptr);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const int v = kGreyBytes[y][x];
                switch (bits) {
                case 8:
                    EXPECT_EQ(*dib->GetImageAdr8(x, y), v) << x << "," << y;
                    break;
                case 16: {
                    // Pixels with x + y even are raised by 4 before the cut to
                    // five bits, held at 255.
                    const int c = (((x + y) & 1) == 0 ? std::min(v + 4, 255) : v) >> 3;
                    EXPECT_EQ(Pixel16(*dib, x, y), (c << 10) | (c << 5) | c) << x << "," << y;
                    break;
                }
                case 24:
                case 32: {
                    const BYTE* p = bits == 24 ? dib->GetImageAdr24(x, y) : dib->GetImageAdr32(x, y);
                    EXPECT_EQ(p[0], v);
                    EXPECT_EQ(p[1], v);
                    EXPECT_EQ(p[2], v);
                    if (bits == 32) {
                        EXPECT_EQ(p[3], 0xAB) << "the fourth byte stays";
                    }
                    break;
                }
                }
            }
        }
        if (bits == 8) {
            // Rows run bottom-up: the first row of the bits is image row 1.
            EXPECT_EQ(dib->GetBits()[0], 255);
            EXPECT_EQ(dib->GetBits()[1], 63);
        }
    }
}

TEST(SampleRendererTest, ColourAtEightBitsAndThroughTheGamma)
{
    COmbImage img(-32, 1, 1, 3, 1.0, 0.0, 1, nullptr, nullptr);
    const float rgb[3] = {300.0f, 50.0f, 25.0f};
    for (int p = 0; p < 3; ++p) {
        img.SetPixelGrayRaw(0, 0, rgb[p], p);
        img.SetLevel(p, 0.0, 100.0);
    }
    // red 255, green 127, blue 63: (63 & 0xC0) | (127 >> 5) << 3 | 255 >> 5.
    auto dib8 = Dib(8, 1, 1);
    CPymSampleDialog::RenderSample(img, dib8.get(), nullptr, nullptr);
    EXPECT_EQ(*dib8->GetImageAdr8(0, 0), (3 << 3) | 7);

    // Gamma 2: index (v - min) / range x 255 + 0.5, table (i / 255)^2 x 255:
    // green 50 -> index 128 -> 64; blue 25 -> index 64 -> 16; red clamps
    // to 255.
    CGamma gamma;
    gamma.SetGamma(2.0);
    gamma.Calc();
    auto dib24 = Dib(24, 1, 1);
    CPymSampleDialog::RenderSample(img, dib24.get(), nullptr, &gamma);
    const BYTE* p = dib24->GetImageAdr24(0, 0);
    EXPECT_EQ(p[0], 16);
    EXPECT_EQ(p[1], 64);
    EXPECT_EQ(p[2], 255);

    // A gamma that is off changes nothing.
    gamma.SetState(0);
    CPymSampleDialog::RenderSample(img, dib24.get(), nullptr, &gamma);
    EXPECT_EQ(p[0], 63);
    EXPECT_EQ(p[1], 127);
}

TEST(SampleRendererTest, GreyThroughTheGammaUsesEachChannelsTable)
{
    const COmbImage img = GreyPixels();
    CGamma gamma;
    gamma.SetBlack(0.0, 10.0, 0.0);
    gamma.SetWhite(255.0, 255.0, 100.0);
    gamma.Calc();
    auto dib = Dib(32, 3, 2);
    CPymSampleDialog::RenderSample(img, dib.get(), nullptr, &gamma);
    // 50 -> index 128: red 128, green (int)(128/255 x 245 + 10) = 132,
    // blue (int)(128/255 x 100) = 50.
    const BYTE* p = dib->GetImageAdr32(1, 0);
    EXPECT_EQ(p[2], 128);
    EXPECT_EQ(p[1], 132);
    EXPECT_EQ(p[0], 50);
}

TEST(SampleRendererTest, OnlyTheAreaIsRendered)
{
    const COmbImage img = GreyPixels();
    auto dib = Dib(8, 3, 2);
    const CRect area(1, 1, 10, 10);
    CPymSampleDialog::RenderSample(img, dib.get(), &area, nullptr);
    EXPECT_EQ(*dib->GetImageAdr8(1, 1), 63);
    EXPECT_EQ(*dib->GetImageAdr8(1, 0), 0xAB);
    EXPECT_EQ(*dib->GetImageAdr8(0, 1), 0xAB);
}

// ---------------------------------------------------------------------------
// The processing form

class PymSample : public CPymSampleDialog {
public:
    PymSample() : CPymSampleDialog(IDD_SAMPLE_TEST) {}
};

class PymSampleTest : public ::testing::Test {
protected:
    void Open(COmbImage& img, CRect selection = CRect(0, 0, 0, 0))
    {
        dialog.Set(nullptr, &img, nullptr);
        dialog.SetSelectionRect(selection);
        ASSERT_TRUE(dialog.Create(IDD_SAMPLE_TEST));
        ASSERT_EQ(dialog.GetSampleArea().Width(), kAreaW);
        ASSERT_EQ(dialog.GetSampleArea().Height(), kAreaH);
    }
    CScrollBar* Bar(int id) { return static_cast<CScrollBar*>(dialog.GetDlgItem(id)); }
    float SampleAt(int x, int y) { return dialog.GetSampleImage()->GetPixelGrayRaw(x, y, 0); }

    PymSample dialog;
};

TEST_F(PymSampleTest, TheSampleIsTheAreaAboutTheCentreAndScrollsWithinTheImage)
{
    COmbImage img = Ramp(100, 80);
    Open(img);
    // Centre (50, 40) less half the area (30, 24).
    EXPECT_EQ(dialog.GetHPos(), 20);
    EXPECT_EQ(dialog.GetVPos(), 16);
    EXPECT_EQ(SampleAt(0, 0), 16020.0f);
    int lo = -1, hi = -1;
    Bar(IDC_SAMPLE_HSCROLL)->GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100 - kAreaW);

    struct Step {
        UINT code;
        int thumb;
        int expected;
    };
    const Step steps[] = {{SB_LINERIGHT, 0, 21}, {SB_PAGERIGHT, 0, 26}, {SB_LINELEFT, 0, 25}, {SB_PAGELEFT, 0, 20},
                          {SB_THUMBTRACK, 1000, 40}, {SB_LEFT, 0, 0},   {SB_LINELEFT, 0, 0},  {SB_RIGHT, 0, 40},
                          {SB_PAGERIGHT, 0, 40},     {SB_THUMBPOSITION, 7, 7}};
    for (const Step& s : steps) {
        Bar(IDC_SAMPLE_HSCROLL)->Scroll(s.code, s.thumb);
        EXPECT_EQ(dialog.GetHPos(), s.expected) << "code " << s.code;
        EXPECT_EQ(Bar(IDC_SAMPLE_HSCROLL)->GetScrollPos(), s.expected);
        EXPECT_EQ(SampleAt(0, 0), static_cast<float>(16000 + s.expected));
    }
    Bar(IDC_SAMPLE_VSCROLL)->Scroll(SB_BOTTOM);
    EXPECT_EQ(dialog.GetVPos(), 80 - kAreaH);
    EXPECT_EQ(SampleAt(3, 0), static_cast<float>(1000 * (80 - kAreaH) + 10));

    // Scrolling to where it stands copies nothing.
    img.SetPixelGrayRaw(7, 80 - kAreaH, -1.0f, 0);
    Bar(IDC_SAMPLE_VSCROLL)->Scroll(SB_PAGEDOWN);
    EXPECT_EQ(SampleAt(0, 0), static_cast<float>(1000 * (80 - kAreaH) + 7));
}

TEST_F(PymSampleTest, ASelectionAtTheEdgeKeepsTheSampleInsideTheImage)
{
    COmbImage img = Ramp(100, 80);
    Open(img, CRect(94, 74, 100, 80));
    EXPECT_EQ(dialog.GetHPos(), 100 - kAreaW);
    EXPECT_EQ(dialog.GetVPos(), 80 - kAreaH);
    EXPECT_EQ(SampleAt(kAreaW - 1, kAreaH - 1), 79099.0f);
}

TEST_F(PymSampleTest, ASmallImageHasNoScrollRangeAndIsDrawnCentredOnButtonFace)
{
    COmbImage img = Ramp(20, 10);
    img.SetLevel(0, 0.0, 0.5);  // every pixel but (0, 0) white
    Open(img);
    EXPECT_EQ(dialog.GetHPos(), 0);
    int lo = -1, hi = -1;
    Bar(IDC_SAMPLE_VSCROLL)->GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, 0);
    Bar(IDC_SAMPLE_VSCROLL)->Scroll(SB_LINEDOWN);
    EXPECT_EQ(dialog.GetVPos(), 0);

    QImage canvas(200, 120, QImage::Format_RGB32);
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        CDC dc(&painter);
        dialog.DrawSample(dc);
    }
    const CRect& area = dialog.GetSampleArea();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const QColor faceColour(GetRValue(face), GetGValue(face), GetBValue(face));
    EXPECT_EQ(canvas.pixelColor(area.left, area.top), faceColour);
    EXPECT_EQ(canvas.pixelColor(area.right - 1, area.bottom - 1), faceColour);
    const int x0 = area.left + (kAreaW - 20) / 2;
    const int y0 = area.top + (kAreaH - 10) / 2;
    EXPECT_EQ(canvas.pixelColor(x0, y0), QColor(0, 0, 0));
    EXPECT_EQ(canvas.pixelColor(x0 + 19, y0 + 9), QColor(255, 255, 255));
    EXPECT_EQ(canvas.pixelColor(x0 - 1, y0), faceColour);
    EXPECT_EQ(canvas.pixelColor(area.left - 1, area.top), QColor(Qt::red));

    // The area control paints the same picture over itself.
    const QImage shown = dialog.GetDlgItem(IDC_SAMPLE_AREA)->GetWidget()->grab().toImage();
    ASSERT_EQ(shown.width(), kAreaW);
    EXPECT_EQ(shown.pixelColor(x0 - area.left, y0 - area.top), QColor(0, 0, 0));
    EXPECT_EQ(shown.pixelColor(x0 - area.left + 19, y0 - area.top + 9), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(0, 0), faceColour);
}

// ---------------------------------------------------------------------------
// The search form

class ZelSample : public CZelSampleDialog {
public:
    ZelSample() : CZelSampleDialog(IDD_SAMPLE_TEST, nullptr, nullptr, nullptr) {}
};

class ZelSampleTest : public ::testing::Test {
protected:
    void Open(COmbImage& img, CRect selection = CRect(0, 0, 0, 0))
    {
        dialog.Set(nullptr, &img, nullptr);
        dialog.SetSelectionRect(selection);
        ASSERT_TRUE(dialog.Create(IDD_SAMPLE_TEST));
    }
    CScrollBar* Bar(int id) { return static_cast<CScrollBar*>(dialog.GetDlgItem(id)); }

    ZelSample dialog;
};

TEST_F(ZelSampleTest, TheCropIsCentredOnTheAreaAndScrollsHalfAnAreaBeyondItsEdges)
{
    COmbImage img = Ramp(100, 80);
    Open(img, CRect(60, 50, 10, 20));  // normalised: 50 x 30 from (10, 20)
    const CRect& area = dialog.GetSampleArea();
    EXPECT_EQ(dialog.GetSampleImage()->GetWidth(), 50);
    EXPECT_EQ(dialog.GetSampleImage()->GetPixelGrayRaw(0, 0, 0), 20010.0f);
    EXPECT_EQ(dialog.GetSampleRect().CenterPoint(), area.CenterPoint());
    EXPECT_EQ(dialog.GetHPos(), area.left - dialog.GetSampleRect().left);
    EXPECT_EQ(dialog.GetHPos(), -5);  // (60 - 50) / 2 to the right

    int lo = 0, hi = 0;
    Bar(IDC_SAMPLE_HSCROLL)->GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, -kAreaW / 2);
    EXPECT_EQ(hi, 50 - kAreaW / 2);
    const CRect before = dialog.GetSampleRect();
    Bar(IDC_SAMPLE_HSCROLL)->Scroll(SB_PAGERIGHT);
    EXPECT_EQ(dialog.GetHPos(), 0);
    EXPECT_EQ(dialog.GetSampleRect().left, before.left - 5);
    Bar(IDC_SAMPLE_HSCROLL)->Scroll(SB_THUMBTRACK, -1000);
    EXPECT_EQ(dialog.GetHPos(), -kAreaW / 2);
    Bar(IDC_SAMPLE_VSCROLL)->Scroll(SB_BOTTOM);
    EXPECT_EQ(dialog.GetVPos(), 30 - kAreaH / 2);
    Bar(IDC_SAMPLE_VSCROLL)->Scroll(SB_LINEDOWN);
    EXPECT_EQ(dialog.GetVPos(), 30 - kAreaH / 2);
}

TEST_F(ZelSampleTest, WithoutASelectionEachImageShownIsShownWhole)
{
    // A small image first, then a larger one: the second is not cut to the
    // size of the first.
    COmbImage small = Ramp(20, 10);
    COmbImage large = Ramp(100, 80);
    Open(small);
    EXPECT_EQ(dialog.GetSampleImage()->GetWidth(), 20);
    dialog.SetCurrentImage(&large);
    dialog.InitSample(1);
    dialog.MakeSampleImage();
    ASSERT_EQ(dialog.GetSampleImage()->GetWidth(), 100);
    ASSERT_EQ(dialog.GetSampleImage()->GetHeight(), 80);
    EXPECT_EQ(dialog.GetSampleImage()->GetPixelGrayRaw(99, 79, 0), large.GetPixelGrayRaw(99, 79, 0));

    // A selection is the crop of the image shown after it too.
    dialog.SetSelectionRect(CRect(10, 2, 60, 8));
    dialog.SetCurrentImage(&small);
    dialog.InitSample(1);
    dialog.MakeSampleImage();
    EXPECT_EQ(dialog.GetSampleImage()->GetWidth(), 10);  // (10, 2) - (20, 8) of the small one
    EXPECT_EQ(dialog.GetSampleImage()->GetHeight(), 6);
    EXPECT_EQ(dialog.GetSampleImage()->GetPixelGrayRaw(0, 0, 0), small.GetPixelGrayRaw(10, 2, 0));
}

TEST_F(ZelSampleTest, MagnificationSetsTheFitFlags)
{
    COmbImage img = Ramp(40, 30);
    Open(img);
    dialog.SetMag(1.0);
    EXPECT_TRUE(dialog.IsFitH());
    EXPECT_TRUE(dialog.IsFitV());
    dialog.SetMag(1.5);  // 60 fits 60, 45 fits 49
    EXPECT_TRUE(dialog.IsFitH());
    EXPECT_TRUE(dialog.IsFitV());
    dialog.SetMag(2.0);
    EXPECT_FALSE(dialog.IsFitH());
    EXPECT_FALSE(dialog.IsFitV());
}

TEST_F(ZelSampleTest, DialogAndImagePointsMapBothWaysAtMagnificationTwo)
{
    COmbImage img = Ramp(100, 80);
    Open(img);
    dialog.SetMag(2.0);
    dialog.SetHPos(13);
    dialog.SetVPos(-4);
    const CRect& area = dialog.GetSampleArea();
    for (int y = -10; y < 90; y += 7) {
        for (int x = -10; x < 110; x += 9) {
            CPoint inArea = dialog.ImageToSampleArea(CPoint(x, y));
            inArea.Offset(area.left, area.top);
            EXPECT_EQ(dialog.DialogToImage(inArea), CPoint(x, y)) << x << "," << y;
        }
    }
    // The area centre is the same image point either way.
    const CPoint centre = area.CenterPoint();
    const CPoint image = dialog.DialogToImage(centre);
    EXPECT_EQ(image, CPoint(kAreaW / 2 + 13, kAreaH / 2 - 4));
    CPoint back = dialog.ImageToSampleArea(image);
    back.Offset(area.left, area.top);
    EXPECT_EQ(back, centre);
}

TEST(ZelMagnifyRectTest, EdgesScaleAboutTheCentreTowardZero)
{
    struct Case {
        CRect in;
        double factor;
        CRect out;
    };
    const Case cases[] = {
        {CRect(0, 0, 10, 10), 2.0, CRect(-5, -5, 15, 15)},
        {CRect(0, 0, 10, 10), 0.5, CRect(3, 3, 7, 7)},  // 5 + (int)(-2.5) = 3
        {CRect(1, 2, 8, 9), 1.0 / 3.0, CRect(4, 4, 6, 6)},
    };
    for (const Case& c : cases) {
        CRect r = c.in;
        CZelSampleDialog::MagnifyRect(CPoint(5, 5), &r, c.factor);
        EXPECT_EQ(r, c.out);
    }
}

TEST_F(ZelSampleTest, WithoutAnImageTheSampleIsGoneAndTheAreaIsButtonFace)
{
    ASSERT_TRUE(dialog.Create(IDD_SAMPLE_TEST));
    dialog.InitSample(1);
    EXPECT_EQ(dialog.GetSampleImage(), nullptr);
    QImage canvas(200, 120, QImage::Format_RGB32);
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        CDC dc(&painter);
        dialog.DrawSampleImage(&dc);
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const CRect& area = dialog.GetSampleArea();
    EXPECT_EQ(canvas.pixelColor(area.CenterPoint().x, area.CenterPoint().y),
              QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
}

TEST_F(ZelSampleTest, AMagnifiedCropIsDrawnAboutTheAreaCentreWithMarginsOfButtonFace)
{
    COmbImage img = Ramp(10, 6);
    img.SetLevel(0, 0.0, 0.5);
    Open(img);
    dialog.SetMag(2.0);
    QImage canvas(200, 120, QImage::Format_RGB32);
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        CDC dc(&painter);
        dialog.DrawSampleImage(&dc);
    }
    const CRect& area = dialog.GetSampleArea();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const QColor faceColour(GetRValue(face), GetGValue(face), GetBValue(face));
    // 10 x 6 grows to 20 x 12 about the centre; pixel (0, 0) is black.
    CRect picture = dialog.GetSampleRect();
    CZelSampleDialog::MagnifyRect(area.CenterPoint(), &picture, 2.0);
    EXPECT_EQ(picture.Width(), 20);
    EXPECT_EQ(canvas.pixelColor(picture.left, picture.top), QColor(0, 0, 0));
    EXPECT_EQ(canvas.pixelColor(picture.left + 1, picture.top + 1), QColor(0, 0, 0));
    EXPECT_EQ(canvas.pixelColor(picture.left + 2, picture.top), QColor(255, 255, 255));
    EXPECT_EQ(canvas.pixelColor(picture.left - 1, picture.top), faceColour);
    EXPECT_EQ(canvas.pixelColor(area.left, area.top), faceColour);
    EXPECT_EQ(canvas.pixelColor(area.right - 1, area.bottom - 1), faceColour);
}

}  // namespace

TEST(ZelZoomStepTest, StepsAboveAndBelowAnyMagnification)
{
    struct Case {
        double mag;
        int up;
        int down;
    };
    const Case cases[] = {
        {0.33, 1, -1}, {0.4, 1, 0}, {0.5, 2, 0}, {0.66, 3, 1}, {0.8, 3, 2}, {1.0, -1, 2}, {0.2, 0, -1}, {1.5, -1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CZelSampleDialog::NextZoomStep(c.mag, 1), c.up) << c.mag;
        EXPECT_EQ(CZelSampleDialog::NextZoomStep(c.mag, 0), c.down) << c.mag;
    }
    EXPECT_EQ(std::string(CZelSampleDialog::ZoomText(0.66)), "66%");
    EXPECT_EQ(std::string(CZelSampleDialog::ZoomText(0.4125)), "41%");
    EXPECT_EQ(std::string(CZelSampleDialog::ZoomText(1.0)), "100%");
}

TEST_F(ZelSampleTest, FittingShowsTheWholeSampleCentred)
{
    COmbImage img = Ramp(120, 98);
    Open(img);
    EXPECT_DOUBLE_EQ(dialog.FitMagnification(), 0.5);
    dialog.ApplyMagnification(dialog.FitMagnification(), 1);
    EXPECT_TRUE(dialog.IsFitH());
    EXPECT_TRUE(dialog.IsFitV());
    EXPECT_EQ(dialog.GetSampleRect().CenterPoint(), dialog.GetSampleArea().CenterPoint());
    // Zoomed in without centring, the sample keeps its place.
    dialog.SetHPos(dialog.GetHPos() + 7);
    const int h = dialog.GetHPos();
    dialog.ApplyMagnification(1.0, 0);
    EXPECT_EQ(dialog.GetHPos(), h);
    // A sample that fits both ways is centred anyway.
    dialog.ApplyMagnification(0.33, 0);
    EXPECT_EQ(dialog.GetSampleRect().CenterPoint(), dialog.GetSampleArea().CenterPoint());
}
