#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CLevelBar.h"
#include "CMDIChildWnd.h"
#include "CMDIFrameWnd.h"
#include "CMultiDocTemplate.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CDialog.h"
#include "CScopedDialogAnswer.h"
#include "DcmResource.h"
#include "CPymDoc.h"
#include "CRegistry.h"
#include "CWinApp.h"
#include "LogFont.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr UINT IDR_TEST_IMAGE = 32160;

const StringTableEntry kStrings[] = {
    {IDR_TEST_IMAGE, "\nImage\nImage\n\n\nTest.Image\nTest Image"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

// An application with an MDI main window and the image document template.
class ImageDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir_.path().string().c_str());
        frame_ = new CMDIFrameWnd;
        ASSERT_TRUE(frame_->LoadFrame(0, WS_OVERLAPPEDWINDOW));
        app_.SetMainWnd(frame_);
        app_.AddDocTemplate(new CMultiDocTemplate(
            IDR_TEST_IMAGE, [] { return new CLantrimDoc; }, [] { return new CMDIChildWnd; },
            [] { return new CLantrimView; }));
        frame_->MoveWindow(0, 0, 800, 600);
        frame_->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        app_.CloseAllDocuments(TRUE);
        if (frame_ && frame_->GetSafeHwnd()) {
            frame_->DestroyWindow();
        }
        CRegistry::SetConfigFolder("");
    }

    // A new document whose image is width x height, pixel (x, y) of plane p
    // = 10 * y + x + 100 * p, level 0 .. 100.
    CLantrimDoc* NewDocument(int width, int height, int planes = 1)
    {
        CDocument* doc = nullptr;
        COmbImage* image = nullptr;
        EXPECT_EQ(CPymDoc::MakeNewDocument(-32, width, height, planes, &doc, &image, 1), 1);
        for (int p = 0; p < planes; ++p) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    image->SetPixelGrayRaw(x, y, static_cast<float>(10 * y + x + 100 * p), p);
                }
            }
            image->SetLevel(p, 0.0, 100.0);
        }
        doc->UpdateAllViews(nullptr);
        return dynamic_cast<CLantrimDoc*>(doc);
    }
    static CLantrimView* ViewOf(CLantrimDoc* doc)
    {
        return dynamic_cast<CLantrimView*>(doc->GetViewObjects().at(0));
    }
    static std::vector<float> Pixels(const COmbImage& image)
    {
        std::vector<float> v;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                v.push_back(image.GetPixelGrayRaw(x, y, 0));
            }
        }
        return v;
    }

    TempDir dir_;
    CWinApp app_{"vktest"};
    CMDIFrameWnd* frame_ = nullptr;
};

// --- Undo ---------------------------------------------------------------------

TEST_F(ImageDocumentTest, UndoTwiceRestoresEachKind)
{
    struct Case {
        const char* what;
        int kind;
    };
    const Case cases[] = {{"fresh image (mirror)", 0}, {"copy (invert)", 1}, {"levels", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLantrimDoc* doc = NewDocument(4, 3);
        const std::vector<float> original = Pixels(*doc->GetImage());
        ASSERT_EQ(doc->PrepareUndo(c.kind), 1);
        COmbImage* image = doc->GetImage();
        if (c.kind == 0) {
            // The operation writes into the fresh image from the old one.
            const COmbImage* old = doc->GetUndoImage();
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    image->SetPixelGrayRaw(x, y, old->GetPixelGrayRaw(3 - x, y, 0), 0);
                }
            }
        } else if (c.kind == 1) {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    image->SetPixelGrayRaw(x, y, 100.0f - image->GetPixelGrayRaw(x, y, 0), 0);
                }
            }
        } else {
            image->SetLevel(0, 5.0, 50.0);
        }
        const std::vector<float> changed = Pixels(*doc->GetImage());
        EXPECT_EQ(doc->CanUndo(), 1);
        EXPECT_EQ(doc->IsUndoToggled(), 0);

        doc->Undo(1);
        EXPECT_EQ(Pixels(*doc->GetImage()), original);
        EXPECT_EQ(doc->IsUndoToggled(), 1);
        if (c.kind == 4) {
            EXPECT_EQ(doc->GetImage()->GetLevelMin(0), 0.0);
            EXPECT_EQ(doc->GetImage()->GetLevelMax(0), 100.0);
        }
        doc->Undo(1);  // redo
        EXPECT_EQ(Pixels(*doc->GetImage()), changed);
        EXPECT_EQ(doc->IsUndoToggled(), 0);
        if (c.kind == 4) {
            EXPECT_EQ(doc->GetImage()->GetLevelMin(0), 5.0);
        }
        doc->Undo(1);
        EXPECT_EQ(Pixels(*doc->GetImage()), original);
        doc->OnCloseDocument();
    }
}

