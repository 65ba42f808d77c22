// The search settings, new-project and search-chooser dialogs.
#include "CBrowseFolderDialog.h"
#include "CComboBox.h"
#include "CDlgZelNew.h"
#include "CDlgZelSelectSearch.h"
#include "CDlgZelSetting.h"
#include "CListBox.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSpinButtonCtrl.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "D01Resource.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "NonRegularFiles.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Text(UINT id)
{
    // An id without a text gives an empty string, since a std::string must not be built from a
    // null pointer.
    const char* text = FindString(id);
    return text ? text : "";
}

std::string Head(UINT id)
{
    // Keeps the part before the first format placeholder. Without a '%' find returns npos and
    // substr keeps the whole text.
    const std::string text = Text(id);
    return text.substr(0, text.find('%'));
}

// The string ids whose texts the boxes began with, in order.
bool Asked(const CScopedMessageBoxAnswer& boxes, UINT id)
{
    // Only the fixed beginning is compared, so paths or names filled in after the first '%' do not
    // affect the match.
    const std::string head = Head(id);
    for (const MessageBoxRequest& r : boxes.Asked()) {
        if (r.text.compare(0, head.size(), head) == 0) {
            return true;
        }
    }
    return false;
}

// Settings, obscode.txt in the per-user data folder, a valid observer.
class SettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings and data folder both point into the temporary folder, so neither the user's own
        // settings nor an installed code list can influence the results.
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        const char* previous = std::getenv("XDG_DATA_HOME");
        // The value is copied because the pointer from getenv may become invalid once setenv runs.
        // The separate flag tells a variable that was unset from one that was set but empty.
        savedDataHome = previous ? previous : "";
        hadDataHome = previous != nullptr;
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        fs::create_directories(dir.file("data/Quenwick/VarkolinPro"));
        codes = dir.file("data/Quenwick/VarkolinPro/obscode.txt");
        // The three codes serve different cases: 247 is the roving observer, which must give a
        // site, D35 is the ordinary listed code the fixture starts from, and xx1 shows that a
        // listed code may have small letters.
        TempDir::WriteBytes(codes, "Code  Long.   cos      sin    Name\n"
                                   "247 000.0000 0.000000 0.000000 Roving Observer\n"
                                   "D35 139.5417 0.81196 +0.58173 Tokyo-Mitaka\n"
                                   "xx1 000.0000 0.000000 0.000000 lower case\n");
        info.m_ProjectDir = "/data/search";
        info.m_ObsCode = "D35";
        info.m_ObsName = "Mitaka";
        // Both angles carry fractions of a second that the whole-second fields of the dialog
        // cannot show, so a value rebuilt from the fields would differ from the stored one.
        info.m_Longitude = 139.7416944;  // 139 44 30.1
        info.m_Latitude = 35.6758306;    // 35 40 32.99
        info.m_Height = 58;
        info.m_Telescope = "0.25-m f/4 reflector";
        info.m_MagBand = 'R';
        info.m_Observer = "A. Hoshino, K. Mori";
        // The measurer may stay empty: the unedited settings are accepted with it.
        info.m_Measurer = "";
        info.m_PersonalCode = "AH";
        info.m_PersonalCodeNo = 12;
        info.m_ContactName = "Akira Hoshino";
        info.m_ContactAddress = "2-21-1 Osawa, Mitaka";
        info.m_ContactMail = "a_hoshino@example.org";
    }
    void TearDown() override
    {
        // Puts the environment back exactly as it was, removing the variable if it did not exist
        // before, so later tests in the same process are not affected.
        if (hadDataHome) {
            ::setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        CRegistry::SetConfigFolder("");
    }

    // Opens the dialog, lets edit change it, presses OK once and Cancel
    // while it stays open.
    int Run(const std::function<void(CDlgZelSetting&)>& edit, CZelFile* project = nullptr)
    {
        // The dialog works on the fixture's info, so a test reads the outcome of OK from there
        // after Run returns.
        CDlgZelSetting dialog(&info, project, nullptr);
        int round = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            // The answer is asked for again whenever the dialog stays open. A second round
            // therefore means that OK was refused, and Run then returns IDCANCEL. Other dialogs
            // are cancelled as well, without using up the round.
            if (d.GetTemplateId() != IDD_ZEL_SETTING || round++ > 0) {
                return IDCANCEL;
            }
            if (edit) {
                // The template id checked above is what makes this cast valid.
                edit(static_cast<CDlgZelSetting&>(d));
            }
            return IDOK;
        });
        return dialog.DoModal();
    }

    // Declared first and so destroyed last, after the members that hold paths into it.
    TempDir dir;
    CZelInfo info;
    std::string codes;
    std::string savedDataHome;
    bool hadDataHome = false;
};

