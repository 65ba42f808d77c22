/*
 * Lets the user edit the search settings: values are copied from the settings record into plain
 * member fields, edited through the controls, checked, and written back. OnInitDialog loads the
 * fields and remembers the angles and root as they were opened; DoDataExchange moves the fields to
 * and from the controls. OnBrowse and OnDeltaposSpin first pull the controls in, change one field
 * and push everything out again, so text typed elsewhere survives. OnOK pulls once more and writes
 * to the CZelInfo record only when CheckValue returns 1, so a refused OK leaves the settings
 * unchanged.
 */
#include "CDlgZelSetting.h"

#include "AngleMath.h"
#include "CComboBox.h"
#include "CEdit.h"
#include "CFolderBrowser.h"
#include "CSpinButtonCtrl.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "D01Resource.h"
#include "DataExchange.h"
#include "DataFolder.h"
#include "DialogRows.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "OutsideFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

namespace {

constexpr const char* kKey = "Dialog\\Setting";
// The position of a letter here is also its combo box index, so this order must match the one in
// which OnInitDialog adds the letters: index 2 is R both when loading and when storing.
constexpr const char* kBands = "BVRI";
// Shared by CheckValue, the text of its message and ClampFields, so the typed limit and the arrow
// limit cannot drift apart.
constexpr int kMaxHeight = 10000;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;

using dialog_rows::RadioPair;
using dialog_rows::SpinRow;

// Positions are dialog units. The wide rows end at x = 318 (88 + 176 + 4 + 50, or 82 + 236), which
// leaves a margin of 7 in the 325 wide template; keep to that when adding a row. Item order is
// also the tab order, and DDX_Radio counts buttons in that order, so east must stay before west
// and north before south. Labels carry 0xFFFF because no code looks them up.
const std::vector<DialogItemTemplate> kItems = dialog_rows::Join({
    {
        {0xFFFF, DialogItemKind::Static, "探索ﾌﾟﾛｼﾞｪｸﾄﾌｫﾙﾀﾞ：", kLabel, 7, 9, 80, 8},
        {IDC_SETTING_ROOT, DialogItemKind::Edit, "", kEdit, 88, 7, 176, 12},
        {IDC_SETTING_BROWSE, DialogItemKind::Button, "参照(&R)...", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 268, 6, 50,
         14},

        {0xFFFF, DialogItemKind::Static, "天文台ｺｰﾄﾞ：", kLabel, 7, 30, 60, 8},
        {IDC_SETTING_OBS_CODE, DialogItemKind::Edit, "", kEdit, 70, 28, 30, 12},
        {0xFFFF, DialogItemKind::Static, "天文台名称：", kLabel, 110, 30, 50, 8},
        {IDC_SETTING_OBS_NAME, DialogItemKind::Edit, "", kEdit, 162, 28, 156, 12},
    },
    RadioPair(15, 48, IDC_SETTING_EAST, "東経", IDC_SETTING_WEST, "西経", 30),
    SpinRow(82, 46, nullptr, 0,
            {{IDC_SETTING_LON_DEG, IDC_SETTING_LON_DEG_SPIN, 26, "度"},
             {IDC_SETTING_LON_MIN, IDC_SETTING_LON_MIN_SPIN, 20, "分"},
             {IDC_SETTING_LON_SEC, IDC_SETTING_LON_SEC_SPIN, 20, "秒"}},
            12),
    RadioPair(15, 64, IDC_SETTING_NORTH, "北緯", IDC_SETTING_SOUTH, "南緯", 30),
    SpinRow(82, 62, nullptr, 0,
            {{IDC_SETTING_LAT_DEG, IDC_SETTING_LAT_DEG_SPIN, 26, "度"},
             {IDC_SETTING_LAT_MIN, IDC_SETTING_LAT_MIN_SPIN, 20, "分"},
             {IDC_SETTING_LAT_SEC, IDC_SETTING_LAT_SEC_SPIN, 20, "秒"}},
            12),
    SpinRow(15, 78, "標高：", 65, {{IDC_SETTING_HEIGHT, IDC_SETTING_HEIGHT_SPIN, 36, "m"}}, 12),
    {
        {0xFFFF, DialogItemKind::Static, "望遠鏡：", kLabel, 15, 96, 60, 8},
        {IDC_SETTING_TELESCOPE, DialogItemKind::Edit, "", kEdit, 82, 94, 236, 12},
        {0xFFFF, DialogItemKind::Static, "等級ﾊﾞﾝﾄﾞ：", kLabel, 15, 112, 60, 8},
        {IDC_SETTING_BAND, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 82, 110, 36, 60},

        {0xFFFF, DialogItemKind::Static, "観測者：", kLabel, 7, 134, 70, 8},
        {IDC_SETTING_OBSERVER, DialogItemKind::Edit, "", kEdit, 82, 132, 236, 12},
        {0xFFFF, DialogItemKind::Static, "測定者：", kLabel, 7, 150, 70, 8},
        {IDC_SETTING_MEASURER, DialogItemKind::Edit, "", kEdit, 82, 148, 236, 12},
        {0xFFFF, DialogItemKind::Static, "ﾊﾟｰｿﾅﾙｺｰﾄﾞ：", kLabel, 7, 166, 70, 8},
        {IDC_SETTING_PERSONAL_CODE, DialogItemKind::Edit, "", kEdit, 82, 164, 30, 12},
        {0xFFFF, DialogItemKind::Static, "番号：", kLabel, 122, 166, 30, 8},
        {IDC_SETTING_PERSONAL_NO, DialogItemKind::Edit, "", kEdit, 154, 164, 44, 12},

        {0xFFFF, DialogItemKind::Static, "連絡先氏名：", kLabel, 7, 188, 70, 8},
        {IDC_SETTING_CONTACT_NAME, DialogItemKind::Edit, "", kEdit, 82, 186, 236, 12},
        {0xFFFF, DialogItemKind::Static, "連絡先住所：", kLabel, 7, 204, 70, 8},
        {IDC_SETTING_CONTACT_ADDRESS, DialogItemKind::Edit, "", kEdit, 82, 202, 236, 12},
        {0xFFFF, DialogItemKind::Static, "ﾒｰﾙｱﾄﾞﾚｽ：", kLabel, 7, 220, 70, 8},
        {IDC_SETTING_CONTACT_MAIL, DialogItemKind::Edit, "", kEdit, 82, 218, 236, 12},

        {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 214, 240, 50, 14},
        {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 268, 240, 50, 14},
    },
});
// The height follows from the last row: the buttons end at 240 + 14 = 254, and 7 more units of
// margin give 261.
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_SETTING, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 325, 261, "探索設定",
     kItems},
};
// Registers the template as a side effect of static initialisation. Objects in one source file are
// built in the order they are declared, so this must stay below kTemplates, and kTemplates below
// kItems.
const CDialogTemplateRegistration registration(kTemplates);

