/*
 * Runs the plate-matching dialog, with its values held in three layers: the project's CZelParam,
 * members in degrees, and members shaped like the edit fields. GetParam and PrmToDlgData carry
 * values outwards, followed by UpdateData(FALSE); the way back is UpdateData(TRUE), DlgDataToPrm,
 * CheckValue and then SetParam. OnOK drives a run: star detection when its inputs changed, then
 * ImageProc, then a reload of the solution and a save. The solver keeps its image and stars
 * between CMatching objects, so creation, detection and matching must come in that order. While a
 * run goes, m_pProgress is set and blocks a second start and closing.
 */
#include "CDlgZelMatching.h"

#include "AngleMath.h"
#include "CComboBox.h"
#include "CDC.h"
#include "CDlgProgress.h"
#include "CFitsHeader.h"
#include "CFolderBrowser.h"
#include "CLocale.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CPymSampleDialog.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CScrollBar.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "D01Resource.h"
#include "DataExchange.h"
#include "DcmResource.h"
#include "DialogRows.h"
#include "DialogTemplate.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "NumericExchange.h"
#include "OutsideFile.h"
#include "StepValueChecks.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>

namespace {

// UpdateRegistry uses this section whatever key it is called with.
constexpr const char* kKey = "Dialog\\Matching";

// Progress messages of the plate solver.
constexpr UINT WM_STAR_DETECTION = WM_USER + 34;
constexpr UINT WM_MATCHING = WM_USER + 35;
constexpr UINT WM_PAIRING = WM_USER + 36;

constexpr double kMaxField = 30.0;  // degrees, exclusive
// Both residual limits are inclusive. CheckValue refuses values outside them, and the spin handler
// clamps to the same pair, so a spin cannot reach a residual that Execute refuses.
constexpr double kMinResidual = 0.1;
constexpr double kMaxResidual = 20.0;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Auto radio buttons clear one another within a group, and a group runs from one WS_GROUP item to
// the next. The catalogue group therefore starts at the GSC button and is closed by the WS_GROUP
// on the USNO folder label.
constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;

using dialog_rows::SpinRow;

// The order of the items is also the tab order, and the order of the three catalogue buttons gives
// the values 0, 1 and 2 that DDX_Radio stores in m_nCatalogue. Moving a button within its group
// changes what a stored number selects.
const std::vector<DialogItemTemplate> kItems = dialog_rows::Join({
    dialog_rows::SampleArea(7, 7, 240, 200),
    dialog_rows::ZoomRow(7, 220, IDC_MATCHING_ZOOM_IN, IDC_MATCHING_ZOOM_OUT, IDC_MATCHING_ZOOM_TEXT, "100%",
                         IDC_MATCHING_FIT),
    {{0xFFFF, DialogItemKind::Static, "視野中心", kLabel, 265, 7, 60, 8}},
    SpinRow(270, 19, "赤経：", 28,
            {{IDC_MATCHING_RA_H, IDC_MATCHING_RA_H_SPIN, 20, "h"},
             {IDC_MATCHING_RA_M, IDC_MATCHING_RA_M_SPIN, 20, "m"},
             {IDC_MATCHING_RA_S, IDC_MATCHING_RA_S_SPIN, 34, "s"}}),
    {{0xFFFF, DialogItemKind::Static, "赤緯：", kLabel, 270, 37, 28, 8}},
    dialog_rows::RadioPair(300, 36, IDC_MATCHING_DEC_PLUS, "+", IDC_MATCHING_DEC_MINUS, "-", 20),
    SpinRow(344, 35, nullptr, 0,
            {{IDC_MATCHING_DEC_D, IDC_MATCHING_DEC_D_SPIN, 20, "°"},
             {IDC_MATCHING_DEC_M, IDC_MATCHING_DEC_M_SPIN, 20, "'"},
             {IDC_MATCHING_DEC_S, IDC_MATCHING_DEC_S_SPIN, 28, "\""}},
            6),
    SpinRow(270, 53, "視野角：", 36,
            {{IDC_MATCHING_WIDTH, IDC_MATCHING_WIDTH_SPIN, 42, "×"},
             {IDC_MATCHING_HEIGHT, IDC_MATCHING_HEIGHT_SPIN, 42}}),
    {
        {IDC_MATCHING_UNIT, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 427, 53, 34,
         60},

        {0xFFFF, DialogItemKind::Static, "ｶﾀﾛｸﾞ", kLabel, 265, 74, 60, 8},
        {IDC_MATCHING_GSC, DialogItemKind::Button, "GSC-ACT", kRadio | WS_GROUP, 270, 86, 56, 10},
        {IDC_MATCHING_USNO, DialogItemKind::Button, "USNO-A2.0", kRadio, 328, 86, 60, 10},
        {IDC_MATCHING_EXTERNAL, DialogItemKind::Button, "外部ｶﾀﾛｸﾞ", kRadio, 392, 86, 60, 10},
        {IDC_MATCHING_USNO_LABEL, DialogItemKind::Static, "USNOﾌｫﾙﾀﾞ：", kLabel | WS_GROUP, 270, 102, 58, 8},
        {IDC_MATCHING_USNO_PATH, DialogItemKind::Edit, "", kEdit, 330, 100, 90, 12},
        {IDC_MATCHING_USNO_BROWSE, DialogItemKind::Button, "参照...", kPush, 424, 99, 40, 14},
        {IDC_MATCHING_EXT_NAME_LABEL, DialogItemKind::Static, "ｶﾀﾛｸﾞ名：", kLabel, 270, 118, 58, 8},
        {IDC_MATCHING_EXT_NAME, DialogItemKind::Edit, "", kEdit, 330, 116, 60, 12},
        {IDC_MATCHING_EXT_FILE_LABEL, DialogItemKind::Static, "ﾌｧｲﾙ：", kLabel, 270, 134, 58, 8},
        {IDC_MATCHING_EXT_FILE, DialogItemKind::Edit, "", kEdit, 330, 132, 90, 12},
        {IDC_MATCHING_EXT_BROWSE, DialogItemKind::Button, "参照...", kPush, 424, 131, 40, 14},
    },
    SpinRow(270, 152, "限界等級：", 48, {{IDC_MATCHING_LIMIT_MAG, IDC_MATCHING_LIMIT_MAG_SPIN, 28}}),
    SpinRow(366, 152, "最大残差：", 44, {{IDC_MATCHING_MAX_RESIDUAL, IDC_MATCHING_MAX_RESIDUAL_SPIN, 28, "\""}}, 6),
    SpinRow(270, 168, "除外する輝星数：", 66, {{IDC_MATCHING_STAR_COUNT, IDC_MATCHING_STAR_COUNT_SPIN, 28}}),
    {
        {IDC_MATCHING_DISTORTION, DialogItemKind::Button, "歪曲補正", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 384,
         169, 60, 10},

        {0xFFFF, DialogItemKind::Static, "ﾏｯﾁﾝｸﾞ：", kLabel, 270, 188, 48, 8},
        {IDC_MATCHING_STATE, DialogItemKind::Static, "", kLabel, 320, 188, 20, 8},
        {0xFFFF, DialogItemKind::Static, "比較星数：", kLabel, 350, 188, 48, 8},
        {IDC_MATCHING_COMPARISON, DialogItemKind::Static, "", kLabel, 400, 188, 40, 8},
        {0xFFFF, DialogItemKind::Static, "誤差 赤経：", kLabel, 270, 200, 48, 8},
        {IDC_MATCHING_ERROR_RA, DialogItemKind::Static, "", kLabel, 320, 200, 28, 8},
        {0xFFFF, DialogItemKind::Static, "赤緯：", kLabel, 350, 200, 48, 8},
        {IDC_MATCHING_ERROR_DEC, DialogItemKind::Static, "", kLabel, 400, 200, 40, 8},
        {0xFFFF, DialogItemKind::Static, "ﾋﾟｸｾﾙ角度：", kLabel, 270, 212, 48, 8},
        {IDC_MATCHING_SCALE, DialogItemKind::Static, "", kLabel, 320, 212, 28, 8},
        {0xFFFF, DialogItemKind::Static, "位置角：", kLabel, 350, 212, 48, 8},
        {IDC_MATCHING_ANGLE, DialogItemKind::Static, "", kLabel, 400, 212, 40, 8},

        {IDOK, DialogItemKind::Button, "実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 360, 232, 50, 14},
        {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", kPush, 414, 232, 50, 14},
    },
});
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_MATCHING, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 471, 253, "画像ﾏｯﾁﾝｸﾞ",
     kItems},
};
// Objects at file level are built in the order they are declared, so the items and the template
// must stay above this registration, which takes them at program start.
const CDialogTemplateRegistration registration(kTemplates);

// The spins of the centre and the field size stay usable while a run goes.
constexpr int kRunSpins[] = {IDC_MATCHING_RA_H_SPIN,  IDC_MATCHING_RA_M_SPIN,  IDC_MATCHING_RA_S_SPIN,
                             IDC_MATCHING_DEC_D_SPIN, IDC_MATCHING_DEC_M_SPIN, IDC_MATCHING_DEC_S_SPIN,
                             IDC_MATCHING_WIDTH_SPIN, IDC_MATCHING_HEIGHT_SPIN};

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// Returns 0 so that CheckValue can warn and fail in a single statement.
int Refuse(UINT id)
{
    AfxMessageBox(id, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// A value of -1 (not known) shows as empty.
CString ValueText(double value, const char* format)
{
    // An exact compare is enough because the unknown state is stored as the literal -1.0, not
    // computed; -1.01 would still be printed.
    if (value == -1.0) {
        return CString();
    }
    CString text;
    text.Format(format, value);
    return text;
}

// "h m s" or "d m s" with blanks or colons, or one number.
int ParseAngleText(CString text, double parts[3], bool* negative)
{
    // The sign is taken off and reported apart from the numbers, because a leading zero would lose
    // it: "-00:30:15.5" gives negative = true and the parts 0, 30 and 15.5. The result is the
    // count of numbers read; the parts beyond it keep what the caller put there.
    text.Trim();
    text.Replace(':', ' ');
    *negative = !text.IsEmpty() && text[0] == '-';
    if (*negative || (!text.IsEmpty() && text[0] == '+')) {
        text = text.Mid(1);
    }
    return clocale_io::Scan(text, "%lf %lf %lf", &parts[0], &parts[1], &parts[2]);
}

bool HeaderAngle(const CFitsHeader& header, const char* const keys[2], bool hours, double* out)
{
    // Tries the keys in order. A key that is absent, or whose text holds neither one nor three
    // numbers, passes the turn to the second key.
    for (int k = 0; k < 2; ++k) {
        CString text;
        if (!header.GetHeaderString(keys[k], text)) {
            continue;
        }
        double parts[3] = {0.0, 0.0, 0.0};
        bool negative = false;
        const int n = ParseAngleText(text, parts, &negative);
        if (n == 3) {
            // Three numbers are sexagesimal. As hours, "05 35 17.3" is 5.58814 h, times 15 =
            // 83.822 degrees. As degrees, "-05 23 28" is converted as 5.3911 and negated
            // afterwards, which is why DegTo10 gets a fixed sign of 1.
            const double v = hours ? HourTo10(static_cast<int>(parts[0]), static_cast<int>(parts[1]), parts[2]) * 15.0
                                   : DegTo10(1, static_cast<int>(parts[0]), static_cast<int>(parts[1]), parts[2]);
            *out = negative ? -v : v;
            // A scanned "nan" or "inf" ends the search with false. The output has been written by
            // then, so callers must go by the return value alone.
            return std::isfinite(*out);
        }
        // A lone number is taken as degrees for right ascension too, so it is not multiplied by
        // 15.
        if (n == 1) {
            *out = negative ? -parts[0] : parts[0];
            return std::isfinite(*out);
        }
    }
    return false;
}

}  // namespace

CDlgZelMatching::CDlgZelMatching(CZelInfo* info, CZelFile* file, CWnd* parent)
    : CZelSampleDialog(IDD_ZEL_MATCHING, info, file, parent)
{
}

CDlgZelMatching::~CDlgZelMatching()
{
    // The window has to go while this object is still a CDlgZelMatching; from the base destructor
    // the virtual OnDestroy of this class would no longer be reached. The delete below then finds
    // null, and frees the image only if OnDestroy did not run.
    DestroyWindow();
    delete m_pMatchImage;
    m_pMatchImage = nullptr;
}

COLORREF CDlgZelMatching::ResidualColor(double residual, double meanScale)
{
    // With a mean scale of 2.0, a residual of 2.0 is red, 1.0 is yellow and 0.99 is green. An
    // unknown scale of -1 makes every mark red, since the residuals from ParseResultLine are not
    // negative.
    if (residual >= meanScale) {
        return RGB(255, 0, 0);
    }
    if (residual < meanScale / 2.0) {
        return RGB(0, 255, 0);
    }
    return RGB(255, 255, 0);
}

bool CDlgZelMatching::ParseResultLine(const std::string& line, ResultMark* mark)
{
    // The last column used is 60, so this one test keeps all the substr calls below in range.
    if (line.size() < 60) {
        return false;
    }
    char* end = nullptr;
    // Columns count from 1, so (33, 36) becomes substr(32, 4). Cutting the column out first stops
    // the number parser from running on into the next column.
    auto field = [&](std::size_t first, std::size_t last, double* value) {
        const std::string text = line.substr(first - 1, last - first + 1);
        *value = clocale_io::StrToD(text.c_str(), &end);
        // At least one character must have been converted, so a blank column fails; text behind a
        // number within the column is ignored.
        return end != text.c_str() && std::isfinite(*value);
    };
    double ra = 0.0;
    double dec = 0.0;
    if (!field(33, 36, &ra) || !field(39, 42, &dec) || !field(46, 52, &mark->x) || !field(54, 60, &mark->y)) {
        return false;
    }
    // The larger error in either direction counts: 0.3 and -1.2 give 1.2. The colour is left to
    // ReadResultMarks, which knows the pixel scale.
    mark->residual = std::max(std::fabs(ra), std::fabs(dec));
    return true;
}

std::vector<CDlgZelMatching::ResultMark> CDlgZelMatching::ReadResultMarks() const
{
    std::vector<ResultMark> marks;
    if (!m_pZelFile) {
        return marks;
    }
    std::string text;
    outside_file::Read(m_pZelFile->GetMatchingResFileName().GetString(), outside_file::kNoLimit, text);
    std::istringstream in(text);
    // The scale comes from the project and not from the dialog's copy, so it is the one stored by
    // the latest solution.
    const double scale = (m_pZelFile->m_Param.m_PixelResX + m_pZelFile->m_Param.m_PixelResY) / 2.0;
    std::string line;
    while (std::getline(in, line)) {
        ResultMark mark;
        // Headings and other lines that do not parse are skipped without ending the read.
        if (ParseResultLine(line, &mark)) {
            mark.color = ResidualColor(mark.residual, scale);
            marks.push_back(mark);
        }
    }
    return marks;
}

bool CDlgZelMatching::HeaderRa(const CFitsHeader& header, double* ra)
{
    static const char* const keys[2] = {"RA", "OBJCTRA"};
    return HeaderAngle(header, keys, true, ra);
}

bool CDlgZelMatching::HeaderDec(const CFitsHeader& header, double* dec)
{
    static const char* const keys[2] = {"DEC", "OBJCTDEC"};
    return HeaderAngle(header, keys, false, dec);
}

BOOL CDlgZelMatching::OnInitDialog()
{
    // The entries must exist before the first data exchange, because DoDataExchange selects one by
    // index. Their order has to match m_nUnit: 0, 1, 2.
    if (auto* unit = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MATCHING_UNIT))) {
        unit->AddString("度");
        unit->AddString("分");
        unit->AddString("秒");
    }
    CZelSampleDialog::OnInitDialog();
    GetParam();
    ReadFirstImage();
    // A centre of exactly 0, 0 counts as not yet entered. Once either coordinate differs from 0,
    // the header is left aside and the project's centre and field size are kept.
    if (m_pMatchImage && m_pZelFile && m_dCenterRA == 0.0 && m_dCenterDecl == 0.0) {
        // Defaults from the image's header.
        const CFitsHeader& header = m_pMatchImage->GetFitsHeader();
        double value = 0.0;
        if (HeaderRa(header, &value)) {
            m_dCenterRA = degmal(value);
        }
        if (HeaderDec(header, &value)) {
            m_dCenterDecl = value;
        }
        // A binning of 0 or less counts as 1, or the field size would come out as zero or
        // negative.
        const int binning = std::max(1, m_pZelFile->m_Param.m_Binning);
        if (header.GetHeaderDouble("CDELT1", &value)) {
            // Pixel step times binning times width: 0.0005 degrees, binning 2 and 1024 pixels give
            // 1.024 degrees. The sign is dropped because CDELT1 is commonly negative, right
            // ascension growing to the left.
            m_dAngleX = std::fabs(value) * binning * m_pMatchImage->GetWidth();
        }
        if (header.GetHeaderDouble("CDELT2", &value)) {
            m_dAngleY = std::fabs(value) * binning * m_pMatchImage->GetHeight();
        }
    }
    if (m_pMatchImage) {
        // The object is a temporary, but what it sets up lasts until CMatching::Destroy. The
        // result is not needed here: the first run in OnOK creates everything afresh.
        CMatching(m_pZelFile).Create(m_pMatchImage, m_pMainWnd);
    }
    PrmToDlgData();
    UpdateData(FALSE);
    {
        CWaitCursor wait;
        ShowImage(1);
    }
    // UpdateStatus does nothing until this is set, so the calls made from ShowImage during the
    // set-up have no effect and the one below is the first that counts.
    m_bReady = true;
    UpdateStatus();
    return TRUE;
}

