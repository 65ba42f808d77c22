#include "CCcdlist.h"
#include "CDlgCalcAngle.h"
#include "CListBox.h"
#include "CComboBox.h"
#include "CComboImage.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSpinButtonCtrl.h"
#include "Kernel.h"
#include "QtTestApp.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Independent values: Debian's /usr/bin/python3, math module:
//   math.atan2(9 * 0.0005, 1000) * math.degrees(1) * 7200
//   2 * math.degrees(math.atan(6.65 / 1000))
//   2 * math.degrees(math.atan(4.4 / 1000)) * 60
constexpr double kAngle9um1000mm = 1.856383256211337;  // arcseconds
constexpr double kFov13_3mm = 0.7620226348078012;      // degrees
constexpr double kFov8_8mmArcmin = 30.251976357827917;  // arcminutes

const char* const kList =
    "# maker, model, binning, chip w, chip h, pixel w, pixel h, nx, ny, adu, noise\r\n"
    "Quenwick , QC-9 , 1, 13.3, 8.8, 9.0, 9.0, 1477, 977, 2.3, 12.5\r\n"
    "# a comment between cameras\r\n"
    "Quenwick,QC-9,2,13.3,8.8,18,18,738,488,4.6,15\r\n"
    "Other,\tSmall\t,0,4.8,3.6,6.8,6.8,704,528,1.5,9,extra\n"
    "# a comment before the end\r\n"
    "Short, line, 1, 1, 1, 1, 1, 1, 1, 1\r\n"
    "Late, Camera, 1, 1, 1, 1, 1, 1, 1, 1, 1\r\n";

class CalcAngleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.path().c_str());
        listPath = (dir.path() / "PYMCCD.TXT").string();
        TempDir::WriteBytes(listPath, kList);
    }
    void TearDown() override
    {
        SetKeyStateSource(nullptr);
        CRegistry::SetConfigFolder("");
    }

    static std::string ItemText(CDialog& d, int id)
    {
        CString t;
        d.GetDlgItemText(id, t);
        return t.str();
    }

    // Runs the dialog; body acts on it and returns the button to press.
    int Run(CDlgCalcAngle& dlg, std::function<int(CDlgCalcAngle&)> body)
    {
        CScopedDialogAnswer answer([&](CDialog& d) { return body(static_cast<CDlgCalcAngle&>(d)); });
        return dlg.DoModal();
    }

    TempDir dir;
    std::string listPath;
};

TEST_F(CalcAngleTest, ListSkipsCommentsAndEndsAtALineOfTenFields)
{
    CCcdlist list(listPath.c_str());
    ASSERT_EQ(list.Open(), 1);
    ASSERT_EQ(list.ReadNext(), 1);
    EXPECT_EQ(list.GetMaker(), "Quenwick");
    EXPECT_EQ(list.GetModel(), "QC-9");
    EXPECT_EQ(list.GetBinning(), 1);
    EXPECT_DOUBLE_EQ(list.GetChipW(), 13.3);
    EXPECT_DOUBLE_EQ(list.GetChipH(), 8.8);
    EXPECT_DOUBLE_EQ(list.GetPixelW(), 9.0);
    EXPECT_DOUBLE_EQ(list.GetPixelH(), 9.0);
    EXPECT_EQ(list.GetPixelNumX(), 1477);
    EXPECT_EQ(list.GetPixelNumY(), 977);
    EXPECT_DOUBLE_EQ(list.GetAdu(), 2.3);
    EXPECT_DOUBLE_EQ(list.GetNoise(), 12.5);
    // The comment is passed over.
    ASSERT_EQ(list.ReadNext(), 1);
    EXPECT_EQ(list.GetBinning(), 2);
    EXPECT_DOUBLE_EQ(list.GetPixelW(), 18.0);
    // Blanks and tabs trimmed; a twelfth field is ignored.
    ASSERT_EQ(list.ReadNext(), 1);
    EXPECT_EQ(list.GetModel(), "Small");
    EXPECT_DOUBLE_EQ(list.GetNoise(), 9.0);
    // The line of ten fields ends the list: the camera after it is not read.
    EXPECT_EQ(list.ReadNext(), 0);
    EXPECT_EQ(list.GetModel(), "Small");
    EXPECT_EQ(list.ReadNext(), 0);
    list.Close();

    CCcdlist missing((dir.path() / "none.txt").string().c_str());
    EXPECT_EQ(missing.Open(), 0);
    EXPECT_EQ(missing.ReadNext(), 0);
}