struct TextLimit {
    int id;
    UINT limit;
};
// These limits hold back typing only; text set by the program can be longer, so CheckValue still
// tests the lengths of both codes. The limit of 3 for the observatory code matches the three
// characters compared with each line of the code list.
constexpr TextLimit kTextLimits[] = {
    {IDC_SETTING_ROOT, 255},     {IDC_SETTING_OBS_CODE, 3},   {IDC_SETTING_OBS_NAME, 32},
    {IDC_SETTING_OBSERVER, 255}, {IDC_SETTING_MEASURER, 255}, {IDC_SETTING_PERSONAL_CODE, 3},
};

// Explicit ranges keep the answer independent of the locale, and a negative char, as in Japanese
// text, simply fails them where isalpha would need a cast.
bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every character is a blank (when allowed), an ASCII letter, a digit
// (when allowed) or one of others.
bool OnlyOf(const CString& text, bool blanks, bool digits, const char* others)
{
    for (const char c : text.str()) {
        // strchr also finds the terminating zero of others, so without the '\0' test a zero
        // character inside the text would count as allowed. An empty text passes the loop
        // untouched, which is why required fields get their own IsEmpty test in CheckValue.
        if (IsAsciiLetter(c) || (blanks && c == ' ') || (digits && IsAsciiDigit(c)) ||
            (c != '\0' && std::strchr(others, c))) {
            continue;
        }
        return false;
    }
    return true;
}