void CDlgZelMatching::ReadFirstImage()
{
    // On each early return m_pMatchImage stays null, which UpdateStatus turns into a disabled
    // Execute button. The test for an empty list also guards the access to element 0.
    if (!m_pZelFile || m_pZelFile->m_Image.GetSize() == 0) {
        return;
    }
    const CString path = ZelJoinPath(m_pZelFile->GetImagePathName(), m_pZelFile->m_Image[0].m_FileName);
    CWaitCursor wait;
    try {
        auto* image = new COmbImage;
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        if (!COmbImageIO::ReadFile(image, path, &param, -32, &autoLevel)) {
            // The member does not own the image yet, so a failed read has to free it here.
            delete image;
            return;
        }
        // Display levels are computed only for an image that brings none of its own.
        if (!image->HasOwnLevel()) {
            CPrcAutoLevel(*image).Do(nullptr);
        }
        // From here the dialog owns the image; OnDestroy or the destructor frees it.
        m_pMatchImage = image;
    } catch (const std::bad_alloc&) {
        delete m_pMatchImage;
        m_pMatchImage = nullptr;
    }
}

void CDlgZelMatching::UpdateRegistry(int save, const char*)
{
    CZelSampleDialog::UpdateRegistry(save, kKey);
    UpdateReg(kKey, "Catalogue", 0, m_nCatalogue, DATATYPE_INTEGER, save);
    UpdateReg(kKey, "UsnoPath", "", m_strUsnoPath, save);
    UpdateReg(kKey, "ExtCatFile", "", m_strExtCatFile, save);
    UpdateReg(kKey, "ExtCatName", "", m_strExtCatName, save);
    UpdateReg(kKey, "AngleUnit", 0, m_nUnit, DATATYPE_INTEGER, save);
    UpdateReg(kKey, "OutputStarData", 0, m_bOutputStarData, DATATYPE_FLAG, save);
    UpdateReg(kKey, "OutputLog", 0, m_bOutputLog, DATATYPE_FLAG, save);
    // Stored numbers may lie outside the three choices, and both are used as indexes of controls,
    // so they are clamped after a read. On a save they are written as they are.
    if (!save) {
        m_nCatalogue = std::clamp(m_nCatalogue, 0, 2);
        m_nUnit = std::clamp(m_nUnit, 0, 2);
    }
}

