#include "CDlgIdentify.h"

#include "CDlgIdentifyEditName.h"
#include "CDlgProgress.h"
#include "CLocale.h"
#include "CMPChecker.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "DialogTemplate.h"
#include "FrameDefs.h"
#include "IdentifyNames.h"
#include "IdentifyReports.h"
#include "IdentifyResource.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "ShellOpen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <set>
#include <string>

namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The settings section and value of the next personal number.
constexpr const char* kSettingSection = "Setting";
constexpr const char* kPersonalNoValue = "PersonalCodeNo";
// The fixed-pitch face of the list and the orbit text.
constexpr const char* kFixedFace = "ＭＳ ゴシック";
// The kit's progress window.
constexpr UINT kProgressTemplate = 7013;
// The smallest pixel size the list's face is made to fit its columns.
constexpr LONG kSmallestListFont = 8;
// The marks of column 0: an uncertain orbit (one least squares did not
// fit, or one its lines leave free); a result that shares a detection with
// a better-fitting one.
constexpr char kUncertainMark = '?';
constexpr char kSharedMark = '=';
// What the marks mean, under the list.
constexpr const char* kLegend = "?：不確かな軌道（理由は下の軌道表示）　=：上のより良く合う結果と検出天体を共有";

// The labels stand over the columns of the rows as a fixed-pitch font of
// the dialog's size sets them (4 dialog units a character), measured from
// the frame, whose left edge is where the rows' text begins.
const DialogItemTemplate kItems[] = {
    {IDC_IDENTIFY_FRAME, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFT, 20, 5, 332, 10},
    {IDC_IDENTIFY_LABEL_NAME, DialogItemKind::Static, "天体名", kLabel, 32, 6, 60, 8},
    {IDC_IDENTIFY_LABEL_OBJECTS, DialogItemKind::Static, "検出天体", kLabel, 96, 6, 100, 8},
    {IDC_IDENTIFY_LABEL_ECCENTRICITY, DialogItemKind::Static, "離心率", kLabel, 272, 6, 34, 8},
    {IDC_IDENTIFY_LABEL_RESIDUAL, DialogItemKind::Static, "平均残差", kLabel, 308, 6, 40, 8},
    {IDC_IDENTIFY_LIST, DialogItemKind::ListBox, "",
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 7, 16, 345, 102},
    {IDC_IDENTIFY_LEGEND, DialogItemKind::Static, kLegend, kLabel, 9, 120, 343, 9},
    {IDC_IDENTIFY_TEXT, DialogItemKind::Edit, "",
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 7, 132, 345, 191},
    {IDC_IDENTIFY_ALL_ON, DialogItemKind::Button, "すべてｵﾝ(&N)", kButton, 360, 16, 84, 14},
    {IDC_IDENTIFY_ALL_OFF, DialogItemKind::Button, "すべてｵﾌ(&F)", kButton, 360, 33, 84, 14},
    {IDC_IDENTIFY_SET_NAMES, DialogItemKind::Button, "天体名設定(&A)", kButton, 360, 56, 84, 14},
    {IDC_IDENTIFY_CLEAR_NAMES, DialogItemKind::Button, "天体名解除(&U)", kButton, 360, 73, 84, 14},
    {IDC_IDENTIFY_EDIT_NAME, DialogItemKind::Button, "天体名/種別の編集(&E)", kButton, 360, 90, 84, 14},
    {IDC_IDENTIFY_CHECKER, DialogItemKind::Button, "小惑星ﾁｪｯｶｰ(&M)", kButton, 360, 113, 84, 14},
    {IDC_IDENTIFY_PRINT, DialogItemKind::Button, "印刷(&P)", kButton, 360, 136, 84, 14},
    {IDC_IDENTIFY_COPY, DialogItemKind::Button, "ｺﾋﾟｰ(&C)", kButton, 360, 153, 84, 14},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 360, 275, 84, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", kButton, 360, 292, 84, 14},
    {ID_HELP, DialogItemKind::Button, "ﾍﾙﾌﾟ(&H)", kButton, 360, 309, 84, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_IDENTIFY, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 451, 330, "軌道決定/同定結果",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

CString Trimmed(const CString& text)
{
    CString t = text;
    t.TrimRight();
    return t;
}

// Columns first..last (from 0) of a row.
CString RowColumns(const CString& row, int first, int last)
{
    if (row.GetLength() <= first) {
        return CString();
    }
    return row.Mid(first, std::min(last, row.GetLength() - 1) - first + 1);
}

int LeftEdge(CWnd* wnd)
{
    RECT rect{};
    if (wnd) {
        wnd->GetWindowRect(&rect);
    }
    return rect.left;
}

}  // namespace

CDlgIdentify::CDlgIdentify(CWnd* parent) : CZelDialog(IDD_IDENTIFY, parent) {}

CDlgIdentify::~CDlgIdentify()
{
    DestroyWindow();
}

void CDlgIdentify::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kSettingsKey);
}

