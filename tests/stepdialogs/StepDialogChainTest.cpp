// The position-adjust, sky-level and mask-pattern dialogs on the synthetic
// search field: each dialog, driven as a user drives it, leaves the same
// files and project values as the step classes called directly (the way
// the end-to-end test of the search chain runs them) on a twin project of
// the same images.
#include "CDlgZelMaskPattern.h"
#include "CDlgZelPositionadjust.h"
#include "CDlgZelSkyadjust.h"
#include "CMaskPattern.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPositionAdjust.h"
#include "CQtEventHooks.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSkyAdjust.h"
#include "CSpinButtonCtrl.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "DbtResource.h"
#include "Kernel.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "SearchResource.h"
#include "SearchFieldGenerator.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Degrees to radians, for the cosine of the declination in Match.
constexpr double kRad = 3.14159265358979323846 / 180.0;

// An id that FindString does not know gives an empty string, because a std::string must not be
// built from a null pointer.
std::string Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

// Compares just the part of the message before its first '%', since the boxes show the text with
// its fields filled in. A message "Took %d s" is looked for as "Took ". Without a '%', find
// returns npos and substr keeps the whole text. The search covers each request since boxes was
// created, not just the last one.
bool Asked(const CScopedMessageBoxAnswer& boxes, UINT id)
{
    std::string head = Text(id);
    head = head.substr(0, head.find('%'));
    for (const MessageBoxRequest& r : boxes.Asked()) {
        if (r.text.compare(0, head.size(), head) == 0) {
            return true;
        }
    }
    return false;
}

// Yes and OK to every question.
int Agree(const MessageBoxRequest& r)
{
    // The mask drops the icon and default-button bits, so MB_YESNO | MB_ICONQUESTION still counts
    // as a yes/no question and gets IDYES.
    return (r.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

// Every file of a folder with its bytes.
std::vector<std::pair<std::string, std::string>> Files(const std::string& folder)
{
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception. Subfolders are left out.
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file()) {
            out.emplace_back(e.path().filename().string(), TempDir::ReadBytes(e.path().string()));
        }
    }
    // Directory iteration has no fixed order, so the pairs are sorted by name; otherwise two equal
    // folders could compare as different.
    std::sort(out.begin(), out.end());
    return out;
}

// The tests below index images up to m_Image[3], so the image count must stay above three.
fixtures::SearchFieldOptions FieldOptions()
{
    fixtures::SearchFieldOptions o;
    o.seed = 21;
    o.images = 5;
    o.bodies = {{90.0, 80.0, 40.0, -15.0, 13.6}};
    return o;
}