TEST(SettingAngleTest, DegreesMinutesSecondsBothWays)
{
    struct Case {
        double degrees;
        CDlgZelSetting::Dms dms;
    };
    // The seconds are cut off, not rounded to the nearest: 35.6586 is 35 39 30.96 and gives 30.
    // Values a hair below a whole second still count as reached: 179.9997222 is 58.9999 seconds
    // and gives 59, and 12.9999999999 gives 13 0 0. The sign is kept apart because -0.5 has 0
    // degrees, which could not carry it.
    const Case cases[] = {
        {139.7416667, {1, 139, 44, 30}},  {-139.7416667, {-1, 139, 44, 30}}, {35.6586, {1, 35, 39, 30}},
        {0.0, {1, 0, 0, 0}},              {-0.5, {-1, 0, 30, 0}},           {179.9997222, {1, 179, 59, 59}},
        {12.9999999999, {1, 13, 0, 0}},
    };
    for (const Case& c : cases) {
        const CDlgZelSetting::Dms dms = CDlgZelSetting::SplitAngle(c.degrees);
        EXPECT_EQ(dms.sign, c.dms.sign) << c.degrees;
        EXPECT_EQ(dms.d, c.dms.d) << c.degrees;
        EXPECT_EQ(dms.m, c.dms.m) << c.degrees;
        EXPECT_EQ(dms.s, c.dms.s) << c.degrees;
    }
    // The tolerance covers the seven decimals of the literal: the exact value is 139.74166666...,
    // about 3.3e-8 away.
    EXPECT_NEAR(CDlgZelSetting::JoinAngle({1, 139, 44, 30}), 139.7416667, 5e-8);
    EXPECT_DOUBLE_EQ(CDlgZelSetting::JoinAngle({1, 139, 44, 30}), 139.0 + 44.0 / 60.0 + 30.0 / 3600.0);
    EXPECT_DOUBLE_EQ(CDlgZelSetting::JoinAngle({-1, 139, 44, 30}), -(139.0 + 44.0 / 60.0 + 30.0 / 3600.0));
}

TEST_F(SettingTest, OkWithoutEditsKeepsEveryStoredValue)
{
    // A copy taken before the dialog runs, as OK writes into info itself.
    const CZelInfo before = info;
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_EQ(Run([](CDlgZelSetting& d) {
                  CString text;
                  // The stored 30.1 and 32.99 seconds are shown as 30 and 32, both cut off.
                  d.GetDlgItemText(IDC_SETTING_LON_SEC, text);
                  EXPECT_EQ(std::string(text), "30");
                  d.GetDlgItemText(IDC_SETTING_LAT_SEC, text);
                  EXPECT_EQ(std::string(text), "32");
                  auto* band = static_cast<CComboBox*>(d.GetDlgItem(IDC_SETTING_BAND));
                  EXPECT_EQ(band->GetCurSel(), 2);
              }),
              IDOK)
        << (boxes.Count() ? boxes.Last().text : std::string());
    // Exact equality is intended. Joining the shown 139 44 30 would give 139.7416667 in place of
    // the stored 139.7416944, so OK must keep the stored value when the fields were not changed.
    EXPECT_EQ(info.m_Longitude, before.m_Longitude);
    EXPECT_EQ(info.m_Latitude, before.m_Latitude);
    EXPECT_EQ(info.m_MagBand, 'R');
    EXPECT_EQ(std::string(info.m_ContactMail), std::string(before.m_ContactMail));
    EXPECT_EQ(info.m_PersonalCodeNo, 12);
}

TEST_F(SettingTest, TypedAnglesAreStoredAsTyped)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_EQ(Run([](CDlgZelSetting& d) {
                  // These are the numbers already shown. The longitude still loses its 0.1 second,
                  // because the west button below changes the angle as a whole.
                  d.SetDlgItemText(IDC_SETTING_LON_SEC, "30");
                  d.SetDlgItemText(IDC_SETTING_LON_DEG, "139");
                  d.SetDlgItemText(IDC_SETTING_LON_MIN, "44");
                  d.CheckRadioButton(IDC_SETTING_EAST, IDC_SETTING_WEST, IDC_SETTING_WEST);
                  d.SetDlgItemText(IDC_SETTING_LAT_SEC, "0");
                  auto* band = static_cast<CComboBox*>(d.GetDlgItem(IDC_SETTING_BAND));
                  band->SetCurSel(3);
              }),
              IDOK);
    // The west button makes the longitude negative; the latitude keeps its
    // north sign and loses its seconds only because they were typed.
    EXPECT_NEAR(info.m_Longitude, -139.7416667, 5e-8);
    EXPECT_DOUBLE_EQ(info.m_Latitude, 35.0 + 40.0 / 60.0);
    EXPECT_EQ(info.m_MagBand, 'I');
}