CString CDlgIdentify::FormatRow(const CElmObs& result, const char* name)
{
    const double e = result.m_Elm.e;
    std::string eccentricity;
    if (std::fabs(e) < 1e-30) {
        eccentricity = " 0.0    ";
    } else if (std::fabs(e - 1.0) < 1e-30) {
        eccentricity = " 1.0    ";
    } else {
        eccentricity = clocale_io::Format("%8.5f", e);
    }
    // Column 0 marks an uncertain orbit: not fitted to every observation,
    // or one the lines leave free (the orbit text says why); else a result
    // that shares a detection with a better-fitting one. The legend under
    // the list says so.
    const char mark = result.Uncertain()              ? kUncertainMark
                      : result.m_bSharesDetection ? kSharedMark
                                                  : ' ';
    return CString(clocale_io::Format("%c%c %-15.15s %-43.43s %-8.8s %7.1f", mark, result.m_Elm.type,
                                      name ? name : "", result.m_Elm.m_strName.GetString(), eccentricity.c_str(),
                                      result.m_dMeanResidual));
}

BOOL CDlgIdentify::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_IDENTIFY_LIST, this);
    // The fixed-pitch face in the size of each control's own font.
    auto fixed = [](CWnd* control, CFont& font) {
        if (!control || !control->GetFont()) {
            return;
        }
        LOGFONT lf;
        control->GetFont()->GetLogFont(&lf);
        lf.lfCharSet = SHIFTJIS_CHARSET;
        lf.lfWeight = FW_NORMAL;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::strncpy(lf.lfFaceName, kFixedFace, LF_FACESIZE - 1);
        font.CreateFontIndirect(&lf);
        control->SetFont(&font);
    };
    fixed(&m_list, m_fontList);
    fixed(GetDlgItem(IDC_IDENTIFY_TEXT), m_fontText);

    const int count = m_pResults ? m_pResults->GetSize() : 0;
    m_index.resize(static_cast<std::size_t>(count));
    std::iota(m_index.begin(), m_index.end(), 0);
    // Best mean residual first; a result without one (negative) last.
    std::stable_sort(m_index.begin(), m_index.end(), [this](int a, int b) {
        const double ra = (*m_pResults)[a]->m_dMeanResidual;
        const double rb = (*m_pResults)[b]->m_dMeanResidual;
        if ((ra < 0.0) != (rb < 0.0)) {
            return rb < 0.0;
        }
        return ra < rb;
    });
    for (int row = 0; row < count; ++row) {
        m_list.AddString(FormatRow(*(*m_pResults)[m_index[static_cast<std::size_t>(row)]], ""));
        m_list.SetCheck(row, 1);
    }

    const int frame = LeftEdge(GetDlgItem(IDC_IDENTIFY_FRAME));
    const int name = LeftEdge(GetDlgItem(IDC_IDENTIFY_LABEL_NAME)) - frame;
    const int objects = LeftEdge(GetDlgItem(IDC_IDENTIFY_LABEL_OBJECTS)) - frame;
    const int eccentricity = LeftEdge(GetDlgItem(IDC_IDENTIFY_LABEL_ECCENTRICITY)) - frame;
    const int residual = LeftEdge(GetDlgItem(IDC_IDENTIFY_LABEL_RESIDUAL)) - frame;
    m_list.SetColumnOffsets(name, objects, eccentricity, residual);
    // The labels leave each column room for its characters at 4 dialog
    // units a character. A face of a Linux desktop may draw them wider, and
    // a column would then run into the next: the list's face is made
    // smaller until the name, the designations and the eccentricity each fit
    // before the next label.
    auto fits = [&]() {
        const int width = m_list.GetTextWidth("0");
        return width <= 0 || (15 * width <= objects - name && 42 * width <= eccentricity - objects &&
                              8 * width <= residual - eccentricity);
    };
    if (m_fontList.IsCreated() && !fits()) {
        LOGFONT lf;
        m_fontList.GetLogFont(&lf);
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::strncpy(lf.lfFaceName, kFixedFace, LF_FACESIZE - 1);
        for (LONG height = -lf.lfHeight - 1; height >= kSmallestListFont && !fits(); --height) {
            lf.lfHeight = -height;
            m_fontList.DeleteObject();
            m_fontList.CreateFontIndirect(&lf);
            m_list.SetFont(&m_fontList);
        }
    }
    if (count > 0) {
        m_list.SetCurSel(0);
        ShowSelectedOrbit();
    }
    m_nNextNo = m_pJob ? m_pJob->m_nPersonalNo : 0;
    UpdateButtons();
    return TRUE;
}