// Holds two projects written from one generated field: viaDialog is worked on through the dialogs,
// direct through the helpers below. The helpers build on each other in the order Match,
// AdjustPositions, AdjustSky, MakeMask, and a test brings both projects to the same point before
// it lets a dialog take the next step.
class StepDialogChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any dialog is made, so that the values the dialogs store and read back belong
        // to this test's temporary folder and not to the user's settings.
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        field = fixtures::MakeSearchField(FieldOptions());
        gscPath = dir.file("gsc");
        fs::create_directories(gscPath);
        fixtures::WriteSearchCatalog(field, gscPath);
        // Both projects lie under the same root and differ in name; comparing the pointer with
        // viaDialog picks "DLG" or "DIR". The catalogue folder made above is shared by both.
        for (CZelFile* p : {&viaDialog, &direct}) {
            const std::string path =
                fixtures::WriteSearchProject(field, dir.file("root"), p == &viaDialog ? "DLG" : "DIR");
            ASSERT_FALSE(path.empty());
            ASSERT_EQ(p->Open(path.c_str()), 1);
        }
    }
    void TearDown() override
    {
        // Match makes this call itself, but a failed assertion there returns before reaching it,
        // so it is repeated here for each test.
        CMatching::Destroy();
        CRegistry::SetConfigFolder("");
    }

    // Reads the image from its file on each call, so the caller owns a fresh object that shows
    // what earlier steps have written. Returns null when the file cannot be read, and the callers
    // assert on that.
    static std::unique_ptr<COmbImage> OpenImage(CZelFile& p, int n)
    {
        const CString path = ZelJoinPath(p.GetImagePathName(), p.m_Image[n].m_FileName);
        auto image = std::make_unique<COmbImage>();
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        if (!COmbImageIO::ReadFile(image.get(), path, &param, -32, &autoLevel)) {
            return nullptr;
        }
        return image;
    }

    // --- The steps as the end-to-end test runs them ------------------------------

    void Match(CZelFile& p)
    {
        CZelParam& z = p.m_Param;
        // The starting centre is put off the true one by 30" in right ascension and 10" in
        // declination, so the matching has something to find. Dividing by cos(dec) turns an angle
        // on the sky into a difference in right ascension: at declination 60 the cosine is 0.5,
        // and 30" on the sky becomes 60" of right ascension.
        z.m_CenterRA = field.options.ra0 + 30.0 / 3600.0 / std::cos(field.options.dec0 * kRad);
        z.m_CenterDecl = field.options.dec0 - 10.0 / 3600.0;
        // The image size as an angle, made 10 percent too large: 200 pixels at 100 pixels per
        // degree are 2.0 degrees, entered as 2.2.
        z.m_AngleX = field.options.width / field.options.scale * 1.1;
        z.m_AngleY = field.options.height / field.options.scale * 1.1;
        std::unique_ptr<COmbImage> image = OpenImage(p, 0);
        ASSERT_TRUE(image);
        CMatching matching(p);
        // The three calls depend on each other in this order, and && stops at the first that
        // fails.
        ASSERT_TRUE(matching.Create(image.get(), &main) && matching.StarDetection(nullptr, &main) &&
                    matching.Do(CMatching::kCatalogueGscAct, gscPath.c_str(), nullptr, &main, 0, 0));
        CMatching::Destroy();
        // No dialog is there to mark the step done, so the helper does it, and before Update so
        // that the flag goes along with the step's values. The position-adjust dialog keeps its
        // automatic button disabled until a matching has been made.
        z.m_bMatching = 1;
        p.Update(1);
    }

    void AdjustPositions(CZelFile& p)
    {
        std::unique_ptr<COmbImage> image = OpenImage(p, 0);
        ASSERT_TRUE(image);
        // The same box size the dialog test types in. It is set before AutoSelect and Do so that
        // both work with it.
        p.m_Param.m_SearchPixel = 15;
        ASSERT_EQ(CPositionAdjust(p).AutoSelect(image.get()), 1);
        // AutoSelect leaves the chosen star in the image, and Do is not handed that image, so the
        // point has to be copied into the project's values between the two calls.
        p.m_Param.m_StdPt = image->GetStdPt(0);
        ASSERT_EQ(CPositionAdjust(p).Do(nullptr, &main), 1);
        p.m_Param.m_bPositionAdjust = 1;
        p.Update(1);
    }

    void AdjustSky(CZelFile& p)
    {
        // Reads the images unless the project already holds them. AutoSelect fills rect, which
        // must be in the project's values before Do runs.
        ASSERT_TRUE(p.IsImageReaded() || p.ReadAllImage(nullptr));
        std::unique_ptr<COmbImage> image = OpenImage(p, 0);
        CRect rect;
        ASSERT_TRUE(image && CSkyAdjust(p).AutoSelect(image.get(), &rect));
        p.m_Param.m_SkyRect = rect;
        ASSERT_EQ(CSkyAdjust(p).Do(nullptr, &main), 1);
        p.m_Param.m_bSkyAdjust = 1;
        p.Update(1);
        // Lets go of the loaded images, so that the next step starts from the files as this one
        // left them.
        p.RemoveAllImage();
    }

    void MakeMask(CZelFile& p)
    {
        fs::create_directories(p.GetTempPathName().str());
        fs::create_directories(p.GetMaskPathName().str());
        // Drops whatever is loaded and reads again, so that the mask is made from the files as
        // they are now.
        p.RemoveAllImage();
        ASSERT_EQ(p.ReadAllImage(nullptr), 1);
        CZelParam& z = p.m_Param;
        CMaskPattern step(p);
        z.m_MaskValue = p.CalcMaskValue(z.m_MaskSkySigma);
        // MakeMedianImage and MakeMaskPattern hand their result over through a raw pointer that
        // the caller must delete, so each is put into a unique_ptr right after its call has been
        // checked.
        COmbImage* medianOut = nullptr;
        ASSERT_EQ(step.MakeMedianImage(&medianOut, nullptr), 1);
        std::unique_ptr<COmbImage> median(medianOut);
        COmbImage* maskOut = nullptr;
        // Is 1 just when the median is to be flattened and the single images are not: median flag
        // 1 with each-image flag 0 gives 1, while 1 with 1 and 0 with either give 0.
        const int skyFlat = z.m_bMaskMedianSkyFlat && !z.m_bMaskEachSkyFlat ? 1 : 0;
        ASSERT_EQ(step.MakeMaskPattern(median.get(), z.m_MaskValue, skyFlat, &maskOut, nullptr), 1);
        std::unique_ptr<COmbImage> mask(maskOut);
        ASSERT_EQ(step.Do(median.get(), mask.get(), nullptr, &main), 1);
        p.RemoveAllImage();
        z.m_bMaskPattern = 1;
        p.Update(1);
    }

    // The main window as the frame answers the sky rectangle: it becomes
    // the step image's selection.
    void SelectSkyOn(COmbImage* image)
    {
        // The handler keeps the bare image pointer, so the image must live as long as messages can
        // arrive, or the handler must be reset first. The RECT behind lParam belongs to the sender
        // and is copied while the message is being handled.
        main.handler = [image](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == UM_SET_SKY_RECT && image) {
                CRect rect(*reinterpret_cast<const RECT*>(lParam));
                image->SetSelection(&rect);
            }
            return 0;
        };
    }

    // Sends what a click on the button sends: the control id in the low word and BN_CLICKED in the
    // high word. SendMessage returns once the dialog has handled it, so a test can check the
    // outcome on the next line.
    static void Press(CWnd& dialog, int id)
    {
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }

    // Members are destroyed in reverse order, so the projects go first, then the main window and
    // the hooks, and the temporary folder goes last, when nothing above it uses its files any
    // more.
    TempDir dir;
    CQtEventHooks hooks;  // posted messages reach the main window
    MainWindowDouble main;
    CZelInfo info;
    fixtures::SearchField field;
    std::string gscPath;
    CZelFile viaDialog;
    CZelFile direct;
};