void CDlgZelMatching::DoDataExchange(CDataExchange* pDX)
{
    CZelSampleDialog::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_MATCHING_RA_H, m_nRaH, 0, 7);
    DDX_Int(pDX, IDC_MATCHING_RA_M, m_nRaM, 0, 7);
    // The number of decimals here and for the declination seconds is tied to the carry limits in
    // PrmToDlgData (59.9995 and 59.995); change them together.
    DDX_DoubleFmt(pDX, IDC_MATCHING_RA_S, m_dRaS, "%.3f", 6);
    DDX_Radio(pDX, IDC_MATCHING_DEC_PLUS, m_nDecSign);
    DDX_Int(pDX, IDC_MATCHING_DEC_D, m_nDecD, 0, 7);
    DDX_Int(pDX, IDC_MATCHING_DEC_M, m_nDecM, 0, 7);
    DDX_DoubleFmt(pDX, IDC_MATCHING_DEC_S, m_dDecS, "%.2f", 5);
    DDX_DoubleFmt(pDX, IDC_MATCHING_WIDTH, m_dFieldW, "%.5f", 12);
    DDX_DoubleFmt(pDX, IDC_MATCHING_HEIGHT, m_dFieldH, "%.5f", 12);
    if (auto* unit = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MATCHING_UNIT))) {
        if (pDX->m_bSaveAndValidate) {
            // Without a selection GetCurSel returns -1, which becomes 0, degrees.
            m_nUnit = std::max(0, unit->GetCurSel());
        } else {
            unit->SetCurSel(m_nUnit);
        }
    }
    DDX_Radio(pDX, IDC_MATCHING_GSC, m_nCatalogue);
    DDX_Text(pDX, IDC_MATCHING_USNO_PATH, m_strUsnoPath);
    DDX_Text(pDX, IDC_MATCHING_EXT_NAME, m_strExtCatName);
    DDX_Text(pDX, IDC_MATCHING_EXT_FILE, m_strExtCatFile);
    DDX_DoubleFmt(pDX, IDC_MATCHING_LIMIT_MAG, m_dLimitMag, "%.1f", 5);
    DDX_DoubleFmt(pDX, IDC_MATCHING_MAX_RESIDUAL, m_dMaxResidual, "%.1f", 4);
    DDX_Int(pDX, IDC_MATCHING_STAR_COUNT, m_nStarCount, 0, 7);
    DDX_Check(pDX, IDC_MATCHING_DISTORTION, m_bDistortion);
    // The result texts take part in the exchange as well, so ShowResults must have filled them
    // before UpdateData(FALSE) or the labels show old values.
    DDX_Text(pDX, IDC_MATCHING_STATE, m_strState);
    DDX_Text(pDX, IDC_MATCHING_COMPARISON, m_strComparison);
    DDX_Text(pDX, IDC_MATCHING_ERROR_RA, m_strErrorRa);
    DDX_Text(pDX, IDC_MATCHING_ERROR_DEC, m_strErrorDec);
    DDX_Text(pDX, IDC_MATCHING_SCALE, m_strScale);
    DDX_Text(pDX, IDC_MATCHING_ANGLE, m_strAngle);
}