TEST_F(SettingTest, ABandLetterOutsideTheListStaysWhenNothingIsChosen)
{
    // A letter the list does not offer leaves the combo box without a selection, and OK must not
    // take that for a choice.
    info.m_MagBand = 'g';
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_EQ(Run([](CDlgZelSetting& d) {
                  EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(IDC_SETTING_BAND))->GetCurSel(), CB_ERR);
              }),
              IDOK);
    EXPECT_EQ(info.m_MagBand, 'g');
}

// One edit to otherwise valid settings, and the message it must bring up. Each edit starts from a
// fresh fixture, so cases cannot influence one another.
struct FieldCase {
    // Becomes part of the test name, so it must be unique and hold only letters and digits.
    const char* name;
    std::function<void(CDlgZelSetting&)> edit;
    UINT message;  // 0: accepted
};

// The cases mark the limits from both sides where that matters: codes are compared with their
// case, so d35 fails although D35 is listed, while xx1 passes because it is listed that way. The
// personal code accepts AH and ABC but not one letter, small letters or a digit.
const FieldCase kFieldCases[] = {
    {"LatitudeSeconds60", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_LAT_SEC, "60"); },
     IDS_D01_BAD_LATITUDE},
    {"LongitudeSeconds60", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_LON_SEC, "60"); },
     IDS_D01_BAD_LONGITUDE},
    {"Latitude90", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_LAT_DEG, "90"); }, IDS_D01_BAD_LATITUDE},
    {"Height10001", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_HEIGHT, "10001"); }, IDS_D01_BAD_HEIGHT},
    {"SmallXxxIsNoUnlistedCode", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_OBS_CODE, "xxx"); },
     IDS_D01_BAD_OBS_CODE},
    {"CodeNotInTheList", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_OBS_CODE, "Q99"); },
     IDS_D01_BAD_OBS_CODE},
    {"CodeCaseCounts", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_OBS_CODE, "d35"); },
     IDS_D01_BAD_OBS_CODE},
    {"ListedCode", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_OBS_CODE, "xx1"); }, 0},
    {"UnlistedWithoutName",
     [](CDlgZelSetting& d) {
         // XXX stands for a site without a listed code, so it is accepted only with an observatory
         // name and a position.
         d.SetDlgItemText(IDC_SETTING_OBS_CODE, "XXX");
         d.SetDlgItemText(IDC_SETTING_OBS_NAME, "");
     },
     IDS_D01_NO_OBS_NAME},
    {"UnlistedNameWithHyphen",
     [](CDlgZelSetting& d) {
         d.SetDlgItemText(IDC_SETTING_OBS_CODE, "XXX");
         d.SetDlgItemText(IDC_SETTING_OBS_NAME, "Obs-1");
     },
     IDS_D01_BAD_OBS_NAME},
    {"UnlistedWithoutSite",
     [](CDlgZelSetting& d) {
         d.SetDlgItemText(IDC_SETTING_OBS_CODE, "XXX");
         // With the whole position zero, the longitude is complained about first, and no second
         // message follows for the latitude.
         for (int id : {IDC_SETTING_LON_DEG, IDC_SETTING_LON_MIN, IDC_SETTING_LON_SEC, IDC_SETTING_LAT_DEG,
                        IDC_SETTING_LAT_MIN, IDC_SETTING_LAT_SEC}) {
             d.SetDlgItemText(id, "0");
         }
     },
     IDS_D01_NO_LONGITUDE},
    {"UnlistedWithoutLongitude",
     [](CDlgZelSetting& d) {
         d.SetDlgItemText(IDC_SETTING_OBS_CODE, "XXX");
         for (int id : {IDC_SETTING_LON_DEG, IDC_SETTING_LON_MIN, IDC_SETTING_LON_SEC}) {
             d.SetDlgItemText(id, "0");
         }
     },
     IDS_D01_NO_LONGITUDE},
    {"UnlistedWithoutLatitude",
     [](CDlgZelSetting& d) {
         // The longitude keeps its fixture value, so the check gets as far as the latitude.
         d.SetDlgItemText(IDC_SETTING_OBS_CODE, "XXX");
         for (int id : {IDC_SETTING_LAT_DEG, IDC_SETTING_LAT_MIN, IDC_SETTING_LAT_SEC}) {
             d.SetDlgItemText(id, "0");
         }
     },
     IDS_D01_NO_LATITUDE},
    {"RovingWithoutLatitude",
     [](CDlgZelSetting& d) {
         d.SetDlgItemText(IDC_SETTING_OBS_CODE, "247");
         // The name is emptied to show that the roving code is not stopped by it: the message is
         // about the latitude.
         d.SetDlgItemText(IDC_SETTING_OBS_NAME, "");
         for (int id : {IDC_SETTING_LAT_DEG, IDC_SETTING_LAT_MIN, IDC_SETTING_LAT_SEC}) {
             d.SetDlgItemText(id, "0");
         }
     },
     IDS_D01_NO_LATITUDE},
    {"RovingWithASiteNeedsNoName",
     [](CDlgZelSetting& d) {
         // The fixture's position is still in the fields, which is enough for this code.
         d.SetDlgItemText(IDC_SETTING_OBS_CODE, "247");
         d.SetDlgItemText(IDC_SETTING_OBS_NAME, "");
     },
     0},
    {"ListedCodeWithoutSite",
     [](CDlgZelSetting& d) {
         // The code is still D35. A listed code does not need a position in the settings, so zeros
         // pass.
         for (int id : {IDC_SETTING_LON_DEG, IDC_SETTING_LON_MIN, IDC_SETTING_LON_SEC, IDC_SETTING_LAT_DEG,
                        IDC_SETTING_LAT_MIN, IDC_SETTING_LAT_SEC}) {
             d.SetDlgItemText(id, "0");
         }
     },
     0},
    {"NoTelescope", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_TELESCOPE, ""); }, IDS_D01_NO_TELESCOPE},
    {"TelescopeWithHash", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_TELESCOPE, "C14 #2"); },
     IDS_D01_BAD_TELESCOPE},
    {"NoObserver", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_OBSERVER, ""); }, IDS_D01_NO_OBSERVER},
    {"ObserverWithDigit", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_OBSERVER, "A. Hoshino 2"); },
     IDS_D01_BAD_OBSERVER},
    {"MeasurerWithUnderscore", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_MEASURER, "K_Mori"); },
     IDS_D01_BAD_MEASURER},
    {"PersonalCodeA", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_PERSONAL_CODE, "A"); },
     IDS_D01_BAD_PERSONAL_CODE},
    {"PersonalCodeSmall", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_PERSONAL_CODE, "ab"); },
     IDS_D01_BAD_PERSONAL_CODE},
    {"PersonalCodeDigit", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_PERSONAL_CODE, "A1"); },
     IDS_D01_BAD_PERSONAL_CODE},
    {"PersonalCodeABC", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_PERSONAL_CODE, "ABC"); }, 0},
    {"NoContactName", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_CONTACT_NAME, ""); },
     IDS_D01_NO_CONTACT_NAME},
    {"ContactNameWithComma", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_CONTACT_NAME, "Hoshino, A"); },
     IDS_D01_BAD_CONTACT_NAME},
    {"NoAddress", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_CONTACT_ADDRESS, ""); },
     IDS_D01_NO_CONTACT_ADDRESS},
    {"AddressWithHash", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_CONTACT_ADDRESS, "Room #3"); },
     IDS_D01_BAD_CONTACT_ADDRESS},
    {"NoMail", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_CONTACT_MAIL, ""); }, IDS_D01_NO_MAIL},
    {"MailWithBlank", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_CONTACT_MAIL, "a b@example.org"); },
     IDS_D01_BAD_MAIL},
    {"MailWithoutAt", [](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_CONTACT_MAIL, "ab.example.org"); },
     IDS_D01_BAD_MAIL},
};