// --- Position adjust -------------------------------------------------------------------

TEST_F(StepDialogChainTest, PositionAdjustDialogLeavesTheStepsPositions)
{
    Match(viaDialog);
    Match(direct);
    AdjustPositions(direct);

    // The image the user would see in the main window. The dialog works on this object, so the
    // test can read the chosen reference point from it.
    std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
    ASSERT_TRUE(image);
    CDlgZelPositionadjust dialog(&main);
    dialog.Set(nullptr, image.get(), nullptr);
    ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
    ASSERT_EQ(main.Of(UM_LOCK_MAIN_UI).size(), 1u);
    EXPECT_EQ(main.Of(UM_LOCK_MAIN_UI).front().wParam, 1u);
    EXPECT_TRUE(dialog.GetDlgItem(IDC_PA_AUTO)->IsWindowEnabled());
    dialog.SetDlgItemText(IDC_PA_PIXEL, "15");
    // Must exist before the buttons are pressed, because the step reports through message boxes
    // and nobody is there to close them.
    CScopedMessageBoxAnswer boxes(Agree);
    Press(dialog, IDC_PA_AUTO);
    ASSERT_EQ(main.Count(UM_SET_REFERENCE_POINT), 1);
    EXPECT_TRUE(image->IsValidStdPt(0));
    Press(dialog, IDOK);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_POSITION_DONE));

    ASSERT_EQ(viaDialog.m_Image.GetSize(), direct.m_Image.GetSize());
    for (int i = 0; i < direct.m_Image.GetSize(); ++i) {
        // Compared exactly, without a tolerance: both routes should run the same calculation on
        // the same images, so a difference in the last digit already means that they diverged.
        EXPECT_EQ(viaDialog.m_Image[i].m_Position.fx, direct.m_Image[i].m_Position.fx) << i;
        EXPECT_EQ(viaDialog.m_Image[i].m_Position.fy, direct.m_Image[i].m_Position.fy) << i;
    }
    EXPECT_EQ(viaDialog.m_Param.m_StdPt.fx, direct.m_Param.m_StdPt.fx);
    EXPECT_EQ(viaDialog.m_Param.m_SearchPixel, 15);
    // Opened into a separate object, so that the checks see what was written to the file and not
    // what the dialog left in memory.
    CZelFile saved;
    ASSERT_EQ(saved.Open(viaDialog.GetOpenFileName()), 1);
    EXPECT_EQ(saved.m_Param.m_bPositionAdjust, 1);
    EXPECT_EQ(saved.m_Image[2].m_Position.fx, direct.m_Image[2].m_Position.fx);

    // The dialog unlocks the main window and asks it, once, to close the
    // step image.
    QCoreApplication::processEvents();
    EXPECT_EQ(main.Of(UM_LOCK_MAIN_UI).back().wParam, 0u);
    EXPECT_EQ(main.Count(UM_CLOSE_STEP_DIALOG), 1);
    dialog.DestroyWindow();
    // Both the variable and the default are 0, so 15 can come from nowhere but the stored setting.
    int stored = 0;
    CRegistry::Read("Dialog\\PositionAdjust", "SearchPixel", 0, &stored);
    EXPECT_EQ(stored, 15);
}