// Returns the 0 that CheckValue hands on, so a failed check can show its text and leave in one
// statement.
int Refuse(UINT id)
{
    AfxMessageBox(id, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

}  // namespace

CDlgZelSetting::CDlgZelSetting(CZelInfo* info, CZelFile* file, CWnd* parent)
    : CZelDialog(IDD_ZEL_SETTING, info, file, parent)
{
}

// The window goes while this class is still whole: virtual calls made during its destruction reach
// the overrides here, whereas from the base destructor they would reach only the base versions.
CDlgZelSetting::~CDlgZelSetting()
{
    DestroyWindow();
}

CDlgZelSetting::Dms CDlgZelSetting::SplitAngle(double degrees)
{
    Dms out;
    double s = 0.0;
    DegTo60(degrees, &out.sign, &out.d, &out.m, &s);
    // Whole seconds; a value a rounding error short of the next second
    // (139.7416667, stored to seven decimals, is 139°44'30") is that second.
    out.s = static_cast<int>(std::floor(s + 1e-3));
    // The thousandth added above can lift the seconds to 60, so carry upwards. For 35.3333333 the
    // parts are 35, 19 and 59.99988; the sum 60.00088 floors to 60, and the carry gives 35°20'0".
    if (out.s >= 60) {
        out.s -= 60;
        if (++out.m >= 60) {
            out.m -= 60;
            ++out.d;
        }
    }
    return out;
}

// The sign travels apart from the degrees because an integer 0 cannot hold a minus: half a degree
// west is sign -1, d 0, m 30.
double CDlgZelSetting::JoinAngle(const Dms& dms)
{
    return DegTo10(dms.sign, dms.d, dms.m, dms.s);
}

CString CDlgZelSetting::GetObsCodeListPath()
{
    return FindProgramDataFile("VarkolinPro", "obscode.txt");
}

int CDlgZelSetting::IsListedObsCode(const CString& code, const char* listPath)
{
    std::string text;
    // This test comes before the one on length, so with an unreadable list a code of any length is
    // accepted and a missing file does not block OK.
    if (!outside_file::Read(listPath, outside_file::kNoLimit, text)) {
        return 1;
    }
    std::istringstream in(text);
    if (code.GetLength() != 3) {
        return 0;
    }
    std::string line;
    while (std::getline(in, line)) {
        // compare clips its range to the line, so empty and short lines are unequal rather than an
        // error. Text after the third character is ignored.
        if (line.compare(0, 3, code.str()) == 0) {
            return 1;
        }
    }
    return 0;
}

BOOL CDlgZelSetting::OnInitDialog()
{
    if (auto* band = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SETTING_BAND))) {
        for (const char* letter : {"B", "V", "R", "I"}) {
            band->AddString(letter);
        }
    }
    for (const TextLimit& t : kTextLimits) {
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(t.id))) {
            edit->SetLimitText(t.limit);
        }
    }
    if (const CZelInfo* info = m_pZelInfo) {
        m_strRoot = info->m_ProjectDir;
        m_strObsCode = info->m_ObsCode;
        m_strObsName = info->m_ObsName;
        m_openLon = SplitAngle(info->m_Longitude);
        m_openLat = SplitAngle(info->m_Latitude);
        m_nHeight = info->m_Height;
        m_strTelescope = info->m_Telescope;
        // A zero band is kept away from strchr, which would find the string's end and yield index
        // 4. A zero or unknown letter gives -1, shown as no selection, and OnOK then leaves the
        // stored band alone.
        const char* at = info->m_MagBand ? std::strchr(kBands, info->m_MagBand) : nullptr;
        m_nBand = at ? static_cast<int>(at - kBands) : -1;
        m_strObserver = info->m_Observer;
        m_strMeasurer = info->m_Measurer;
        m_strPersonalCode = info->m_PersonalCode;
        m_nPersonalCodeNo = info->m_PersonalCodeNo;
        m_strContactName = info->m_ContactName;
        m_strContactAddress = info->m_ContactAddress;
        m_strContactMail = info->m_ContactMail;
    }
    // The radio value is the index within the pair: 0 for east, 1 for west. The latitude pair
    // works the same way with north and south.
    m_nLonWest = m_openLon.sign < 0 ? 1 : 0;
    m_nLonDeg = m_openLon.d;
    m_nLonMin = m_openLon.m;
    m_nLonSec = m_openLon.s;
    m_nLatSouth = m_openLat.sign < 0 ? 1 : 0;
    m_nLatDeg = m_openLat.d;
    m_nLatMin = m_openLat.m;
    m_nLatSec = m_openLat.s;
    // Kept apart from m_strRoot, which typing and browsing change, so that CheckValue can tell
    // whether the root differs from the one at opening.
    m_strOpenRoot = m_strRoot;
    // Comes last because the base class step is where MFC dialogs copy members to controls: the
    // fields must be loaded and the combo box filled by then, or the band selection would have no
    // entry to land on.
    return CZelDialog::OnInitDialog();
}