// Joins the fixture, with its folders and valid settings, to the table, so that every case runs as
// a test of its own.
class SettingFieldTest : public SettingTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SettingFieldTest, RefusedWithItsMessageOrAccepted)
{
    const FieldCase& c = GetParam();
    CScopedMessageBoxAnswer boxes(IDOK);
    const int result = Run(c.edit);
    // An accepted case must close the dialog without showing a box. If it fails, the text of the
    // last box tells which check objected.
    if (c.message == 0) {
        EXPECT_EQ(result, IDOK) << (boxes.Count() ? boxes.Last().text : std::string());
        EXPECT_EQ(boxes.Count(), 0);
    } else {
        // IDCANCEL comes from Run's second round, which shows that the refused OK left the dialog
        // open.
        EXPECT_EQ(result, IDCANCEL);
        // One box means that checking stops at the first fault and does not report several in a
        // row.
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Asked(boxes, c.message)) << boxes.Last().text;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, SettingFieldTest, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

TEST_F(SettingTest, WithoutTheCodeListAnyCodeIsAccepted)
{
    // The folder nowhere is never made, so there is no list to check against and the result is 1
    // for any code.
    EXPECT_EQ(CDlgZelSetting::IsListedObsCode("Q99", (dir.file("nowhere") + "/obscode.txt").c_str()), 1);
}

TEST_F(SettingTest, ACodeListThatIsAFifoOrADeviceCountsAsMissing)
{
    const std::string path = dir.file("special.txt");
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        // The first call runs under a time limit, because opening a FIFO for reading can wait for
        // a writer without end and a zero device never reaches its end. Only after it has returned
        // is the call repeated directly for its result.
        ASSERT_TRUE(non_regular_files::EndsWithin([&] { CDlgZelSetting::IsListedObsCode("Q99", path.c_str()); }))
            << non_regular_files::Name(kind);
        EXPECT_EQ(CDlgZelSetting::IsListedObsCode("Q99", path.c_str()), 1) << non_regular_files::Name(kind);
    }
}