TEST_F(StepDialogChainTest, PositionAdjustChecksAndSearchBox)
{
    std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
    ASSERT_TRUE(image);
    CDlgZelPositionadjust dialog(&main);
    dialog.Set(nullptr, image.get(), nullptr);
    ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
    // No matching yet: no automatic choice; the stored default box.
    EXPECT_FALSE(dialog.GetDlgItem(IDC_PA_AUTO)->IsWindowEnabled());
    EXPECT_EQ(dialog.m_nSearchPixel, 10);

    CScopedMessageBoxAnswer boxes(IDOK);
    Press(dialog, IDOK);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_NO_REFERENCE));
    // A reference point is put in first, because without one the dialog stops at that message and
    // does not get as far as the box size. 301 is one above the largest size allowed.
    image->SetStdPt(0, CfPoint(100, 100));
    dialog.SetDlgItemText(IDC_PA_PIXEL, "301");
    Press(dialog, IDOK);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_BAD_SEARCH_BOX));
    EXPECT_EQ(viaDialog.m_Param.m_bPositionAdjust, 0);

    // The spin: 1 a click, 10 with Shift, held to 1 .. 300.
    auto* spin = static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(IDC_PA_PIXEL_SPIN));
    // From 295 a plain click gives 296. With Shift the next would be 306, which is held to 300.
    // From 5, Shift and the down arrow would give -5, which is held to 1.
    dialog.SetDlgItemText(IDC_PA_PIXEL, "295");
    spin->ClickArrow(1);
    EXPECT_EQ(dialog.m_nSearchPixel, 296);
    SetKeyStateSource([](int key) { return key == VK_SHIFT; });
    spin->ClickArrow(1);
    EXPECT_EQ(dialog.m_nSearchPixel, 300);
    dialog.SetDlgItemText(IDC_PA_PIXEL, "5");
    spin->ClickArrow(-1);
    EXPECT_EQ(dialog.m_nSearchPixel, 1);
    // The key source is set for the whole program, so it is taken away again before later tests
    // run. The plain click after it shows that the lower limit holds for steps of 1 too.
    SetKeyStateSource(nullptr);
    spin->ClickArrow(-1);
    EXPECT_EQ(dialog.m_nSearchPixel, 1);
    dialog.DestroyWindow();
}

TEST_F(StepDialogChainTest, StepDialogsRefuseAProjectWithoutImages)
{
    CZelFile empty;
    CScopedMessageBoxAnswer boxes(IDOK);
    CDlgZelPositionadjust position(&main);
    EXPECT_EQ(position.Create(&info, &empty, &main), 0);
    CDlgZelSkyadjust sky(&main);
    EXPECT_EQ(sky.Create(&info, &empty, &main), 0);
    // One message for each dialog. Both refuse before a window exists and before the main window
    // is locked, so there is nothing to undo.
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_NO_IMAGES));
    EXPECT_EQ(position.GetSafeHwnd(), nullptr);
    EXPECT_EQ(sky.GetSafeHwnd(), nullptr);
    EXPECT_EQ(main.Count(UM_LOCK_MAIN_UI), 0);
}

// --- Sky level -----------------------------------------------------------------------