void CDlgZelMatching::GetParam()
{
    if (!m_pZelFile) {
        return;
    }
    const CZelParam& p = m_pZelFile->m_Param;
    m_dCenterRA = p.m_CenterRA;
    m_dCenterDecl = p.m_CenterDecl;
    m_dAngleX = p.m_AngleX;
    m_dAngleY = p.m_AngleY;
    m_dPositionAngle = p.m_PositionAngleOfUp;
    m_dPixelResX = p.m_PixelResX;
    m_dPixelResY = p.m_PixelResY;
    m_dLimitMag = p.m_MatchingLimitingMag;
    m_dMaxResidual = p.m_MaxResidual;
    m_nStarCount = p.m_StarCountToRemove;
    m_dErrorRa = p.m_AstrometricErrorRa;
    m_dErrorDc = p.m_AstrometricErrorDc;
    m_nComparisonStar = p.m_ComparisonStar;
    m_nCatalogue = std::clamp(p.m_Catalogue, 0, 2);
    // The name is taken over only from a project solved with a text list; otherwise the name
    // already in the dialog stays.
    if (m_nCatalogue == CMatching::kCatalogueText) {
        m_strExtCatName = p.m_CatalogueName;
    }
    m_bDistortion = p.m_bDistortion;
    m_bMatched = p.m_bMatching;
}