TEST_F(ImageDocumentTest, NoUndoAndEndUndo)
{
    CLantrimDoc* doc = NewDocument(4, 3);
    const std::vector<float> original = Pixels(*doc->GetImage());
    ASSERT_EQ(doc->PrepareUndo(2), 1);
    EXPECT_EQ(doc->CanUndo(), 0);
    doc->Undo(1);
    EXPECT_EQ(doc->IsUndoToggled(), 0);

    // A failed operation on a fresh image: the old image comes back.
    ASSERT_EQ(doc->PrepareUndo(0), 1);
    doc->GetImage()->SetPixelGrayRaw(0, 0, 999.0f, 0);
    doc->EndUndo();
    EXPECT_EQ(Pixels(*doc->GetImage()), original);
    EXPECT_EQ(doc->CanUndo(), 0);

    // A preview rolled back for good: the undo image replaces the image.
    ASSERT_EQ(doc->PrepareUndo(1), 1);
    doc->GetImage()->SetPixelGrayRaw(0, 0, 999.0f, 0);
    doc->Undo(0);
    EXPECT_EQ(Pixels(*doc->GetImage()), original);
    EXPECT_EQ(doc->CanUndo(), 0);

    // Kind 5 is the default kind (no undo unless set otherwise).
    ASSERT_EQ(doc->PrepareUndo(5), 1);
    EXPECT_EQ(doc->CanUndo(), 0);
}

// --- View messages ------------------------------------------------------------

TEST_F(ImageDocumentTest, ViewMessages)
{
    CLantrimDoc* doc = NewDocument(60, 40);
    CLantrimView* view = ViewOf(doc);
    const HWND hwnd = view->GetSafeHwnd();

    COmbImage* got = nullptr;
    EXPECT_EQ(SendMessage(hwnd, UM_VIEW_GET_IMAGE, reinterpret_cast<WPARAM>(&got), 0), 0);
    EXPECT_EQ(got, doc->GetImage());

    RECT selection{};
    SendMessage(hwnd, UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&selection), 0);
    EXPECT_EQ(CRect(selection), CRect(0, 0, 60, 40));

    CReadParam* param = nullptr;
    CReadParam given;
    given.SetMag(3);
    SendMessage(hwnd, UM_VIEW_SET_READPARAM, reinterpret_cast<WPARAM>(&given), 0);
    SendMessage(hwnd, UM_VIEW_SET_READPARAM, 0, 0);  // null is ignored
    SendMessage(hwnd, UM_VIEW_GET_READPARAM, reinterpret_cast<WPARAM>(&param), 0);
    ASSERT_EQ(param, &doc->GetReadParam());
    EXPECT_EQ(param->GetMag(), 3);

    // Zoom in and out about the centre.
    const int step = view->GetZoom().GetZoom();
    SendMessage(hwnd, UM_VIEW_ZOOM, 1, 0);
    EXPECT_EQ(view->GetZoom().GetZoom(), step + 1);
    SendMessage(hwnd, UM_VIEW_ZOOM, 2, 0);
    EXPECT_EQ(view->GetZoom().GetZoom(), step);
    EXPECT_EQ(SendMessage(hwnd, UM_VIEW_LEVEL, 4, 0), 0);

    // Scrolling at a zoom that needs the bars.
    view->GetZoom().SetClientSize(100, 100);
    view->GetZoom().SetZoom(10);
    const int left = view->GetZoom().GetSourceRect().left;
    SendMessage(hwnd, UM_VIEW_SCROLL, 2, 0);
    EXPECT_GT(view->GetZoom().GetSourceRect().left, left);
    SendMessage(hwnd, UM_VIEW_SCROLL, 1, 0);
    EXPECT_EQ(view->GetZoom().GetSourceRect().left, left);
    const int top = view->GetZoom().GetSourceRect().top;
    SendMessage(hwnd, UM_VIEW_SCROLL, 8, 0);
    EXPECT_GT(view->GetZoom().GetSourceRect().top, top);

    // A new image replaces the old one; null is ignored.
    auto* other = new COmbImage(-32, 5, 5, 1, 1.0, 0.0, 1, nullptr, nullptr);
    SendMessage(hwnd, UM_VIEW_SET_IMAGE, 0, 0);
    EXPECT_EQ(doc->GetImage(), got);
    SendMessage(hwnd, UM_VIEW_SET_IMAGE, reinterpret_cast<WPARAM>(other), 0);
    EXPECT_EQ(doc->GetImage(), other);
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(view->GetDisplayDib().GetWidth(), 5);
}