// The key passed in is ignored; this dialog's own key goes to the base class whatever the caller
// gives.
void CDlgZelSetting::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kKey);
}

void CDlgZelSetting::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SETTING_ROOT, m_strRoot);
    DDX_Text(pDX, IDC_SETTING_OBS_CODE, m_strObsCode);
    DDX_Text(pDX, IDC_SETTING_OBS_NAME, m_strObsName);
    DDX_Radio(pDX, IDC_SETTING_EAST, m_nLonWest);
    DDX_Int(pDX, IDC_SETTING_LON_DEG, m_nLonDeg, 0, 3);
    DDX_Int(pDX, IDC_SETTING_LON_MIN, m_nLonMin, 0, 2);
    DDX_Int(pDX, IDC_SETTING_LON_SEC, m_nLonSec, 0, 2);
    DDX_Radio(pDX, IDC_SETTING_NORTH, m_nLatSouth);
    DDX_Int(pDX, IDC_SETTING_LAT_DEG, m_nLatDeg, 0, 2);
    DDX_Int(pDX, IDC_SETTING_LAT_MIN, m_nLatMin, 0, 2);
    DDX_Int(pDX, IDC_SETTING_LAT_SEC, m_nLatSec, 0, 2);
    DDX_Int(pDX, IDC_SETTING_HEIGHT, m_nHeight, 0, 5);
    DDX_Text(pDX, IDC_SETTING_TELESCOPE, m_strTelescope);
    // The band is carried by index, not by text, and the direction flag decides which side is
    // copied. Index -1 clears the selection on the way out and comes back when nothing is chosen.
    if (auto* band = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SETTING_BAND))) {
        if (pDX->m_bSaveAndValidate) {
            m_nBand = band->GetCurSel();
        } else {
            band->SetCurSel(m_nBand);
        }
    }
    DDX_Text(pDX, IDC_SETTING_OBSERVER, m_strObserver);
    DDX_Text(pDX, IDC_SETTING_MEASURER, m_strMeasurer);
    DDX_Text(pDX, IDC_SETTING_PERSONAL_CODE, m_strPersonalCode);
    DDX_Int(pDX, IDC_SETTING_PERSONAL_NO, m_nPersonalCodeNo, 0, 7);
    DDX_Text(pDX, IDC_SETTING_CONTACT_NAME, m_strContactName);
    DDX_Text(pDX, IDC_SETTING_CONTACT_ADDRESS, m_strContactAddress);
    DDX_Text(pDX, IDC_SETTING_CONTACT_MAIL, m_strContactMail);
}

// Rebuilds the split form from the radio button and the three fields, so OnOK can compare it whole
// with the angle as opened.
CDlgZelSetting::Dms CDlgZelSetting::LongitudeFields() const
{
    return Dms{m_nLonWest ? -1 : 1, m_nLonDeg, m_nLonMin, m_nLonSec};
}

CDlgZelSetting::Dms CDlgZelSetting::LatitudeFields() const
{
    return Dms{m_nLatSouth ? -1 : 1, m_nLatDeg, m_nLatMin, m_nLatSec};
}