// Writes the user's inputs into the project in memory, without saving. Catalogue and matched flag
// are left out, because OnOK sets them only after a run has succeeded.
void CDlgZelMatching::SetParam()
{
    if (!m_pZelFile) {
        return;
    }
    CZelParam& p = m_pZelFile->m_Param;
    p.m_CenterRA = m_dCenterRA;
    p.m_CenterDecl = m_dCenterDecl;
    p.m_AngleX = m_dAngleX;
    p.m_AngleY = m_dAngleY;
    p.m_MatchingLimitingMag = m_dLimitMag;
    p.m_MaxResidual = m_dMaxResidual;
    p.m_StarCountToRemove = m_nStarCount;
    // Astrometry rejects twice the count given for the bright stars: 5 in the dialog stores 10
    // here.
    p.m_StarCountToRejectInAstrometry = 2 * m_nStarCount;
    p.m_bDistortion = m_bDistortion;
}

double CDlgZelMatching::UnitFactor() const
{
    // Units per degree, so degrees times this give the field value and the field value divided by
    // it gives degrees: 1.5 degrees are 90 arcminutes or 5400 arcseconds.
    return m_nUnit == 1 ? 60.0 : m_nUnit == 2 ? 3600.0 : 1.0;
}

void CDlgZelMatching::PrmToDlgData()
{
    // Seconds that would print as 60 carry into the minutes.
    int sign = 1;
    // The sign of this call is not used; the declination call below overwrites it.
    HourTo60(degmal(m_dCenterRA) / 15.0, &sign, &m_nRaH, &m_nRaM, &m_dRaS);
    // The limit is half a unit of the third decimal short of 60. 23h 59m 59.9996s would print as
    // 60.000, so it carries right through to 0h 0m 0s.
    if (m_dRaS >= 59.9995) {
        m_dRaS = 0.0;
        if (++m_nRaM == 60) {
            m_nRaM = 0;
            if (++m_nRaH == 24) {
                m_nRaH = 0;
            }
        }
    }
    DegTo60(m_dCenterDecl, &sign, &m_nDecD, &m_nDecM, &m_dDecS);
    // Same carry for two decimals: 10° 59' 59.996" becomes 11° 0' 0.00". Degrees do not wrap as
    // hours do, so 90 can come out.
    if (m_dDecS >= 59.995) {
        m_dDecS = 0.0;
        if (++m_nDecM == 60) {
            m_nDecM = 0;
            ++m_nDecD;
        }
    }
    // The sign has its own field because the degrees may be 0: -0° 30' could not be told from +0°
    // 30' by the number.
    m_nDecSign = sign < 0 ? 1 : 0;
    m_dFieldW = m_dAngleX * UnitFactor();
    m_dFieldH = m_dAngleY * UnitFactor();
    ShowResults();
}

void CDlgZelMatching::ShowResults()
{
    m_strState = Text(m_bMatched ? IDS_D01_DONE : IDS_D01_NOT_DONE);
    // The count is passed as a double, so the format must be "%.0f"; an integer format would not
    // match the argument.
    m_strComparison = m_nComparisonStar == -1 ? CString() : ValueText(m_nComparisonStar, "%.0f");
    m_strErrorRa = ValueText(m_dErrorRa, "%.2f");
    m_strErrorDec = ValueText(m_dErrorDc, "%.2f");
    // Both axes must be known before averaging: -1 and 2 would otherwise pass ValueText as a
    // plausible 0.50.
    m_strScale = (m_dPixelResX == -1.0 || m_dPixelResY == -1.0)
                     ? CString()
                     : ValueText((m_dPixelResX + m_dPixelResY) / 2.0, "%.2f");
    m_strAngle = ValueText(m_dPositionAngle, "%.2f");
}

void CDlgZelMatching::DlgDataToPrm()
{
    // Needs fresh fields, so UpdateData(TRUE) comes first. 5h 30m 0s gives 5.5 * 15 = 82.5
    // degrees, and a width of 90 arcminutes gives 1.5 degrees. CheckValue reads the angles set
    // here, so it must be called afterwards.
    m_dCenterRA = HourTo10(m_nRaH, m_nRaM, m_dRaS) * 15.0;
    m_dCenterDecl = DegTo10(m_nDecSign ? -1 : 1, m_nDecD, m_nDecM, m_dDecS);
    m_dAngleX = m_dFieldW / UnitFactor();
    m_dAngleY = m_dFieldH / UnitFactor();
}