TEST_F(SettingTest, WithoutAUserListTheListBesideTheProgramIsRead)
{
    // With the file in the user's data folder gone, the path must fall back to the program's own
    // folder. The list there has to contain 703 and lack Q99 for the checks below.
    fs::remove(codes);
    const CString path = CDlgZelSetting::GetObsCodeListPath();
    EXPECT_NE(path.str().find("/bin/obscode.txt"), std::string::npos) << path.str();
    EXPECT_EQ(CDlgZelSetting::IsListedObsCode("703", path), 1);
    EXPECT_EQ(CDlgZelSetting::IsListedObsCode("Q99", path), 0);
}

TEST_F(SettingTest, ANewRootWithAProjectOpenAsksFirst)
{
    const std::string root = dir.file("root");
    // Gives the path of the project file, with the folders for it made, so New can create the
    // project there.
    const std::string path = std::string(CZelFile::MakeProjectFolder(root.c_str(), "OPEN1"));
    CZelFile project;
    ASSERT_EQ(project.New(path.c_str(), "OPEN1", ""), 1);
    {
        // Answering No keeps the dialog open, Run cancels it in the second round, and the stored
        // root stays as it was.
        CScopedMessageBoxAnswer boxes(IDNO);
        EXPECT_EQ(Run([](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_ROOT, "/other/root"); }, &project),
                  IDCANCEL);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_NE(boxes.Last().text.find("OPEN1.qpx"), std::string::npos);
        EXPECT_EQ(std::string(info.m_ProjectDir), "/data/search");
    }
    CScopedMessageBoxAnswer boxes(IDYES);
    EXPECT_EQ(Run([](CDlgZelSetting& d) { d.SetDlgItemText(IDC_SETTING_ROOT, "/other/root"); }, &project), IDOK);
    EXPECT_EQ(std::string(info.m_ProjectDir), "/other/root");
    // The same root: nothing asked.
    CScopedMessageBoxAnswer quiet(IDNO);
    // A null edit makes an empty function, which Run skips, so OK is pressed with the root stored
    // just before.
    EXPECT_EQ(Run(nullptr, &project), IDOK);
    EXPECT_EQ(quiet.Count(), 0);
}