// Works on the member fields, so UpdateData(TRUE) must have run first, as in OnOK. Checks stop at
// the first failure, with one message for each attempt, and 0 keeps the dialog open.
int CDlgZelSetting::CheckValue()
{
    if (m_nLonDeg < 0 || m_nLonDeg > 179 || m_nLonMin < 0 || m_nLonMin > 59 || m_nLonSec < 0 || m_nLonSec > 59) {
        return Refuse(IDS_D01_BAD_LONGITUDE);
    }
    if (m_nLatDeg < 0 || m_nLatDeg > 89 || m_nLatMin < 0 || m_nLatMin > 59 || m_nLatSec < 0 || m_nLatSec > 59) {
        return Refuse(IDS_D01_BAD_LATITUDE);
    }
    if (m_nHeight < 0 || m_nHeight > kMaxHeight) {
        CString text;
        text.Format(IDS_D01_BAD_HEIGHT, 0, kMaxHeight);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // XXX stands for a site without a listed code: it skips the list but must bring a name made of
    // letters and blanks. For other codes the name is not checked.
    const bool unlisted = m_strObsCode == "XXX";
    if (!unlisted && !IsListedObsCode(m_strObsCode, GetObsCodeListPath())) {
        return Refuse(IDS_D01_BAD_OBS_CODE);
    }
    if (unlisted) {
        if (m_strObsName.IsEmpty()) {
            return Refuse(IDS_D01_NO_OBS_NAME);
        }
        if (!OnlyOf(m_strObsName, true, false, "")) {
            return Refuse(IDS_D01_BAD_OBS_NAME);
        }
    }
    // Code 247 goes through the list check above yet needs a position just as XXX does. All three
    // parts must be zero to be refused, so 0° 0' 1" passes; for the remaining codes a zero
    // position is accepted.
    if (unlisted || m_strObsCode == "247") {
        // A site without a listed code must be given: an angle of 0° 0' 0"
        // is taken for one never entered.
        if (m_nLonDeg == 0 && m_nLonMin == 0 && m_nLonSec == 0) {
            return Refuse(IDS_D01_NO_LONGITUDE);
        }
        if (m_nLatDeg == 0 && m_nLatMin == 0 && m_nLatSec == 0) {
            return Refuse(IDS_D01_NO_LATITUDE);
        }
    }
    if (m_strTelescope.IsEmpty()) {
        return Refuse(IDS_D01_NO_TELESCOPE);
    }
    if (!OnlyOf(m_strTelescope, true, true, "+-./")) {
        return Refuse(IDS_D01_BAD_TELESCOPE);
    }
    if (m_strObserver.IsEmpty()) {
        return Refuse(IDS_D01_NO_OBSERVER);
    }
    if (!OnlyOf(m_strObserver, true, false, ".,")) {
        return Refuse(IDS_D01_BAD_OBSERVER);
    }
    // There is no emptiness test here, unlike for the observer: the measurer may stay blank.
    if (!OnlyOf(m_strMeasurer, true, false, ".,")) {
        return Refuse(IDS_D01_BAD_MEASURER);
    }
    const int codeLength = m_strPersonalCode.GetLength();
    // Starts false for a wrong length and can only turn from true to false in the loop, so "AB"
    // and "ABC" pass while "A", "Ab" and "A1" are refused.
    bool capitals = codeLength == 2 || codeLength == 3;
    for (const char c : m_strPersonalCode.str()) {
        capitals = capitals && c >= 'A' && c <= 'Z';
    }
    if (!capitals) {
        return Refuse(IDS_D01_BAD_PERSONAL_CODE);
    }
    if (m_strContactName.IsEmpty()) {
        return Refuse(IDS_D01_NO_CONTACT_NAME);
    }
    if (!OnlyOf(m_strContactName, true, false, ".")) {
        return Refuse(IDS_D01_BAD_CONTACT_NAME);
    }
    if (m_strContactAddress.IsEmpty()) {
        return Refuse(IDS_D01_NO_CONTACT_ADDRESS);
    }
    if (!OnlyOf(m_strContactAddress, true, true, ",-.")) {
        return Refuse(IDS_D01_BAD_CONTACT_ADDRESS);
    }
    if (m_strContactMail.IsEmpty()) {
        return Refuse(IDS_D01_NO_MAIL);
    }
    // Blanks are not allowed here, in contrast to the other contact fields, and the character set
    // alone would accept a text without '@', hence the separate search.
    if (!OnlyOf(m_strContactMail, false, true, "-.@_") || m_strContactMail.Find('@') < 0) {
        return Refuse(IDS_D01_BAD_MAIL);
    }
    // Asked last, so the question appears only once every field has passed. It concerns an open
    // search file whose root is being changed; any answer but Yes returns 0 and goes back to the
    // dialog with the edits kept.
    if (m_pZelFile && !m_pZelFile->GetOpenFileName().IsEmpty() && m_strRoot != m_strOpenRoot) {
        CString text;
        text.Format(IDS_D01_ROOT_CHANGED, m_pZelFile->GetFileName().GetString());
        if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return 0;
        }
    }
    return 1;
}