TEST_F(CalcAngleTest, AFifoOrADeviceInPlaceOfTheListOrAnImageIsRefusedAtOnce)
{
    const std::string path = (dir.path() / "special").string();
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        ASSERT_TRUE(non_regular_files::EndsWithin([&] {
            CCcdlist list(path.c_str());
            if (list.Open()) {
                while (list.ReadNext()) {
                }
            }
            CComboImage::FileExist(path.c_str());
        })) << non_regular_files::Name(kind);
        CCcdlist list(path.c_str());
        EXPECT_EQ(list.Open(), 0) << non_regular_files::Name(kind);
        EXPECT_EQ(CComboImage::FileExist(path.c_str()), 0) << non_regular_files::Name(kind);
    }
}

TEST_F(CalcAngleTest, DefaultListLiesBesideTheProgram)
{
    const std::string path = CCcdlist().GetPath().str();
    const std::string folder = CCcdlist::GetProgramFolder().str();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(path, folder + "PYMCCD.TXT");
}

TEST_F(CalcAngleTest, Formulas)
{
    EXPECT_NEAR(CDlgCalcAngle::PixelAngleArcsec(9.0, 1000.0), kAngle9um1000mm, 1e-12);
    EXPECT_NEAR(CDlgCalcAngle::PixelAngleDeg(9.0, 1000.0) * 3600.0, kAngle9um1000mm, 1e-12);
    EXPECT_NEAR(CDlgCalcAngle::FieldOfViewDeg(13.3, 1000.0), kFov13_3mm, 1e-12);
    EXPECT_NEAR(CDlgCalcAngle::FieldOfViewDeg(8.8, 1000.0) * 60.0, kFov8_8mmArcmin, 1e-10);
}

TEST_F(CalcAngleTest, CameraNames)
{
    EXPECT_EQ(CDlgCalcAngle::CameraText("A", "B", 0), "A B");
    EXPECT_EQ(CDlgCalcAngle::CameraText("A", "B", 1), "A B");
    EXPECT_EQ(CDlgCalcAngle::CameraText("A", "B", 3), "A B <3x3>");
}

TEST_F(CalcAngleTest, CameraFromTheList)
{
    CDlgCalcAngle dlg(nullptr, listPath.c_str());
    const int result = Run(dlg, [&](CDlgCalcAngle& d) {
        auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(IDC_CALC_ANGLE_LIST));
        EXPECT_NE(list, nullptr);
        if (!list) {
            return IDCANCEL;
        }
        EXPECT_EQ(list->GetCount(), 3);
        CString line;
        list->GetText(1, line);
        EXPECT_EQ(line, "Quenwick QC-9 <2x2>");
        // The first camera is selected by default: 9 um at 1000 mm.
        EXPECT_EQ(list->GetCurSel(), 0);
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_CHIP), "13.3 x 8.8");
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_PIXEL), "9 x 9");
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_ANGLE), "1.86 x 1.86");
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_FOV), "0.8 x 0.5");
        // The pixel size fields follow the camera.
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_WIDTH), "9");
        // Arcminutes for the field, arcminutes for the angle.
        dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_CALC_ANGLE_FOV_UNIT))->SetCurSel(1);
        d.OnSelchangeFovUnit();
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_FOV), "45.7 x 30.3");
        dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_CALC_ANGLE_ANGLE_UNIT))->SetCurSel(0);
        d.OnSelchangeScaleUnit();
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_ANGLE), "0.03 x 0.03");
        // The binned camera: 18 um.
        list->SetCurSel(1);
        d.OnSelchangeCcdList();
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_PIXEL), "18 x 18");
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_HEIGHT), "18");
        list->SetCurSel(0);
        d.OnSelchangeCcdList();
        return IDOK;
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_NEAR(dlg.m_dAngleX, kAngle9um1000mm, 1e-12);
    EXPECT_NEAR(dlg.m_dAngleY, kAngle9um1000mm, 1e-12);
}