TEST_F(StepDialogChainTest, SkyLevelDialogLeavesTheStepsImagesAndValues)
{
    Match(viaDialog);
    Match(direct);
    AdjustPositions(viaDialog);
    AdjustPositions(direct);
    AdjustSky(direct);

    std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
    ASSERT_TRUE(image);
    // The automatic button sends its rectangle to the main window, and the dialog takes its area
    // from the image's selection. Without this handler the image would have no selection and OK
    // would be refused for want of a rectangle.
    SelectSkyOn(image.get());
    CDlgZelSkyadjust dialog(&main);
    dialog.Set(nullptr, image.get(), nullptr);
    ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
    EXPECT_TRUE(viaDialog.IsImageReaded());
    CScopedMessageBoxAnswer boxes(Agree);
    Press(dialog, IDC_SKY_AUTO);
    ASSERT_EQ(main.Count(UM_SET_SKY_RECT), 1);
    EXPECT_FALSE(dialog.m_strMedian.IsEmpty());
    Press(dialog, IDOK);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_SKY_DONE));

    EXPECT_EQ(CRect(viaDialog.m_Param.m_SkyRect), CRect(direct.m_Param.m_SkyRect));
    EXPECT_EQ(viaDialog.m_Param.m_SkyMedian, direct.m_Param.m_SkyMedian);
    EXPECT_EQ(viaDialog.m_Param.m_SkyStddev, direct.m_Param.m_SkyStddev);
    EXPECT_EQ(viaDialog.m_Param.m_SkyStddevMedian, direct.m_Param.m_SkyStddevMedian);
    // Names and bytes are compared together, so the image files of the two projects must have the
    // same names as well as the same contents.
    EXPECT_EQ(Files(viaDialog.GetImagePathName().str()), Files(direct.GetImagePathName().str()));
    CZelFile saved;
    ASSERT_EQ(saved.Open(viaDialog.GetOpenFileName()), 1);
    EXPECT_EQ(saved.m_Param.m_bSkyAdjust, 1);
    // The close request is posted, not sent, so it reaches the main window when the event loop
    // runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(main.Count(UM_CLOSE_STEP_DIALOG), 1);
    EXPECT_EQ(main.Of(UM_PROJECT_CHANGED).back().text, viaDialog.GetImagePathName().str());
    dialog.DestroyWindow();
}

TEST_F(StepDialogChainTest, SkyLevelTextsFollowTheSelection)
{
    std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
    ASSERT_TRUE(image);
    CDlgZelSkyadjust dialog(&main);
    dialog.Set(nullptr, image.get(), nullptr);
    ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
    // Right and bottom lie just outside the area, so the last pixel shown is (109, 69) and the
    // count is 100 x 50 = 5000.
    CRect rect(10, 20, 110, 70);
    image->SetSelection(&rect);
    dialog.Update();
    EXPECT_EQ(std::string(dialog.m_strRect), " (10, 20) - (109, 69) 5000 ﾋﾟｸｾﾙ");
    double sky[8];
    double median = 0.0;
    double deviation = 0.0;
    // Create has read the project's images, so the expected median can be calculated here from the
    // same pixels and formatted as the dialog does it.
    ASSERT_EQ(viaDialog.m_Image.CalcSky(&rect, sky, &median, &deviation), 1);
    CString expected;
    expected.Format("%.2f", median);
    EXPECT_EQ(dialog.m_strMedian, expected);
    CString text;
    dialog.GetDlgItemText(IDC_SKY_RECT, text);
    EXPECT_EQ(text, dialog.m_strRect);

    image->SetSelection(nullptr);
    dialog.Update();
    EXPECT_TRUE(dialog.m_strRect.IsEmpty());
    EXPECT_TRUE(dialog.m_strMedian.IsEmpty());
    EXPECT_TRUE(dialog.m_strDeviation.IsEmpty());
    CScopedMessageBoxAnswer boxes(IDOK);
    Press(dialog, IDOK);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_NO_SKY_RECT));
    dialog.DestroyWindow();
}

TEST_F(StepDialogChainTest, SkyLevelDialogThatCannotReadTheImagesClosesOnce)
{
    // Image 3 is spoiled while the step image is number 0, so OpenImage still succeeds and the
    // failure comes when Create reads the whole series.
    TempDir::WriteBytes(ZelJoinPath(viaDialog.GetImagePathName(), viaDialog.m_Image[3].m_FileName).str(), "broken");
    std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
    ASSERT_TRUE(image);
    CScopedMessageBoxAnswer boxes(IDOK);
    CDlgZelSkyadjust dialog(&main);
    dialog.Set(nullptr, image.get(), nullptr);
    EXPECT_EQ(dialog.Create(&info, &viaDialog, &main), 0);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    QCoreApplication::processEvents();
    const std::vector<MainWindowDouble::Message> locks = main.Of(UM_LOCK_MAIN_UI);
    // The lock taken at the start has to be given back when Create fails; otherwise the main
    // window would stay locked with no dialog left to release it.
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[0].wParam, 1u);
    EXPECT_EQ(locks[1].wParam, 0u);
    EXPECT_EQ(main.Count(UM_CLOSE_STEP_DIALOG), 1);
    // The main window closing the step image destroys nothing twice.
    dialog.DestroyWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(main.Count(UM_CLOSE_STEP_DIALOG), 1);
}