BOOL CDlgIdentify::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == IDC_IDENTIFY_LIST) {
        if (code == LBN_SELCHANGE) {
            ShowSelectedOrbit();
        } else if (code == CLBN_CHKCHANGE) {
            OnCheckChange();
        } else if (code == LBN_DBLCLK) {
            OnEditName();
        }
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_IDENTIFY_EDIT_NAME: OnEditName(); return TRUE;
        case IDC_IDENTIFY_SET_NAMES: OnSetNames(); return TRUE;
        case IDC_IDENTIFY_CLEAR_NAMES: OnClearNames(); return TRUE;
        case IDC_IDENTIFY_ALL_ON: OnAllOn(); return TRUE;
        case IDC_IDENTIFY_ALL_OFF: OnAllOff(); return TRUE;
        case IDC_IDENTIFY_CHECKER: OnChecker(); return TRUE;
        case IDC_IDENTIFY_PRINT: OnPrint(); return TRUE;
        case IDC_IDENTIFY_COPY: OnCopy(); return TRUE;
        case ID_HELP: ::SendMessage(GetMainWindow(), WM_COMMAND, ID_HELP, 0); return TRUE;
        default: break;
        }
    }
    return CZelDialog::OnCommand(wParam, lParam);
}

int CDlgIdentify::GetRowCount() const
{
    return static_cast<int>(m_index.size());
}

CString CDlgIdentify::GetRowName(int row) const
{
    CString text;
    if (m_list.GetText(row, text) == LB_ERR) {
        return CString();
    }
    return Trimmed(RowColumns(text, 3, 17));
}

CElmObs* CDlgIdentify::GetRowResult(int row) const
{
    if (!m_pResults || row < 0 || row >= GetRowCount()) {
        return nullptr;
    }
    return (*m_pResults)[m_index[static_cast<std::size_t>(row)]];
}

bool CDlgIdentify::IsAutoName(const char* name) const
{
    return m_pJob && IdentifyNames::IsAutoName(name, m_pJob->m_strPersonalCode);
}

void CDlgIdentify::ReplaceRow(int row, const CString& text)
{
    const int check = m_list.GetCheck(row);
    const int selected = m_list.GetCurSel();
    m_list.DeleteString(static_cast<UINT>(row));
    m_list.InsertString(row, text);
    m_list.SetCheck(row, check);
    m_list.SetCurSel(selected);
}

void CDlgIdentify::SetRowName(int row, const char* name)
{
    CString text;
    if (m_list.GetText(row, text) == LB_ERR) {
        return;
    }
    const CString field(clocale_io::Format("%-15.15s", name ? name : ""));
    ReplaceRow(row, text.Left(3) + field + text.Mid(18));
}

void CDlgIdentify::SetRowType(int row, char type)
{
    CString text;
    if (m_list.GetText(row, text) == LB_ERR || text.GetLength() < 2) {
        return;
    }
    text.SetAt(1, type);
    ReplaceRow(row, text);
}

void CDlgIdentify::UpdateButtons()
{
    int ticked = 0;
    for (int row = 0; row < GetRowCount(); ++row) {
        ticked += m_list.GetCheck(row) ? 1 : 0;
    }
    for (int id : {IDC_IDENTIFY_SET_NAMES, IDC_IDENTIFY_CLEAR_NAMES, IDC_IDENTIFY_EDIT_NAME, IDC_IDENTIFY_ALL_OFF}) {
        if (CWnd* button = GetDlgItem(id)) {
            button->EnableWindow(ticked > 0);
        }
    }
    if (CWnd* button = GetDlgItem(IDC_IDENTIFY_ALL_ON)) {
        button->EnableWindow(ticked < GetRowCount());
    }
}