TEST_F(ImageDocumentTest, RenderingAndStoredFrames)
{
    CLantrimDoc* doc = NewDocument(6, 4);
    CLantrimView* view = ViewOf(doc);
    const HWND hwnd = view->GetSafeHwnd();
    ASSERT_EQ(view->IsDibValid(), 1);
    const CMemoryDIB& dib = view->GetDisplayDib();
    // The first byte of a pixel holds its level at 8 (grey), 24 and 32 bits.
    auto firstByte = [&](int x, int y) { return static_cast<int>(dib.GetImageAdr8(0, y)[x * dib.GetBitCount() / 8]); };
    const bool byteLevels = dib.GetBitCount() != 16;
    if (byteLevels) {
        EXPECT_EQ(firstByte(0, 2), 51);  // 20 on 0 .. 100
        EXPECT_EQ(firstByte(5, 3), 89);  // 35 on 0 .. 100
    }
    // A level change shows only after the area is rendered again.
    doc->GetImage()->SetLevel(0, 0.0, 10.0);
    RECT area{0, 0, 6, 1};
    SendMessage(hwnd, UM_VIEW_UPDATE_RECT, reinterpret_cast<WPARAM>(&area), 0);
    if (byteLevels) {
        EXPECT_EQ(firstByte(0, 2), 51);   // row 2 is not in the area
        EXPECT_EQ(firstByte(5, 0), 127);  // 5 on 0 .. 10
    }
    SendMessage(hwnd, UM_VIEW_UPDATE_RECT, 0, 0);
    if (byteLevels) {
        EXPECT_EQ(firstByte(0, 2), 255);  // above the new maximum
    }

    SendMessage(hwnd, UM_VIEW_RENDER, 3, 2);
    EXPECT_EQ(view->GetStoredFrameCount(), 3);
    SendMessage(hwnd, UM_VIEW_SHOW_FRAME, 0, 0);  // no frame at 0: nothing
    SendMessage(hwnd, UM_VIEW_SHOW_FRAME, 0, 2);
    SendMessage(hwnd, UM_VIEW_SHOW_FRAME, 0, 99);
    SendMessage(hwnd, UM_VIEW_RENDER, 4, 0);
    EXPECT_EQ(view->GetStoredFrameCount(), 0);
    SendMessage(hwnd, UM_VIEW_RENDER, 1, 0);
    EXPECT_NE(view->GetSpareDib(), nullptr);
    SendMessage(hwnd, UM_VIEW_RENDER, 2, 0);
    EXPECT_EQ(view->GetSpareDib(), nullptr);
}

TEST_F(ImageDocumentTest, BandRefresh)
{
    CLantrimDoc* doc = NewDocument(60, 40);
    CLantrimView* view = ViewOf(doc);
    const HWND hwnd = view->GetSafeHwnd();
    // The whole image shown: bands of max(5, f * 300 / width) rows.
    view->GetZoom().SetClientSize(200, 200);
    view->GetZoom().SetZoom(1);
    ASSERT_EQ(view->GetZoom().GetSourceRect(), CRect(0, 0, 60, 40));
    SendMessage(hwnd, UM_VIEW_START_PREVIEW, 2, 0);
    EXPECT_EQ(view->GetBandHeight(), 10);
    std::vector<CRect> bands;
    RECT band{};
    while (SendMessage(hwnd, UM_VIEW_NEXT_PREVIEW_RECT, reinterpret_cast<WPARAM>(&band), 0)) {
        bands.push_back(band);
    }
    bands.push_back(band);
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(bands[0], CRect(0, 0, 60, 10));
    EXPECT_EQ(bands[3], CRect(0, 30, 60, 40));
    SendMessage(hwnd, UM_VIEW_START_PREVIEW, 0, 0);  // factor 0 means 100
    EXPECT_EQ(view->GetBandHeight(), 500);

    // Idle steps run the refresh to its end and clear the pending flag.
    doc->SetRefreshPending(1);
    SendMessage(hwnd, UM_VIEW_START_PREVIEW, 1, 0);
    EXPECT_EQ(view->GetBandHeight(), 5);
    int steps = 0;
    while (SendMessage(hwnd, UM_VIEW_IDLE_STEP, 0, 0)) {
        ++steps;
    }
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(view->IsBandRefreshActive(), 0);
    EXPECT_EQ(doc->IsRefreshPending(), 0);
    EXPECT_EQ(SendMessage(hwnd, UM_VIEW_IDLE_STEP, 0, 0), 0);
}