// --- Mask pattern -------------------------------------------------------------------

class MaskPatternChainTest : public StepDialogChainTest {
protected:
    // Brings both projects through the three earlier steps by the direct route, so that a
    // difference in the mask files can come from the mask step alone. The base SetUp comes first
    // because it opens the projects.
    void SetUp() override
    {
        StepDialogChainTest::SetUp();
        for (CZelFile* p : {&viaDialog, &direct}) {
            Match(*p);
            AdjustPositions(*p);
            AdjustSky(*p);
        }
    }

    // Opens the dialog, lets inspect look at it, presses the buttons in
    // order (then Close).
    int Run(const std::vector<int>& buttons, const std::function<void(CDlgZelMaskPattern&)>& inspect = nullptr)
    {
        CDlgZelMaskPattern dialog(&info, &viaDialog, &main);
        std::size_t next = 0;
        // Called each time the dialog waits for the user. Run({IDC_MASK_MAKE}) presses Make on the
        // first call and Close on the second, hence the result IDCANCEL; with an empty list the
        // first call already closes.
        CScopedDialogAnswer answer([&](CDialog& d) {
            // Another dialog opened on the way is cancelled without using up a button, and the
            // check makes the cast below valid.
            if (d.GetTemplateId() != IDD_ZEL_MASK_PATTERN) {
                return IDCANCEL;
            }
            if (next == 0 && inspect) {
                inspect(static_cast<CDlgZelMaskPattern&>(d));
            }
            return next < buttons.size() ? buttons[next++] : IDCANCEL;
        });
        return dialog.DoModal();
    }
};

TEST_F(MaskPatternChainTest, MaskPatternDialogLeavesTheStepsFiles)
{
    MakeMask(direct);
    CScopedMessageBoxAnswer boxes(Agree);
    ASSERT_EQ(Run({IDOK}, [&](CDlgZelMaskPattern& d) {
                  // A project without a mask value opens with k x deviation
                  // + median.
                  EXPECT_EQ(d.m_nMaskValue, viaDialog.CalcMaskValue(5.0));
                  EXPECT_EQ(d.GetMaskImage(), nullptr);
              }),
              IDOK);
    // The run starts without a mask, so the dialog asks about that first; Agree says yes and the
    // run makes one.
    EXPECT_TRUE(Asked(boxes, IDS_DBT_MASK_WITHOUT));
    EXPECT_TRUE(Asked(boxes, IDS_DBT_MASK_DONE));
    EXPECT_EQ(viaDialog.m_Param.m_MaskValue, direct.m_Param.m_MaskValue);
    EXPECT_EQ(viaDialog.m_Param.m_bMaskPattern, 1);
    EXPECT_EQ(CSize(viaDialog.m_Param.m_MaskImageSize), CSize(direct.m_Param.m_MaskImageSize));
    ASSERT_EQ(viaDialog.m_MaskImage.GetSize(), direct.m_MaskImage.GetSize());
    EXPECT_FALSE(viaDialog.IsImageReaded());
    EXPECT_EQ(Files(viaDialog.GetMaskPathName().str()), Files(direct.GetMaskPathName().str()));
    for (const char* name : {"median.fts", "mask.fts"}) {
        EXPECT_EQ(TempDir::ReadBytes(viaDialog.GetTempPathName().str() + "/" + name),
                  TempDir::ReadBytes(direct.GetTempPathName().str() + "/" + name))
            << name;
    }
    CZelFile saved;
    ASSERT_EQ(saved.Open(viaDialog.GetOpenFileName()), 1);
    EXPECT_EQ(saved.m_Param.m_bMaskPattern, 1);
    EXPECT_EQ(saved.m_MaskImage.GetSize(), direct.m_MaskImage.GetSize());
}