TEST_F(SettingTest, TheBrowserReplacesTheRoot)
{
    const std::string chosen = dir.file("chosen");
    fs::create_directories(chosen);
    CDlgZelSetting dialog(&info, nullptr, nullptr);
    CScopedMessageBoxAnswer boxes(IDOK);
    // The same function answers both dialogs. The settings dialog first gets the Browse button,
    // which opens the folder browser; that selects the folder and closes with OK. The settings
    // dialog then asks again, finds the new root in place and is closed with OK.
    CScopedDialogAnswer answer([&](CDialog& d) {
        if (auto* browser = dynamic_cast<CBrowseFolderDialog*>(&d)) {
            EXPECT_TRUE(browser->SelectFolder(chosen.c_str()));
            return IDOK;
        }
        if (d.GetTemplateId() == IDD_ZEL_SETTING) {
            auto& s = static_cast<CDlgZelSetting&>(d);
            if (s.m_strRoot != CString(chosen)) {
                return IDC_SETTING_BROWSE;
            }
            return IDOK;
        }
        return IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(info.m_ProjectDir), chosen);
}

TEST_F(SettingTest, SpinsHoldTheirFields)
{
    CDlgZelSetting dialog(&info, nullptr, nullptr);
    // The checks run while the dialog is open, since the spins and fields exist only then.
    CScopedDialogAnswer answer([&](CDialog&) {
        auto spin = [&](int id) { return static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(id)); };
        dialog.SetDlgItemText(IDC_SETTING_LON_DEG, "178");
        // The first click shows that the arrow works, 178 to 179, and the second that it stops
        // there. The seconds (58 to 59) and the height (9999 to 10000) are tested the same way.
        spin(IDC_SETTING_LON_DEG_SPIN)->ClickArrow(1);
        spin(IDC_SETTING_LON_DEG_SPIN)->ClickArrow(1);
        // The member is read right after the click, so the arrow has to update it without waiting
        // for OK.
        EXPECT_EQ(dialog.m_nLonDeg, 179);
        dialog.SetDlgItemText(IDC_SETTING_LAT_DEG, "89");
        spin(IDC_SETTING_LAT_DEG_SPIN)->ClickArrow(1);
        EXPECT_EQ(dialog.m_nLatDeg, 89);
        dialog.SetDlgItemText(IDC_SETTING_LAT_MIN, "0");
        // The lower end holds too: a click down from 0 neither goes negative nor wraps to 59.
        spin(IDC_SETTING_LAT_MIN_SPIN)->ClickArrow(-1);
        EXPECT_EQ(dialog.m_nLatMin, 0);
        dialog.SetDlgItemText(IDC_SETTING_LON_SEC, "58");
        spin(IDC_SETTING_LON_SEC_SPIN)->ClickArrow(1);
        spin(IDC_SETTING_LON_SEC_SPIN)->ClickArrow(1);
        EXPECT_EQ(dialog.m_nLonSec, 59);
        dialog.SetDlgItemText(IDC_SETTING_HEIGHT, "9999");
        spin(IDC_SETTING_HEIGHT_SPIN)->ClickArrow(1);
        spin(IDC_SETTING_HEIGHT_SPIN)->ClickArrow(1);
        EXPECT_EQ(dialog.m_nHeight, 10000);
        return IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// --- New project -----------------------------------------------------------------

class NewProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        // Only the name is set. The folder is not made, which lets the tests check whether the
        // dialog made it.
        root = dir.file("root");
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // The caller owns the dialog, so that its root can be set beforehand and its members read
    // after it has closed.
    int Run(const char* id, const char* note, CDlgZelNew& dialog)
    {
        int round = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            // As in the settings fixture, a second round means that OK was refused, and the result
            // is then IDCANCEL.
            if (d.GetTemplateId() != IDD_ZEL_NEW || round++ > 0) {
                return IDCANCEL;
            }
            d.SetDlgItemText(IDC_NEW_ID, id);
            d.SetDlgItemText(IDC_NEW_NOTE, note);
            return IDOK;
        });
        return dialog.DoModal();
    }

    TempDir dir;
    std::string root;
};

TEST_F(NewProjectTest, TheFolderIsMadeAfterAskingAndThePathGiven)
{
    CDlgZelNew dialog(nullptr);
    dialog.m_strRoot = root.c_str();
    CScopedMessageBoxAnswer boxes(IDYES);
    // The blanks around the id are removed before it is checked and used in the path; a blank
    // inside it is refused, as the next test shows.
    ASSERT_EQ(Run("  M31A ", "Andromeda", dialog), IDOK);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Asked(boxes, IDS_D01_NO_DIRECTORY));
    EXPECT_NE(boxes.Last().text.find(root + "/Search/M31A"), std::string::npos);
    EXPECT_EQ(std::string(dialog.m_strID), "M31A");
    EXPECT_EQ(std::string(dialog.m_strNote), "Andromeda");
    EXPECT_EQ(std::string(dialog.m_strPath), root + "/Search/M31A/M31A.qpx");
    for (const char* sub : {"Image", "Mask", "Temp"}) {
        EXPECT_TRUE(fs::is_directory(root + "/Search/M31A/" + sub)) << sub;
    }
    // The dialog makes the folders and hands over the path, but leaves creating the project file
    // to its caller.
    EXPECT_FALSE(fs::exists(root + "/Search/M31A/M31A.qpx"));
}