int CDlgZelMatching::CheckValue()
{
    // The tests run in order and stop at the first refusal, so the user sees one message at a
    // time.
    if (!stepcheck::IsValidRa(m_nRaH, m_nRaM, m_dRaS)) {
        return Refuse(IDS_D01_BAD_RA);
    }
    if (!stepcheck::IsValidDec(m_nDecD, m_nDecM, m_dDecS)) {
        return Refuse(IDS_D01_BAD_DEC);
    }
    // A field of no size gives the plate solver nothing to look for.
    if (!(m_dFieldW > 0.0) || !(m_dFieldH > 0.0)) {
        return Refuse(IDS_D01_BAD_FIELD);
    }
    // Compared in degrees, so the limit is the same in each unit: 1800 arcminutes are exactly 30
    // degrees and are refused. The negated form also refuses a value that is not a number, for
    // which each comparison is false.
    if (!(m_dAngleX < kMaxField) || !(m_dAngleY < kMaxField)) {
        return Refuse(IDS_D01_FIELD_TOO_LARGE);
    }
    if (!(m_dMaxResidual >= kMinResidual && m_dMaxResidual <= kMaxResidual)) {
        return Refuse(IDS_D01_BAD_MAX_RESIDUAL);
    }
    if (m_nCatalogue == CMatching::kCatalogueText && !COmbImageIO::IsFileExist(m_strExtCatFile)) {
        CString text;
        text.Format(IDS_D01_NO_STAR_LIST, m_strExtCatFile.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

int CDlgZelMatching::ImageProc(CRect*, int)
{
    CString location;
    // The meaning of the location depends on the catalogue: a path from the shared settings for
    // GSC-ACT, the chosen folder for USNO, a single file for the text list.
    switch (m_nCatalogue) {
    case CMatching::kCatalogueGscAct:
        location = m_pZelInfo ? m_pZelInfo->m_GscPath : CString();
        break;
    case CMatching::kCatalogueUsno:
        location = m_strUsnoPath;
        break;
    default:
        location = m_strExtCatFile;
        break;
    }
    // Passing this window makes it the receiver of the solver's progress messages, which
    // WindowProc hands to OnLocatorProgress.
    return CMatching(m_pZelFile).Do(m_nCatalogue, location, m_pProgress, this, m_bOutputStarData, m_bOutputLog);
}

void CDlgZelMatching::OnOK()
{
    // A set m_pProgress means a run is going. Messages are still handled during a run, so Execute
    // could otherwise start a second one inside the first.
    if (!m_pMatchImage || !m_pZelFile || m_pProgress) {
        return;
    }
    if (!UpdateData(TRUE)) {
        return;
    }
    DlgDataToPrm();
    // Both checks come before anything in the project is changed, so a refusal leaves an earlier
    // solution as it was.
    if (!CheckValue() || m_pZelFile->m_Image.RefuseOutOfTimeOrder()) {
        return;
    }
    CZelParam& p = m_pZelFile->m_Param;
    if (p.m_bMatching) {
        if (AfxMessageBox(IDS_D01_DISCARD_MATCHING, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
            return;
        }
    }
    // The flag is cleared before the work starts, so a run that fails or is cancelled leaves the
    // step as not done in the project and in the dialog.
    p.m_bMatching = 0;
    m_bMatched = 0;
    m_strState = Text(IDS_D01_NOT_DONE);
    SetDlgItemText(IDC_MATCHING_STATE, m_strState);
    // With m_bMatched at 0 the repaint leaves out the old circles. Pumping the messages gets it on
    // screen before the long work begins.
    RepaintSample();
    PumpMessages();

    EnableStatus(0);
    CDlgProgress progress;
    progress.Create(CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_D01_MATCHING_LOADING));
    // Points to a local object, so it has to be reset before this method returns.
    m_pProgress = &progress;
    // CMatching is given the project and not the single settings, so the new inputs must be in the
    // project before detection and matching.
    SetParam();

    int ok = 1;
    // Star detection is repeated only when one of its two inputs changed; a new centre or limiting
    // magnitude reuses the stars found before. The last distortion flag starts at -1, which a
    // check box does not give, so the first run always detects.
    if (m_nStarCount != m_nLastStarCount || m_bDistortion != m_nLastDistortion) {
        CMatching matching(m_pZelFile);
        // Drops the set-up and stars of the earlier round before Create builds new ones.
        CMatching::Destroy();
        ok = matching.Create(m_pMatchImage, m_pMainWnd) && matching.StarDetection(&progress, this);
        ++m_nDetections;
        if (ok) {
            m_nLastStarCount = m_nStarCount;
            m_nLastDistortion = m_bDistortion;
        } else {
            // After a failure or a cancel there are no stars to reuse, so -1 forces a new
            // detection even with unchanged settings.
            m_nLastStarCount = -1;
            m_nLastDistortion = -1;
        }
    }
    if (ok) {
        ok = ImageProc(nullptr, 1);
    }
    // Cleared on success and failure alike, before any return; from here Execute and Cancel
    // respond again.
    m_pProgress = nullptr;
    if (!ok) {
        progress.DestroyWindow();
        EnableStatus(1);
        return;
    }
    m_bMatched = 1;
    GetParam();
    // GetParam copies the project's matched flag, which was cleared above and is set only further
    // down, so the dialog's flag has to be raised again for the state text and the circles.
    m_bMatched = 1;
    PrmToDlgData();
    UpdateData(FALSE);
    EnableStatus(1);
    progress.DestroyWindow();
    // 0 keeps the current magnification, so the user's view is not refitted after a run.
    ShowImage(0);
    // The message carries a bare pointer to this text. SendMessage returns only after the receiver
    // has handled it, so the local string lives long enough; a posted message would outlive it.
    const CString path = m_pZelFile->GetOpenFileName();
    ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(path.GetString()), 0);
    if (CWnd* state = GetDlgItem(IDC_MATCHING_STATE)) {
        state->Invalidate();
    }
    // Copied after the solution is in the project but before the catalogue and the flag are set,
    // so putting it back after a failed save undoes those two.
    const CZelParam before = p;
    p.m_Catalogue = m_nCatalogue;
    p.m_bMatching = 1;
    if (!m_pZelFile->Update(1)) {
        // The save told the user; the step is not done, in the file or
        // here.
        p = before;
        return;
    }
    AfxMessageBox(IDS_D01_MATCHING_DONE, MB_OK | MB_ICONINFORMATION);
}

void CDlgZelMatching::OnCancel()
{
    // Closing during a run would destroy the image the solver works on and the window it reports
    // to. A run is stopped through the progress dialog instead.
    if (m_pProgress) {
        return;
    }
    // Fetches the fields first, so that what the project does not hold, such as the unit, the USNO
    // folder and the list file, keeps the user's last entry when GetParam reloads the rest.
    UpdateData(TRUE);
    // Edits of a dialog that did not run are dropped.
    GetParam();
    if (m_pZelFile) {
        m_pZelFile->Update(1);
    }
    EndDialog(IDCANCEL);
}

void CDlgZelMatching::OnDestroy()
{
    CZelSampleDialog::OnDestroy();
    // The base class must let go of the image before it is deleted, or it would hold a dangling
    // pointer.
    SetCurrentImage(nullptr);
    delete m_pMatchImage;
    m_pMatchImage = nullptr;
    // The solver's state was set up with this image and outlives single CMatching objects, so it
    // has to be released together with the dialog.
    CMatching::Destroy();
}

LRESULT CDlgZelMatching::OnLocatorProgress(UINT message, int percent)
{
    // Cancelling is noticed only here, when the solver next reports. The user's wish reaches it
    // twice: through Stop and through the answer 1.
    if (m_pProgress && m_pProgress->IsCanceled()) {
        CMatching::Stop();
        return 1;
    }
    const HWND main = GetMainHwnd();
    // 0 starts a bar with the stage's caption, 100 or more ends it, and values between are passed
    // on. Star detection is moved to 5 at once, so its bar is not empty at the start.
    if (percent == 0) {
        const UINT textId = message == WM_STAR_DETECTION ? IDS_D01_STAR_DETECTION
                            : message == WM_MATCHING     ? IDS_D01_MATCHING
                                                         : IDS_D01_PAIRING;
        const CString text = Text(textId);
        ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_START, reinterpret_cast<LPARAM>(text.GetString()));
        if (message == WM_STAR_DETECTION) {
            ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_PERCENT, 5);
        }
    } else if (percent >= 100) {
        ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_END, 0);
    } else {
        ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_PERCENT, percent);
    }
    return 0;
}