TEST_F(ImageDocumentTest, LevelSlideUsesTheCapturedRange)
{
    CLantrimDoc* doc = NewDocument(8, 8);
    const HWND hwnd = ViewOf(doc)->GetSafeHwnd();
    COmbImage* image = doc->GetImage();
    struct Case {
        int which, percent;
        double minimum, maximum;
    };
    // Captured 0 .. 100 at the first slide.
    const Case cases[] = {
        {1, 0, 0.0, 100.0}, {0, 100, 0.0, 100.0}, {1, 50, 50.0, 100.0}, {0, 75, 50.0, 75.0},
        {1, -25, -25.0, 75.0}, {0, 125, -25.0, 125.0},
    };
    for (const Case& c : cases) {
        SendMessage(hwnd, UM_VIEW_LEVEL_SLIDE, static_cast<WPARAM>(c.which), c.percent);
        EXPECT_DOUBLE_EQ(image->GetLevelMin(0), c.minimum) << c.which << " " << c.percent;
        EXPECT_DOUBLE_EQ(image->GetLevelMax(0), c.maximum) << c.which << " " << c.percent;
        EXPECT_EQ(doc->IsRefreshPending(), 1);
    }
    EXPECT_DOUBLE_EQ(doc->GetCaptureMin(), 0.0);
    EXPECT_DOUBLE_EQ(doc->GetCaptureMax(), 100.0);
}

TEST_F(ImageDocumentTest, LevelCaptureFollowsLevelsFarOutside)
{
    CLantrimDoc* doc = NewDocument(4, 4);
    COmbImage* image = doc->GetImage();
    struct Case {
        double minimum, maximum;
        double captureMin, captureMax;
    };
    const Case cases[] = {
        {0, 100, 0, 100},     // first capture
        {-40, 140, 0, 100},   // within half a range beyond either end: kept
        {-50, 100, -50, 100}, // half a range below: taken again
        {-50, 100, -50, 100},
        {0, 180, 0, 180},     // 100 + 75 <= 180: taken again
    };
    for (const Case& c : cases) {
        image->SetLevel(0, c.minimum, c.maximum);
        doc->CaptureLevels();
        EXPECT_DOUBLE_EQ(doc->GetCaptureMin(), c.captureMin) << c.minimum << ".." << c.maximum;
        EXPECT_DOUBLE_EQ(doc->GetCaptureMax(), c.captureMax) << c.minimum << ".." << c.maximum;
    }
}

// --- Level bar ------------------------------------------------------------------

TEST(LevelBarTest, SetLevelsTable)
{
    struct Case {
        double a, b, value;
        int onRange;
        int pos;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {0, 100, 0, 25, 25},      {0, 100, 100, 125, 125}, {0, 100, 50, 0, 75},   {0, 100, -1000, 25, 0},
        {0, 100, 1000, 25, 150},  {0, 100, -25, 25, 0},    {0, 100, -24.5, 25, 1}, {0, 100, 124.9, 25, 149},
        {10, 20, 12.34, 25, 48},  // 25 + trunc(23.4)
        {5, 5, 5, 25, 25},        {5, 5, 5, 125, 125},     {5, 5, 4, 25, 0},      {5, 5, 6, 125, 150},
        {0, 100, nan, 25, 25},    {nan, nan, 3, 125, 125},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLevelBar::LevelToPos(c.a, c.b, c.value, c.onRange), c.pos)
            << c.a << ".." << c.b << " value " << c.value;
    }
}