TEST_F(NewProjectTest, RefusalsKeepTheDialogOpen)
{
    struct Case {
        const char* id;
        // Only empty or not empty counts here: a non-empty entry stands for the fixture's root,
        // which is known only at run time.
        const char* root;
        UINT message;
    };
    const Case cases[] = {
        {"", "r", IDS_D01_NO_ID},
        {"M31-A", "r", IDS_D01_BAD_ID},
        {"M 31", "r", IDS_D01_BAD_ID},
        {"M31", "", IDS_D01_NO_ROOT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CDlgZelNew dialog(nullptr);
        dialog.m_strRoot = *c.root ? root.c_str() : "";
        // Yes is the answer throughout, so a folder question shown by mistake would be agreed to
        // and the check after the loop would find the folder.
        CScopedMessageBoxAnswer boxes(IDYES);
        EXPECT_EQ(Run(c.id, "", dialog), IDCANCEL);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Asked(boxes, c.message)) << boxes.Last().text;
        EXPECT_TRUE(dialog.m_strPath.IsEmpty());
    }
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(NewProjectTest, NoToTheFolderQuestionMakesNothing)
{
    CDlgZelNew dialog(nullptr);
    dialog.m_strRoot = root.c_str();
    CScopedMessageBoxAnswer boxes(IDNO);
    EXPECT_EQ(Run("M31", "", dialog), IDCANCEL);
    EXPECT_FALSE(fs::exists(root + "/Search/M31"));
}

TEST_F(NewProjectTest, AFolderThatCannotBeMadeStopsTheDialog)
{
    // The root lies below a file.
    TempDir::WriteBytes(dir.file("file"), "x");
    CDlgZelNew dialog(nullptr);
    dialog.m_strRoot = dir.file("file/root").c_str();
    CScopedMessageBoxAnswer boxes(IDYES);
    EXPECT_EQ(Run("M31", "", dialog), IDCANCEL);
    // Looks through the boxes shown and does not expect a single one, because the question about
    // making the folder may come before the failure message.
    EXPECT_TRUE(Asked(boxes, IDS_D01_CANNOT_MAKE_DIRECTORY));
    EXPECT_TRUE(dialog.m_strPath.IsEmpty());
}

TEST_F(NewProjectTest, AnExistingProjectFileIsReplacedOnlyWhenAgreed)
{
    // Makes the folders beforehand, so the question about a missing folder does not arise and the
    // one box counted below is about the existing file.
    const std::string path = std::string(CZelFile::MakeProjectFolder(root.c_str(), "M31"));
    TempDir::WriteBytes(path, "old");
    {
        CDlgZelNew dialog(nullptr);
        dialog.m_strRoot = root.c_str();
        CScopedMessageBoxAnswer boxes(IDNO);
        EXPECT_EQ(Run("M31", "", dialog), IDCANCEL);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Asked(boxes, IDS_D01_PROJECT_EXISTS));
    }
    CDlgZelNew dialog(nullptr);
    // The slash at the end must not be doubled in the result, which is compared with the path made
    // from the plain root.
    dialog.m_strRoot = (root + "/").c_str();
    CScopedMessageBoxAnswer boxes(IDYES);
    EXPECT_EQ(Run("M31", "", dialog), IDOK);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(std::string(dialog.m_strPath), path);
    EXPECT_EQ(TempDir::ReadBytes(path), "old");  // the caller makes the project
}

// --- Search chooser ---------------------------------------------------------------