void CDlgZelMatching::UpdateStatus()
{
    if (!m_bReady) {
        return;
    }
    auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) {
            w->EnableWindow(on ? TRUE : FALSE);
        }
    };
    // Goes by the member and not the radio buttons, so after a click UpdateData(TRUE) has to run
    // first.
    const bool usno = m_nCatalogue == CMatching::kCatalogueUsno;
    const bool external = m_nCatalogue == CMatching::kCatalogueText;
    for (int id : {IDC_MATCHING_USNO_LABEL, IDC_MATCHING_USNO_PATH, IDC_MATCHING_USNO_BROWSE}) {
        enable(id, usno);
    }
    for (int id : {IDC_MATCHING_EXT_NAME_LABEL, IDC_MATCHING_EXT_NAME, IDC_MATCHING_EXT_FILE_LABEL,
                   IDC_MATCHING_EXT_FILE, IDC_MATCHING_EXT_BROWSE}) {
        enable(id, external);
    }
    const bool shown = m_pSampleImage != nullptr;
    enable(IDC_SAMPLE_HSCROLL, shown && !m_bFitH);
    enable(IDC_SAMPLE_VSCROLL, shown && !m_bFitV);
    // NextZoomStep answers with a negative number when there is no further step in that direction,
    // which greys the button at either end.
    enable(IDC_MATCHING_ZOOM_IN, shown && NextZoomStep(m_dMag, 1) >= 0);
    enable(IDC_MATCHING_ZOOM_OUT, shown && NextZoomStep(m_dMag, 0) >= 0);
    enable(IDC_MATCHING_ZOOM_TEXT, shown);
    enable(IDC_MATCHING_FIT, shown);
    // The step needs the image.
    enable(IDOK, m_pMatchImage != nullptr);
}

void CDlgZelMatching::EnableStatus(int enable)
{
    // Walks the direct children, the sample area included. DrawSampleImage draws no circles on a
    // disabled area, so none appear during a run.
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        const int id = w->GetDlgCtrlID();
        if (!enable && std::find(std::begin(kRunSpins), std::end(kRunSpins), id) != std::end(kRunSpins)) {
            continue;
        }
        w->EnableWindow(enable ? TRUE : FALSE);
    }
    // The loop has enabled every control; UpdateStatus then takes back those that do not suit the
    // catalogue, the zoom or a missing image. The reverse order would lose that.
    if (enable) {
        UpdateStatus();
    }
}

void CDlgZelMatching::RepaintSample()
{
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        // FALSE leaves the background unerased, which avoids a flash before the picture is drawn
        // again.
        area->Invalidate(FALSE);
    }
}

void CDlgZelMatching::UpdateZoomText()
{
    SetDlgItemText(IDC_MATCHING_ZOOM_TEXT, ZoomText(m_dMag));
}

// Fitting, zooming and ShowImage all come through here, so the zoom text and the buttons follow
// each change of m_dMag.
void CDlgZelMatching::SetMagnification(double mag, int center)
{
    ApplyMagnification(mag, center);
    UpdateZoomText();
    UpdateStatus();
}

void CDlgZelMatching::ShowImage(int fit)
{
    SetCurrentImage(m_pMatchImage);
    InitSample(1);
    MakeSampleImage();
    // Without a sample picture there is nothing to magnify; the controls are updated and the area
    // is repainted empty.
    if (!m_pSampleImage) {
        UpdateStatus();
        RepaintSample();
        return;
    }
    if (fit) {
        OnFitToFrame();
    } else {
        SetMagnification(m_dMag, 1);
    }
}

void CDlgZelMatching::OnZoomIn()
{
    // The next step is sought from the actual magnification and not from m_nZoom, because fitting
    // may leave a value between two steps and does not touch m_nZoom.
    const int step = NextZoomStep(m_dMag, 1);
    if (step >= 0) {
        m_nZoom = step;
        SetMagnification(kZoomSteps[step], 0);
    }
}

void CDlgZelMatching::OnZoomOut()
{
    const int step = NextZoomStep(m_dMag, 0);
    if (step >= 0) {
        m_nZoom = step;
        SetMagnification(kZoomSteps[step], 0);
    }
}

void CDlgZelMatching::OnFitToFrame()
{
    const double mag = FitMagnification();
    // A result of 0 or less means no usable fit, and the present magnification stays.
    if (mag > 0.0) {
        SetMagnification(mag, 1);
    }
}

void CDlgZelMatching::OnBrowseUsno()
{
    // Reads the fields first; the UpdateData(FALSE) below rewrites the whole dialog and would wipe
    // out entries not yet fetched. OnBrowseExtCat does the same.
    if (!UpdateData(TRUE)) {
        return;
    }
    const CString folder =
        CFolderBrowser::BrowseForFolder(m_hWnd, m_strUsnoPath, Text(IDS_D01_DESKTOP), Text(IDS_D01_SELECT_FOLDER), 0);
    // An empty answer, as after a cancel, keeps the old folder.
    if (!folder.IsEmpty()) {
        m_strUsnoPath = folder;
        UpdateData(FALSE);
    }
}

void CDlgZelMatching::OnBrowseExtCat()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    char path[260] = {};
    if (COmbImageIO::GetOpenCatFileName(path, static_cast<int>(sizeof path))) {
        m_strExtCatFile = path;
        UpdateData(FALSE);
    }
}

void CDlgZelMatching::OnSelchangeUnit()
{
    // Must be taken before UpdateData, which replaces m_nUnit with the new choice while the size
    // fields still hold numbers in the old unit. From degrees to arcminutes, 1.5 / 1 * 60 shows
    // 90.
    const double factor = UnitFactor();
    if (!UpdateData(TRUE)) {
        return;
    }
    // The same field in the new unit.
    m_dFieldW = m_dFieldW / factor * UnitFactor();
    m_dFieldH = m_dFieldH / factor * UnitFactor();
    UpdateData(FALSE);
}