TEST_F(ImageDocumentTest, LevelBarHandlesReachTheDocument)
{
    CLevelBar bar;
    ASSERT_TRUE(bar.CreateEx(frame_, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(1, 1, 1, 1), 1109));
    const UINT buttons[] = {22771, 0, 22832, 22887, 0, 22833, 0, 22885};
    ASSERT_TRUE(bar.SetButtons(buttons, 8));
    ASSERT_EQ(bar.CreateSlider(), 1);

    // Without an image window nobody handles the slider: it is disabled.
    bar.OnUpdateCmdUI(frame_, TRUE);
    EXPECT_FALSE(bar.GetSlider().IsWindowEnabled());

    // The active document brings the bar in step with its levels.
    CLantrimDoc* doc = NewDocument(8, 8);
    doc->GetImage()->SetLevel(0, 20.0, 60.0);
    bar.OnUpdateCmdUI(frame_, TRUE);
    EXPECT_TRUE(bar.GetSlider().IsWindowEnabled());
    EXPECT_EQ(bar.GetDocument(), doc);
    EXPECT_EQ(bar.GetSlider().GetPos1(), 25);
    EXPECT_EQ(bar.GetSlider().GetPos2(), 125);
    doc->GetImage()->SetLevel(0, 30.0, 50.0);  // inside the captured range
    bar.OnUpdateCmdUI(frame_, TRUE);
    EXPECT_EQ(bar.GetSlider().GetPos1(), 50);
    EXPECT_EQ(bar.GetSlider().GetPos2(), 100);
    doc->GetImage()->SetLevel(0, 0.0, 100.0);
    doc->SetLevelCapture();
    bar.OnUpdateCmdUI(frame_, TRUE);
    bar.GetSlider().MoveHandle(1, 75);  // as a drag does: +50 %
    EXPECT_DOUBLE_EQ(doc->GetImage()->GetLevelMin(0), 50.0);
    bar.GetSlider().MoveHandle(2, 100);
    EXPECT_DOUBLE_EQ(doc->GetImage()->GetLevelMax(0), 75.0);

    // A closed document is not reached.
    doc->OnCloseDocument();
    bar.GetSlider().MoveHandle(1, 30);
    EXPECT_EQ(bar.GetDocument(), nullptr);
}

// --- New images, opening and saving ------------------------------------------------

TEST_F(ImageDocumentTest, NewImageFromTheDialog)
{
    {
        // The dialog proposes the remembered size; the user asks for a 7 x 5
        // colour image.
        CScopedDialogAnswer answer([](CDialog& dialog) {
            dialog.SetDlgItemText(IDC_CREATE_NEW_WIDTH, "7");
            dialog.SetDlgItemText(IDC_CREATE_NEW_HEIGHT, "5");
            dialog.CheckRadioButton(IDC_CREATE_NEW_COLOR, IDC_CREATE_NEW_MONO, IDC_CREATE_NEW_COLOR);
            return IDOK;
        });
        app_.OnFileNew();
        EXPECT_EQ(answer.Count(), 1);
    }
    ASSERT_EQ(app_.GetDocTemplate(0)->GetDocumentCount(), 1);
    auto* doc = dynamic_cast<CLantrimDoc*>(app_.GetDocTemplate(0)->GetDocument(0));
    ASSERT_NE(doc, nullptr);
    const COmbImage* image = doc->GetImage();
    EXPECT_EQ(image->GetWidth(), 7);
    EXPECT_EQ(image->GetHeight(), 5);
    EXPECT_EQ(image->GetPlanes(), 3);
    EXPECT_EQ(image->GetBitsPixel(), -32);
    EXPECT_EQ(image->GetPixelGrayRaw(6, 4, 2), 0.0f);  // black without a main frame's colour
    EXPECT_EQ(image->GetLevelMax(0), 255.0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "New1.fts");
    EXPECT_EQ(image->IsSaveableFormat(), 1);
    EXPECT_EQ(image->IsSaveableFile(), 0);
    EXPECT_EQ(image->GetOrgFileFormat(), "(新規画像)");
    EXPECT_EQ(ViewOf(doc)->GetDisplayDib().GetWidth(), 7);
    int width = 0;
    CRegistry::Read("IO", "CreateNewWidth", 640, &width);
    EXPECT_EQ(width, 7);

    // Cancel leaves no new document.
    CScopedDialogAnswer cancel(IDCANCEL);
    app_.OnFileNew();
    EXPECT_EQ(app_.GetDocTemplate(0)->GetDocumentCount(), 1);
}