TEST_F(MaskPatternChainTest, TheTempMaskIsUsedAgainOnlyForTheSameImages)
{
    CScopedMessageBoxAnswer boxes(Agree);
    // Make the mask, then close.
    ASSERT_EQ(Run({IDC_MASK_MAKE}), IDCANCEL);
    ASSERT_TRUE(fs::exists(viaDialog.GetTempPathName().str() + "/mask.fts"));
    // Opened again: the mask is shown and the run needs no new one.
    ASSERT_EQ(Run({IDOK}, [](CDlgZelMaskPattern& d) {
                  EXPECT_NE(d.GetMaskImage(), nullptr);
                  EXPECT_NE(d.GetSampleImage(), nullptr);
              }),
              IDOK);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_MASK_WITH));
    // boxes has been collecting since before the first opening, so this covers both runs.
    EXPECT_FALSE(Asked(boxes, IDS_DBT_MASK_WITHOUT));

    // A step run again since (the images rewritten, or a position moved):
    // not used.
    const std::string first = ZelJoinPath(viaDialog.GetImagePathName(), viaDialog.m_Image[0].m_FileName).str();
    // Moves the file's time and leaves its bytes alone, so it is the time that makes the mask
    // count as old. Five seconds stand out even where file times are coarse.
    fs::last_write_time(first, fs::last_write_time(first) + std::chrono::seconds(5));
    Run({}, [](CDlgZelMaskPattern& d) { EXPECT_EQ(d.GetMaskImage(), nullptr); });
    // A new mask is made and seen to be accepted before the position is moved, so that the last
    // refusal can be put down to the position and not to the changed file time.
    ASSERT_EQ(Run({IDC_MASK_MAKE}), IDCANCEL);
    Run({}, [](CDlgZelMaskPattern& d) { EXPECT_NE(d.GetMaskImage(), nullptr); });
    viaDialog.m_Image[2].m_Position.fx += 1.0;
    viaDialog.Update(1);
    Run({}, [](CDlgZelMaskPattern& d) { EXPECT_EQ(d.GetMaskImage(), nullptr); });
}

// After the steps before them, a list put out of time order (reversed) is
// refused by each later step's dialog when it is run: one message, and the
// project and its files as they were.
TEST_F(MaskPatternChainTest, EachStepRefusesAListOutOfTimeOrderBeforeAnythingChanges)
{
    // Copies of the items, since RemoveAll empties the project's list before they are added back
    // from last to first.
    std::vector<CZelImageItem> kept;
    for (int k = 0; k < viaDialog.m_Image.GetSize(); ++k) {
        kept.push_back(viaDialog.m_Image[k]);
    }
    viaDialog.m_Image.RemoveAll();
    for (int k = static_cast<int>(kept.size()) - 1; k >= 0; --k) {
        viaDialog.m_Image.Add(kept[k]);
    }
    ASSERT_EQ(viaDialog.Update(1), 1);
    const std::string root = fs::path(viaDialog.GetOpenFileName().str()).parent_path().string();
    // Walks all folders below the project's, so a file that is added, removed or changed shows up
    // as a difference. Folders count by their path, with the digest of an empty string.
    auto tree = [&root] {
        // Each file and folder with a digest of its bytes.
        std::vector<std::pair<std::string, std::size_t>> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            out.emplace_back(e.path().string(),
                             std::hash<std::string>{}(e.is_regular_file() ? TempDir::ReadBytes(e.path().string()) : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Taken after the reversed list has been saved, so that the reversal itself belongs to the
    // state that must be kept.
    const auto before = tree();
    const CZelParam param = viaDialog.m_Param;
    auto unchanged = [&](const char* step) {
        EXPECT_EQ(tree(), before) << step;
        EXPECT_EQ(viaDialog.m_Param.m_bPositionAdjust, param.m_bPositionAdjust) << step;
        EXPECT_EQ(viaDialog.m_Param.m_bSkyAdjust, param.m_bSkyAdjust) << step;
        EXPECT_EQ(viaDialog.m_Param.m_bMaskPattern, param.m_bMaskPattern) << step;
        EXPECT_EQ(viaDialog.m_Param.m_SearchPixel, param.m_SearchPixel) << step;
        EXPECT_EQ(CRect(viaDialog.m_Param.m_SkyRect), CRect(param.m_SkyRect)) << step;
        EXPECT_EQ(viaDialog.m_Param.m_MaskValue, param.m_MaskValue) << step;
    };
    {
        std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
        ASSERT_TRUE(image);
        CDlgZelPositionadjust dialog(&main);
        dialog.Set(nullptr, image.get(), nullptr);
        ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
        // The reference point of the earlier step is put back, so that the dialog gets past its
        // check for a missing one and reaches the time order.
        image->SetStdPt(0, viaDialog.m_Param.m_StdPt);
        // Differs from the stored 15 on purpose: a dialog that stored its box size before checking
        // the order would be caught by the m_SearchPixel comparison.
        dialog.SetDlgItemText(IDC_PA_PIXEL, "14");
        CScopedMessageBoxAnswer boxes(Agree);
        Press(dialog, IDOK);
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Asked(boxes, IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER));
        unchanged("position adjust");
        dialog.DestroyWindow();
    }
    {
        std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
        ASSERT_TRUE(image);
        SelectSkyOn(image.get());
        CDlgZelSkyadjust dialog(&main);
        dialog.Set(nullptr, image.get(), nullptr);
        ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
        Press(dialog, IDC_SKY_AUTO);
        // Created after the automatic choice, so the count of one refers to OK alone.
        CScopedMessageBoxAnswer boxes(Agree);
        Press(dialog, IDOK);
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Asked(boxes, IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER));
        unchanged("sky level");
        dialog.DestroyWindow();
        // The handler holds a pointer to the image that is destroyed at the end of this block, so
        // it is taken off here. The images the dialog loaded are released too, and the mask dialog
        // starts with none in memory.
        main.handler = nullptr;
        viaDialog.RemoveAllImage();
    }
    {
        CScopedMessageBoxAnswer boxes(Agree);
        Run({IDOK});
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Asked(boxes, IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER));
        unchanged("mask pattern");
    }
}