void CDlgZelMatching::OnDeltaposSpin(int spinId, int delta)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    // Only the direction of the spin is used, so a larger delta still moves one step.
    const double sign = delta > 0 ? 1.0 : -1.0;
    const int step = delta > 0 ? 1 : -1;
    switch (spinId) {
    case IDC_MATCHING_RA_H_SPIN: m_nRaH += step; break;
    case IDC_MATCHING_RA_M_SPIN: m_nRaM += step; break;
    case IDC_MATCHING_RA_S_SPIN: m_dRaS += 0.1 * sign; break;
    case IDC_MATCHING_DEC_D_SPIN: m_nDecD += step; break;
    case IDC_MATCHING_DEC_M_SPIN: m_nDecM += step; break;
    case IDC_MATCHING_DEC_S_SPIN: m_dDecS += 0.1 * sign; break;
    // The size moves by 0.1 of the unit shown, so one click is far finer in arcseconds than in
    // degrees.
    case IDC_MATCHING_WIDTH_SPIN: m_dFieldW += 0.1 * sign; break;
    case IDC_MATCHING_HEIGHT_SPIN: m_dFieldH += 0.1 * sign; break;
    case IDC_MATCHING_LIMIT_MAG_SPIN: m_dLimitMag += 0.5 * sign; break;
    case IDC_MATCHING_MAX_RESIDUAL_SPIN: m_dMaxResidual += 0.1 * sign; break;
    case IDC_MATCHING_STAR_COUNT_SPIN: m_nStarCount += step; break;
    default: return;
    }
    // Values stop at their ends and do not carry: 59 minutes plus one stays 59. The limits apply
    // to these fields on every click, whichever spin was used, so a typed value out of range is
    // pulled in as well.
    m_nRaH = std::clamp(m_nRaH, 0, 23);
    m_nRaM = std::clamp(m_nRaM, 0, 59);
    m_nDecM = std::clamp(m_nDecM, 0, 59);
    m_dRaS = std::clamp(m_dRaS, 0.0, stepcheck::kMaxRaSeconds);
    m_nDecD = std::clamp(m_nDecD, 0, 89);
    m_dDecS = std::clamp(m_dDecS, 0.0, stepcheck::kMaxDecSeconds);
    // Sizes are held only from below; a size of 0 or one over the upper limit is left for
    // CheckValue to refuse.
    m_dFieldW = std::max(0.0, m_dFieldW);
    m_dFieldH = std::max(0.0, m_dFieldH);
    m_dMaxResidual = std::clamp(m_dMaxResidual, kMinResidual, kMaxResidual);
    UpdateData(FALSE);
}

void CDlgZelMatching::DrawSampleImage(CDC* dc)
{
    // The base draws the picture first, so the circles lie on top of it.
    CZelSampleDialog::DrawSampleImage(dc);
    if (!m_bMatched || !dc || !dc->GetPainter() || !m_pWorkImage || !m_bBitmapReady) {
        return;
    }
    CWnd* control = GetDlgItem(IDC_SAMPLE_AREA);
    if (!control || !control->IsWindowEnabled()) {
        return;
    }
    // The image on screen: the sample magnified about the area's centre.
    const CPoint centre = m_rectSample.CenterPoint();
    CRect frame = m_rectSampleRect;
    MagnifyRect(centre, &frame, m_dMag);
    // Clips to the part of the magnified picture that lies inside the sample area, so circles near
    // the edge do not spill onto the dialog; with no overlap there is nothing to draw.
    if (!frame.IntersectRect(frame, m_rectSample)) {
        return;
    }
    QPainter& painter = *dc->GetPainter();
    // Paired with restore below, so the clip, pen and brush do not affect whatever is painted
    // next.
    painter.save();
    painter.setClipRect(QRect(frame.left, frame.top, frame.Width(), frame.Height()), Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    // The circle grows with the zoom, 10 image pixels plus one on screen: radius 6 at 50 percent,
    // 21 at 200 percent.
    const int radius = static_cast<int>(std::lround(m_dMag * 10.0)) + 1;
    const double hw = m_rectSample.Width() / 2;
    const double hh = m_rectSample.Height() / 2;
    // The result file is read anew on every paint, so the circles follow the file without a stored
    // copy.
    for (const ResultMark& mark : ReadResultMarks()) {
        // Takes off the scroll position, then scales about the middle of the area. With x = 300,
        // scroll 100, half width 120 and magnification 2: 120 + (300 - 100 - 120) * 2 = 280 from
        // the left edge. It must match the scaling of the picture, or the circles leave their
        // stars.
        const int x = m_rectSample.left + static_cast<int>(hw + (mark.x - m_nHPos - hw) * m_dMag);
        const int y = m_rectSample.top + static_cast<int>(hh + (mark.y - m_nVPos - hh) * m_dMag);
        painter.setPen(QColor(GetRValue(mark.color), GetGValue(mark.color), GetBValue(mark.color)));
        painter.drawEllipse(QPoint(x, y), radius, radius);
    }
    painter.restore();
}

BOOL CDlgZelMatching::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_MATCHING_ZOOM_IN: OnZoomIn(); return TRUE;
        case IDC_MATCHING_ZOOM_OUT: OnZoomOut(); return TRUE;
        case IDC_MATCHING_FIT: OnFitToFrame(); return TRUE;
        case IDC_MATCHING_USNO_BROWSE: OnBrowseUsno(); return TRUE;
        case IDC_MATCHING_EXT_BROWSE: OnBrowseExtCat(); return TRUE;
        case IDC_MATCHING_GSC:
        case IDC_MATCHING_USNO:
        case IDC_MATCHING_EXTERNAL:
        case IDC_MATCHING_DISTORTION:
            // Brings the new choice into m_nCatalogue, which UpdateStatus reads to enable the
            // matching path fields.
            UpdateData(TRUE);
            UpdateStatus();
            return TRUE;
        default: break;
        }
    }
    if (id == IDC_MATCHING_UNIT && code == CBN_SELCHANGE) {
        OnSelchangeUnit();
        return TRUE;
    }
    return CZelSampleDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelMatching::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_STAR_DETECTION:
    case WM_MATCHING:
    case WM_PAIRING:
        // The result goes straight back to the solver as its answer, so it must not be replaced by
        // that of the base class.
        return OnLocatorProgress(message, static_cast<int>(wParam));
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == UDN_DELTAPOS) {
            OnDeltaposSpin(static_cast<int>(hdr->idFrom), reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            // A nonzero answer keeps the spin control from moving its own position; the value
            // lives in the dialog's members and was changed above.
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return CZelSampleDialog::WindowProc(message, wParam, lParam);
}