TEST_F(CalcAngleTest, SizeGivenAndSettingsKept)
{
    {
        CDlgCalcAngle dlg(nullptr, listPath.c_str());
        const int result = Run(dlg, [&](CDlgCalcAngle& d) {
            d.CheckRadioButton(IDC_CALC_ANGLE_BY_LIST, IDC_CALC_ANGLE_BY_SIZE, IDC_CALC_ANGLE_BY_SIZE);
            d.OnMode();
            EXPECT_FALSE(d.GetDlgItem(IDC_CALC_ANGLE_LIST)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(IDC_CALC_ANGLE_WIDTH)->IsWindowEnabled());
            EXPECT_FALSE(d.GetDlgItem(IDC_CALC_ANGLE_FOV)->IsWindowEnabled());
            d.SetDlgItemText(IDC_CALC_ANGLE_WIDTH, "6.8");
            d.SetDlgItemText(IDC_CALC_ANGLE_HEIGHT, "6.8");
            d.SetDlgItemText(IDC_CALC_ANGLE_FOCAL, "500");
            d.OnChangeFocalLen();
            EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_ANGLE), "2.81 x 2.81");
            // A size of 0 leaves the text as it was.
            d.SetDlgItemText(IDC_CALC_ANGLE_WIDTH, "0");
            d.OnSelchangeScaleUnit();
            EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_ANGLE), "2.81 x 2.81");
            d.SetDlgItemText(IDC_CALC_ANGLE_WIDTH, "6.8");
            return IDOK;
        });
        ASSERT_EQ(result, IDOK);
        EXPECT_NEAR(dlg.m_dAngleX, CDlgCalcAngle::PixelAngleArcsec(6.8, 500.0), 1e-12);
    }
    // The next dialog opens as this one was left, but the selected camera
    // puts its pixel size into the size fields on opening.
    CDlgCalcAngle again(nullptr, listPath.c_str());
    Run(again, [&](CDlgCalcAngle& d) {
        EXPECT_EQ(d.m_nPixel, 1);
        EXPECT_FALSE(d.GetDlgItem(IDC_CALC_ANGLE_LIST)->IsWindowEnabled());
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_FOCAL), "500");
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_WIDTH), "9");
        return IDCANCEL;
    });
}

TEST_F(CalcAngleTest, CameraModeWithoutCameraHasNoResult)
{
    CDlgCalcAngle dlg(nullptr, (dir.path() / "missing.txt").string().c_str());
    const int result = Run(dlg, [&](CDlgCalcAngle& d) {
        EXPECT_EQ(dynamic_cast<CListBox*>(d.GetDlgItem(IDC_CALC_ANGLE_LIST))->GetCount(), 0);
        return IDOK;
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.m_dAngleX, 0.0);
}

TEST_F(CalcAngleTest, SpinSteps)
{
    bool shift = false;
    bool control = false;
    SetKeyStateSource([&](int key) { return (key == VK_SHIFT && shift) || (key == VK_CONTROL && control); });
    CDlgCalcAngle dlg(nullptr, listPath.c_str());
    Run(dlg, [&](CDlgCalcAngle& d) {
        auto click = [&](int id, int delta) {
            auto* spin = dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(id));
            ASSERT_NE(spin, nullptr);
            spin->ClickArrow(delta);
        };
        click(IDC_CALC_ANGLE_FOCAL_SPIN, 1);
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_FOCAL), "1010");
        shift = true;
        click(IDC_CALC_ANGLE_FOCAL_SPIN, -1);
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_FOCAL), "910");
        control = true;
        click(IDC_CALC_ANGLE_FOCAL_SPIN, 1);
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_FOCAL), "911");
        // The size spins work in the size mode only; each steps its field
        // by 1, held at 0.
        click(IDC_CALC_ANGLE_HEIGHT_SPIN, 1);
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_HEIGHT), "9");
        d.CheckRadioButton(IDC_CALC_ANGLE_BY_LIST, IDC_CALC_ANGLE_BY_SIZE, IDC_CALC_ANGLE_BY_SIZE);
        d.OnMode();
        d.SetDlgItemText(IDC_CALC_ANGLE_WIDTH, "0.5");
        click(IDC_CALC_ANGLE_WIDTH_SPIN, -1);
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_WIDTH), "0");
        click(IDC_CALC_ANGLE_HEIGHT_SPIN, 1);
        EXPECT_EQ(ItemText(d, IDC_CALC_ANGLE_HEIGHT), "10");
        return IDCANCEL;
    });
}

}  // namespace