TEST_F(MaskPatternChainTest, TurningTheEachImageCheckAfterMakingMakesANewMask)
{
    CScopedMessageBoxAnswer boxes(Agree);
    ASSERT_EQ(Run({IDC_MASK_MAKE}, [](CDlgZelMaskPattern& d) { EXPECT_EQ(d.m_bEach, 0); }), IDCANCEL);
    const std::string source = viaDialog.GetTempPathName().str() + "/mask_source.txt";
    // rfind with position 0 can match nowhere but at the start, so this tests that the note beside
    // the mask begins with the setting it was made with.
    EXPECT_EQ(TempDir::ReadBytes(source).rfind("EachSkyFlat=0\n", 0), 0u);
    // The box is ticked after the old mask has been shown and before OK is pressed, so the run
    // meets a mask made with the other setting.
    ASSERT_EQ(Run({IDOK}, [](CDlgZelMaskPattern& d) {
                  EXPECT_NE(d.GetMaskImage(), nullptr);
                  d.CheckDlgButton(IDC_MASK_EACH, BST_CHECKED);
              }),
              IDOK);
    // The run read the images again, flattened each and made its own mask.
    EXPECT_EQ(TempDir::ReadBytes(source).rfind("EachSkyFlat=1\n", 0), 0u);
    EXPECT_EQ(viaDialog.m_Param.m_bMaskEachSkyFlat, 1);
}

}  // namespace

namespace {

// With QPXDBT_SCREENSHOT naming a folder, saves pictures of the position
// adjust, sky level and mask pattern dialogs on the synthetic field
// (positionadjust.png, skyadjust.png, maskpattern.png). Run it on Xvfb
// (docs/screenshots.md).
TEST_F(MaskPatternChainTest, ScreenshotsWhenAsked)
{
    const char* folder = std::getenv("QPXDBT_SCREENSHOT");
    // An unset variable and an empty one both skip the test, so an ordinary run writes no
    // pictures.
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXDBT_SCREENSHOT not set";
    }
    const std::string stem = std::string(folder) + "/";
    CScopedMessageBoxAnswer boxes(Agree);
    std::unique_ptr<COmbImage> image = OpenImage(viaDialog, 0);
    ASSERT_TRUE(image);
    {
        CDlgZelPositionadjust dialog(&main);
        dialog.Set(nullptr, image.get(), nullptr);
        ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
        dialog.ShowWindow(SW_SHOW);
        // Lets Qt handle the pending layout and paint events before the window is grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.GetWidget()->grab().save((stem + "positionadjust.png").c_str()));
        dialog.DestroyWindow();
    }
    {
        SelectSkyOn(image.get());
        CDlgZelSkyadjust dialog(&main);
        dialog.Set(nullptr, image.get(), nullptr);
        ASSERT_EQ(dialog.Create(&info, &viaDialog, &main), 1);
        dialog.ShowWindow(SW_SHOW);
        Press(dialog, IDC_SKY_AUTO);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.GetWidget()->grab().save((stem + "skyadjust.png").c_str()));
        dialog.DestroyWindow();
        viaDialog.RemoveAllImage();
    }
    Run({IDC_MASK_MAKE, 0}, nullptr);
    // Opened a second time, the dialog shows the mask that the run above left in the temporary
    // folder, and the picture is taken before it is closed.
    Run({}, [&](CDlgZelMaskPattern& d) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.GetWidget()->grab().save((stem + "maskpattern.png").c_str()));
    });
}

}  // namespace