void CDlgIdentify::ShowSelectedOrbit()
{
    const int row = m_list.GetCurSel();
    const CElmObs* result = row == LB_ERR ? nullptr : GetRowResult(row);
    if (!result) {
        SetDlgItemText(IDC_IDENTIFY_TEXT, "");
        return;
    }
    CString text = IdentifyReports::FormatOrbitText(*result);
    text.TrimRight();
    SetDlgItemText(IDC_IDENTIFY_TEXT, text);
    if (CWnd* button = GetDlgItem(IDC_IDENTIFY_EDIT_NAME)) {
        button->EnableWindow(m_list.GetCheck(row) ? TRUE : FALSE);
    }
}

bool CDlgIdentify::HasPersonalCode() const
{
    if (!m_pJob) {
        return false;
    }
    CString code = m_pJob->m_strPersonalCode;
    code.Trim();
    return !code.IsEmpty();
}

void CDlgIdentify::Renumber()
{
    // Without a personal code there are no automatic names: the user names
    // each object (the search menu said so before the run).
    if (!HasPersonalCode()) {
        return;
    }
    m_nNextNo = m_pJob->m_nPersonalNo;
    for (int row = 0; row < GetRowCount(); ++row) {
        const CString name = GetRowName(row);
        if (m_list.GetCheck(row) && (name.IsEmpty() || IsAutoName(name))) {
            SetRowName(row, IdentifyNames::MakeAutoName(m_pJob->m_strPersonalCode, m_nNextNo++));
        }
    }
}

void CDlgIdentify::OnSetNames()
{
    if (!HasPersonalCode()) {
        AfxMessageBox(IDS_IDENTIFY_NO_PERSONAL_CODE, MB_OK | MB_ICONINFORMATION);
        return;
    }
    Renumber();
    m_list.Invalidate();
}

void CDlgIdentify::OnClearNames()
{
    for (int row = 0; row < GetRowCount(); ++row) {
        if (IsAutoName(GetRowName(row))) {
            SetRowName(row, "");
        }
    }
    m_nNextNo = m_pJob ? m_pJob->m_nPersonalNo : 0;
}

void CDlgIdentify::OnAllOn()
{
    for (int row = 0; row < GetRowCount(); ++row) {
        m_list.SetCheck(row, 1);
    }
    m_list.Invalidate();
    UpdateButtons();
}

void CDlgIdentify::OnAllOff()
{
    for (int row = 0; row < GetRowCount(); ++row) {
        m_list.SetCheck(row, 0);
    }
    OnClearNames();
    m_list.Invalidate();
    UpdateButtons();
}

void CDlgIdentify::OnCheckChange()
{
    UpdateButtons();
    const int row = m_list.GetCurSel();
    if (row != LB_ERR && !m_list.GetCheck(row) && IsAutoName(GetRowName(row))) {
        SetRowName(row, "");
        Renumber();
    }
}

void CDlgIdentify::OnEditName()
{
    const int row = m_list.GetCurSel();
    if (row == LB_ERR) {
        SetDlgItemText(IDC_IDENTIFY_TEXT, "");
        return;
    }
    CElmObs* result = GetRowResult(row);
    if (!m_list.GetCheck(row) || !result) {
        return;
    }
    CDlgIdentifyEditName dialog(this);
    const CString oldName = GetRowName(row);
    dialog.m_strName = oldName;
    // Every designation the result links: the list's column holds only the
    // first three.
    dialog.m_strIdentification = IdentifyReports::IdentificationText(result->m_Obs);
    dialog.m_cType = result->m_Elm.type;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    SetRowName(row, dialog.m_strName);
    result->m_Elm.type = dialog.m_cType;
    for (CMPCObs* obs : result->m_Obs) {
        if (obs) {
            obs->m_szLine[70] = dialog.m_cType == 'C' ? 'N' : 'V';
        }
    }
    SetRowType(row, dialog.m_cType);
    if (IsAutoName(oldName) && !IsAutoName(dialog.m_strName)) {
        Renumber();
    }
    m_list.SetCurSel(row);
}