TEST(ImageDocumentFillTest, BackgroundColour)
{
    COmbImage colour(-32, 3, 2, 3, 1.0, 0.0, 1, nullptr, nullptr);
    CLantrimDoc::FillBackground(colour, RGB(255, 0, 0));
    EXPECT_EQ(colour.GetPixelGrayRaw(2, 1, 0), 255.0f);
    EXPECT_EQ(colour.GetPixelGrayRaw(2, 1, 1), 0.0f);
    EXPECT_EQ(colour.GetPixelGrayRaw(0, 0, 2), 0.0f);
    EXPECT_EQ(colour.GetLevelMax(1), 255.0);
    COmbImage grey(-32, 3, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
    CLantrimDoc::FillBackground(grey, RGB(255, 0, 0));
    EXPECT_EQ(grey.GetPixelGrayRaw(1, 1, 0), 85.0f);
    EXPECT_EQ(grey.GetLevelMin(0), 0.0);
    EXPECT_EQ(grey.GetLevelMax(0), 255.0);
}

TEST_F(ImageDocumentTest, OpenSaveAndTheSaveQuestion)
{
    // A FITS file opens through the template with its levels.
    COmbImage img(-32, 4, 3, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            img.SetPixelGrayRaw(x, y, static_cast<float>(x * y), 0);
        }
    }
    const std::string path = dir_.file("a.fts");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&img, path.c_str(), 0), 1);
    auto* doc = dynamic_cast<CLantrimDoc*>(app_.GetDocTemplate(0)->OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetImage()->GetPixelGrayRaw(3, 2, 0), 6.0f);
    EXPECT_EQ(doc->GetReadParam().GetFileType(), IMAGE_FILE_FITS);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ViewOf(doc)->IsDibValid(), 1);

    // Saved under another name: written, no longer modified.
    doc->SetModifiedFlag(TRUE);
    {
        CScopedMessageBoxAnswer answer(IDOK);
        CScopedDialogAnswer dialogs(IDOK);
        const std::string copy = dir_.file("b.fts");
        ASSERT_TRUE(doc->OnSaveDocument(copy.c_str()));
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(COmbImageIO::IsFileExist(copy.c_str()), 1);
    }
    // The question before closing: No goes on, Cancel stops.
    doc->SetModifiedFlag(TRUE);
    {
        CScopedMessageBoxAnswer no(IDNO);
        EXPECT_TRUE(doc->SaveModified());
        EXPECT_EQ(no.Count(), 1);
    }
    {
        CScopedMessageBoxAnswer cancel(IDCANCEL);
        EXPECT_FALSE(doc->SaveModified());
    }
    doc->SetModifiedFlag(FALSE);

    // A file that does not read leaves no document; a project file reads no
    // image.
    CScopedMessageBoxAnswer ok(IDOK);
    EXPECT_EQ(app_.GetDocTemplate(0)->OpenDocumentFile(dir_.file("missing.fts").c_str()), nullptr);
    EXPECT_EQ(app_.GetDocTemplate(0)->GetDocumentCount(), 1);
    EXPECT_EQ(app_.GetDocTemplate(0)->OpenDocumentFile("CLIPBOARD:"), nullptr);
    EXPECT_EQ(app_.GetDocTemplate(0)->GetDocumentCount(), 1);
}