void CDlgZelSetting::OnOK()
{
    // The order matters: CheckValue would judge outdated fields if the controls had not been read
    // first.
    if (!UpdateData(TRUE) || !CheckValue()) {
        return;
    }
    if (CZelInfo* info = m_pZelInfo) {
        info->m_ProjectDir = m_strRoot;
        info->m_ObsCode = m_strObsCode;
        info->m_ObsName = m_strObsName;
        // Fields left as they were shown keep the stored value.
        if (LongitudeFields() != m_openLon) {
            // Joining rebuilds the angle from whole seconds, so it must run only after an edit. A
            // stored 139.74167 shows as 139°44'30"; rejoined it would become 139.7416667, while
            // untouched it stays as it was.
            info->m_Longitude = JoinAngle(LongitudeFields());
        }
        if (LatitudeFields() != m_openLat) {
            info->m_Latitude = JoinAngle(LatitudeFields());
        }
        info->m_Height = m_nHeight;
        info->m_Telescope = m_strTelescope;
        // Guards the index into kBands, since -1 means that no band is selected.
        if (m_nBand >= 0 && m_nBand < 4) {
            info->m_MagBand = kBands[m_nBand];
        }
        info->m_Observer = m_strObserver;
        info->m_Measurer = m_strMeasurer;
        info->m_PersonalCode = m_strPersonalCode;
        info->m_PersonalCodeNo = m_nPersonalCodeNo;
        info->m_ContactName = m_strContactName;
        info->m_ContactAddress = m_strContactAddress;
        info->m_ContactMail = m_strContactMail;
    }
    EndDialog(IDOK);
}

void CDlgZelSetting::OnBrowse()
{
    // Reads all controls first, because UpdateData(FALSE) below rewrites every one of them and
    // would otherwise undo text typed since the last exchange.
    if (!UpdateData(TRUE)) {
        return;
    }
    CString desktop;
    CString prompt;
    desktop.LoadString(IDS_D01_DESKTOP);
    prompt.LoadString(IDS_D01_SELECT_FOLDER);
    const CString folder = CFolderBrowser::BrowseForFolder(m_hWnd, m_strRoot, desktop, prompt, 0);
    // An empty result changes nothing, neither the root nor the controls.
    if (!folder.IsEmpty()) {
        m_strRoot = folder;
        UpdateData(FALSE);
    }
}

// Uses the same ranges as CheckValue, but pulls values to the nearest bound instead of refusing
// them. Every numeric field of the site is treated, so one arrow click also corrects an
// out-of-range number typed in another field.
void CDlgZelSetting::ClampFields()
{
    m_nLonDeg = std::clamp(m_nLonDeg, 0, 179);
    m_nLatDeg = std::clamp(m_nLatDeg, 0, 89);
    for (int* v : {&m_nLonMin, &m_nLonSec, &m_nLatMin, &m_nLatSec}) {
        *v = std::clamp(*v, 0, 59);
    }
    m_nHeight = std::clamp(m_nHeight, 0, kMaxHeight);
}

void CDlgZelSetting::OnDeltaposSpin(int spinId, int delta)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    int* field = nullptr;
    switch (spinId) {
    case IDC_SETTING_LON_DEG_SPIN: field = &m_nLonDeg; break;
    case IDC_SETTING_LON_MIN_SPIN: field = &m_nLonMin; break;
    case IDC_SETTING_LON_SEC_SPIN: field = &m_nLonSec; break;
    case IDC_SETTING_LAT_DEG_SPIN: field = &m_nLatDeg; break;
    case IDC_SETTING_LAT_MIN_SPIN: field = &m_nLatMin; break;
    case IDC_SETTING_LAT_SEC_SPIN: field = &m_nLatSec; break;
    case IDC_SETTING_HEIGHT_SPIN: field = &m_nHeight; break;
    // An unknown id leaves before field is used, so the pointer is not null below. A new spin
    // button needs its own case here.
    default: return;
    }
    *field += delta > 0 ? 1 : -1;
    // Fields stop at their bounds and do not carry: one step up from 59 minutes stays at 59 and
    // leaves the degrees as they are.
    ClampFields();
    UpdateData(FALSE);
}

BOOL CDlgZelSetting::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SETTING_BROWSE && HIWORD(wParam) == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    return CZelDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelSetting::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == UDN_DELTAPOS) {
            OnDeltaposSpin(static_cast<int>(hdr->idFrom), reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            // A nonzero answer to UDN_DELTAPOS tells the up-down control not to move its own
            // position. The value lives in the edit field, and OnDeltaposSpin has already stepped
            // it by one, however large iDelta was.
            return 1;
        }
    }
    return CZelDialog::WindowProc(message, wParam, lParam);
}