TEST_F(NewProjectTest, TheChooserListsSearchesWithObservationsAndShowsTheirSpan)
{
    // Makes a project with the given number of images 0.0125 days, or 18 minutes, apart. An empty
    // obs.txt is enough to mark the search as having observations.
    auto make = [&](const char* id, int images, bool obs) {
        const std::string path = std::string(CZelFile::MakeProjectFolder(root.c_str(), id));
        CZelFile project;
        ASSERT_EQ(project.New(path.c_str(), id, (std::string("note of ") + id).c_str()), 1);
        for (int i = 0; i < images; ++i) {
            CZelImageItem item;
            item.m_FileName = ("f" + std::to_string(i) + ".fts").c_str();
            item.m_Jd = 2460964.25 + i * 0.0125;
            project.m_Image.Add(item);
        }
        project.Update(1);
        if (obs) {
            TempDir::WriteBytes(root + "/Search/" + id + "/obs.txt", "");
        }
    };
    // ZED is made before ALPHA, so the order expected below comes from sorting and not from the
    // order of creation.
    make("ZED", 3, true);
    make("ALPHA", 1, true);
    make("NOOBS", 3, false);

    CDlgZelSelectSearch dialog(nullptr);
    dialog.m_strRoot = (root + "/").c_str();
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_SELECT_SEARCH_LIST));
        // NOOBS is left out for want of obs.txt, although it has as many images as ZED.
        EXPECT_EQ(list->GetCount(), 2);
        CString text;
        list->GetText(0, text);
        EXPECT_EQ(std::string(text), "ALPHA");
        list->GetText(1, text);
        EXPECT_EQ(std::string(text), "ZED");
        list->SetCurSel(1);
        // Selecting by code sends no notification, as with a Windows list box, so the handler is
        // called directly.
        dialog.OnSelchangeSearch();
        EXPECT_EQ(std::string(dialog.m_strNote), "note of ZED");
        // The first image is at JD 2460964.25, which is October 15.75, and the third 0.025 days
        // later at 15.775. That makes 36 minutes.
        EXPECT_EQ(std::string(dialog.m_strSpan), " 2025/10/15.75000 - 10/15.77500 ( 36.0分間 )");
        list->SetCurSel(0);
        dialog.OnSelchangeSearch();
        EXPECT_EQ(std::string(dialog.m_strNote), "note of ALPHA");
        // A single image has no span to show, so the text of the search selected before must be
        // cleared.
        EXPECT_TRUE(dialog.m_strSpan.IsEmpty());
        // A double click takes the search.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SELECT_SEARCH_LIST, LBN_DBLCLK), 0);
        // The double click has already ended the dialog with IDOK, so no further button is
        // answered.
        return 0;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.m_strID), "ALPHA");
}

}  // namespace

namespace {

// With QPXD01_SCREENSHOT naming a folder, saves pictures of the settings,
// new-project and search-chooser dialogs (setting.png, new.png,
// selectsearch.png). Run it on Xvfb (docs/screenshots.md).
TEST_F(SettingTest, ScreenshotsWhenAsked)
{
    const char* folder = std::getenv("QPXD01_SCREENSHOT");
    // An empty variable counts as not set, so ordinary test runs skip the pictures.
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXD01_SCREENSHOT not set";
    }
    const std::string stem = std::string(folder) + "/";
    auto grab = [&](CDialog& d, const char* name) {
        // Pending events are handled first, so that layout and painting are done before the
        // picture is taken.
        QCoreApplication::processEvents();
        // Saving does not create the folder, so it has to exist already or the check fails.
        EXPECT_TRUE(d.GetWidget()->grab().save((stem + name).c_str()));
        // Each picture ends with Cancel, so nothing entered for it is stored or created.
        return IDCANCEL;
    };
    {
        CDlgZelSetting dialog(&info, nullptr, nullptr);
        CScopedDialogAnswer answer([&](CDialog& d) { return grab(d, "setting.png"); });
        dialog.DoModal();
    }
    {
        CDlgZelNew dialog(nullptr);
        dialog.m_strRoot = dir.file("root").c_str();
        CScopedDialogAnswer answer([&](CDialog& d) {
            d.SetDlgItemText(IDC_NEW_ID, "M31A");
            d.SetDlgItemText(IDC_NEW_NOTE, "M31 field, 2025-10-15");
            return grab(d, "new.png");
        });
        dialog.DoModal();
    }
    const std::string root = dir.file("root");
    for (const char* id : {"M31A", "M33B", "NGC7331"}) {
        // Real projects are needed here, since the chooser lists what it finds under the root.
        const std::string path = std::string(CZelFile::MakeProjectFolder(root.c_str(), id));
        CZelFile project;
        ASSERT_EQ(project.New(path.c_str(), id, (std::string(id) + " first night").c_str()), 1);
        for (int i = 0; i < 5; ++i) {
            CZelImageItem item;
            item.m_FileName = ("f" + std::to_string(i) + ".fts").c_str();
            // The step of 0.00694 days is close to 10 minutes, so five images span about 40
            // minutes and the chooser has a span to show.
            item.m_Jd = 2460964.139 + i * 0.00694;
            project.m_Image.Add(item);
        }
        project.Update(1);
        TempDir::WriteBytes(root + "/Search/" + id + "/obs.txt", "");
    }
    CDlgZelSelectSearch dialog(nullptr);
    dialog.m_strRoot = root.c_str();
    CScopedDialogAnswer answer([&](CDialog& d) {
        // The second entry is M33B, as the list is sorted. The handler must follow, or the note
        // and span would be missing from the picture.
        static_cast<CListBox*>(d.GetDlgItem(IDC_SELECT_SEARCH_LIST))->SetCurSel(1);
        dialog.OnSelchangeSearch();
        return grab(d, "selectsearch.png");
    });
    dialog.DoModal();
}

}  // namespace