void CDlgIdentify::OnChecker()
{
    if (AfxMessageBox(IDS_IDENTIFY_ASK_CHECKER, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
        return;
    }
    // One observation of each detected designation, and the faintest
    // magnitude among them.
    CMPCObsArray obs;
    std::set<std::string> seen;
    double faintest = -1.0;
    for (int row = 0; row < GetRowCount(); ++row) {
        const CElmObs* result = GetRowResult(row);
        if (!m_list.GetCheck(row) || !result) {
            continue;
        }
        for (const CMPCObs* o : result->m_Obs) {
            if (!o || !seen.insert(std::string(o->m_szLine, 12)).second) {
                continue;
            }
            obs.Add(new CMPCObs(*o));
            char* end = nullptr;
            const std::string magnitude(o->m_szLine + 65, 6);
            const double m = clocale_io::StrToD(magnitude.c_str(), &end);
            if (end != magnitude.c_str() && std::isfinite(m) && m >= faintest) {
                faintest = m;
            }
        }
    }
    const double limit = GetRowCount() == 0 || faintest < 1.0 ? 20.0 : faintest + 2.0;
    const CString path = CMPChecker::GetOutputPath();

    CWaitCursor wait;
    CMPChecker checker;
    // The progress window, an owned window that stays usable while the
    // dialog's controls are disabled, offers the cancel.
    CDlgProgress progress(this);
    progress.Create(0, this, kProgressTemplate);
    CString running;
    running.LoadString(IDS_IDENTIFY_CHECKER_RUNNING);
    progress.SetMessage(running);
    checker.SetCancelTest([&progress] { return progress.IsCanceled() != 0; });
    m_bQueryRunning = true;
    const int saved = path.IsEmpty() ? 0 : checker.Query(this, path, obs, limit);
    m_bQueryRunning = false;
    progress.DestroyWindow();
    if (!saved) {
        if (!checker.WasCanceled()) {
            AfxMessageBox(IDS_IDENTIFY_CHECKER_FAILED, MB_OK | MB_ICONEXCLAMATION);
        }
        return;
    }
    ShellOpenFile(path);
}

CString CDlgIdentify::GetReportText() const
{
    CString text;
    const int row = m_list.GetCurSel();
    if (const CElmObs* result = row == LB_ERR ? nullptr : GetRowResult(row)) {
        text = result->m_Elm.m_strName + "\r\n\r\n";
    }
    CString shown;
    GetDlgItemText(IDC_IDENTIFY_TEXT, shown);
    return text + shown + "\r\n";
}

void CDlgIdentify::OnPrint()
{
    PrintText(GetReportText());
}

void CDlgIdentify::OnCopy()
{
    CopyText(GetReportText());
}

void CDlgIdentify::OnOK()
{
    if (!m_pJob || !m_pResults) {
        return;
    }
    std::vector<CIdentifyWriter::Object> objects;
    for (int row = 0; row < GetRowCount(); ++row) {
        if (!m_list.GetCheck(row)) {
            continue;
        }
        const CString name = GetRowName(row);
        if (name.IsEmpty()) {
            AfxMessageBox(IDS_IDENTIFY_UNNAMED_ROW, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        objects.push_back({name, GetRowResult(row)});
    }
    if (objects.empty()) {
        AfxMessageBox(IDS_IDENTIFY_NOTHING_TO_SAVE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CIdentifyWriter writer(*m_pJob);
    if (!writer.Check(objects)) {
        return;
    }
    // The numbers given now are kept at once, so a name is never given
    // twice, whatever happens before the program stores its settings.
    if (m_nNextNo != m_pJob->m_nPersonalNo) {
        CRegistry::Write(kSettingSection, kPersonalNoValue, m_nNextNo);
    }
    // Every file or none: a save that could not be made was told, and the
    // dialog stays open with the user's names and ticks.
    CString summary;
    if (!writer.Save(objects, &summary)) {
        return;
    }
    m_pJob->m_nSavedObjects = writer.GetWrittenCount();
    ::SendMessage(GetMainWindow(), UM_PROJECT_CHANGED, 0, 0);
    m_pJob->m_nPersonalNo = m_nNextNo;
    AfxMessageBox(summary, MB_OK | MB_ICONINFORMATION);
    EndDialog(IDOK);
}

void CDlgIdentify::OnCancel()
{
    // Not while the checker is asked: its worker still uses the results.
    if (m_bQueryRunning) {
        return;
    }
    CZelDialog::OnCancel();
}

void CDlgIdentify::OnClose()
{
    if (m_bQueryRunning) {
        return;
    }
    CZelDialog::OnClose();
}

void CDlgIdentify::OnDestroy()
{
    CZelDialog::OnDestroy();
    m_index.clear();
}

int CDlgIdentifyResultView::ShowResults(CWnd* parent, CJobInfo& job, CElmObsArray& results, int searchCount)
{
    CDlgIdentify dialog(parent);
    dialog.m_pJob = &job;
    dialog.m_pResults = &results;
    dialog.m_nSearchCount = searchCount;
    return dialog.DoModal();
}