// As a user sees it: a star field opened from a file is auto-levelled and
// drawn with a grey sky and white stars, upright, at zoom 1.
TEST_F(ImageDocumentTest, AnOpenedFieldIsShownWithSensibleLevels)
{
    constexpr int kWidth = 300;
    constexpr int kHeight = 200;
    COmbImage field(-32, kWidth, kHeight, 1, 1.0, 0.0, 1, nullptr, nullptr);
    // A sky of values spread evenly over 0 .. 1000 and two small stars a
    // little brighter, so that the histogram levels keep the sky grey.
    unsigned state = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1103515245u + 12345u;
            field.SetPixelGrayRaw(x, y, static_cast<float>((state >> 16) % 1001), 0);
        }
    }
    const CPoint stars[] = {CPoint(20, 15), CPoint(250, 160)};
    for (const CPoint& star : stars) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                field.SetPixelGrayRaw(star.x + dx, star.y + dy, dx == 0 && dy == 0 ? 1200.0f : 1100.0f, 0);
            }
        }
    }
    const std::string path = dir_.file("field.fts");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&field, path.c_str(), 0), 1);

    auto* doc = dynamic_cast<CLantrimDoc*>(app_.GetDocTemplate(0)->OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    const COmbImage* image = doc->GetImage();
    // The brightest 0.05 % (30 pixels) are the 18 star pixels and a few of
    // the sky's top: the level ends at the sky's top, the stars above it.
    EXPECT_LT(image->GetLevelMin(0), 100.0);
    EXPECT_GE(image->GetLevelMax(0), 999.0);
    EXPECT_LT(image->GetLevelMax(0), 1100.0);

    CLantrimView* view = ViewOf(doc);
    QWidget* widget = view->GetWidget();
    widget->resize(kWidth + 40, kHeight + 40);
    view->GetZoom().SetClientSize(kWidth + 40, kHeight + 40);
    view->GetZoom().SetZoom(1);
    const QImage shot = widget->grab().toImage();
    const CRect& dst = view->GetZoom().GetDestRect();
    ASSERT_EQ(dst, CRect(20, 20, 20 + kWidth, 20 + kHeight));
    for (const CPoint& star : stars) {
        EXPECT_EQ(qGray(shot.pixel(dst.left + star.x, dst.top + star.y)), 255) << star.x;
    }
    // The sky is grey: neither black nor white.
    int sum = 0;
    for (int x = 100; x < 140; ++x) {
        sum += qGray(shot.pixel(dst.left + x, dst.top + 100));
    }
    EXPECT_GT(sum / 40, 10);
    EXPECT_LT(sum / 40, 245);
    // The margins around the centred image.
    EXPECT_EQ(shot.pixel(5, 5), qRgb(128, 128, 128));
}

// Zoomed in, an image pixel is a sharp square of display pixels; zoomed
// out, the image stays centred.
TEST_F(ImageDocumentTest, ZoomKeepsPixelsSharpAndTheImageCentred)
{
    CLantrimDoc* doc = NewDocument(10, 10);
    COmbImage* image = doc->GetImage();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            image->SetPixelGrayRaw(x, y, x == 4 && y == 6 ? 100.0f : 0.0f, 0);
        }
    }
    doc->UpdateAllViews(nullptr);
    CLantrimView* view = ViewOf(doc);
    QWidget* widget = view->GetWidget();
    widget->resize(100, 100);
    view->GetZoom().SetClientSize(100, 100);
    view->GetZoom().SetZoom(3);
    EXPECT_EQ(view->GetZoom().GetDestRect(), CRect(35, 35, 65, 65));
    QImage shot = widget->grab().toImage();
    for (int dy = -1; dy <= 3; ++dy) {
        for (int dx = -1; dx <= 3; ++dx) {
            const bool inside = dx >= 0 && dx < 3 && dy >= 0 && dy < 3;
            EXPECT_EQ(qGray(shot.pixel(35 + 12 + dx, 35 + 18 + dy)), inside ? 255 : 0) << dx << "," << dy;
        }
    }
    view->GetZoom().SetZoom(-1);
    EXPECT_EQ(view->GetZoom().GetDestRect(), CRect(47, 47, 52, 52));
}

TEST_F(ImageDocumentTest, PixelInformation)
{
    COmbImage mono(-32, 4, 3, 1, 1.0, 0.0, 1, nullptr, nullptr);
    mono.SetPixelGrayRaw(2, 1, 50.0f, 0);
    mono.SetLevel(0, 0.0, 100.0);
    EXPECT_EQ(CLantrimView::PixelInfoText(mono, 2, 1), "(2, 1) 50.0(127)");
    EXPECT_EQ(CLantrimView::PixelInfoText(mono, 4, 1), "");
    COmbImage colour(-32, 2, 2, 3, 1.0, 0.0, 1, nullptr, nullptr);
    for (int p = 0; p < 3; ++p) {
        colour.SetPixelGrayRaw(0, 0, 255.0f * p / 2, p);
        colour.SetLevel(p, 0.0, 255.0);
    }
    EXPECT_EQ(CLantrimView::PixelInfoText(colour, 0, 0),
              "(0, 0) R:0(0) G:128(127) B:255(255), RGB:103.619000");
}

}  // namespace
