/*
 * Offers the searches under the root that have an observation file and previews the selected one's
 * note and observation time. OnInitDialog fills the list, DoDataExchange ties its selection to
 * m_strID by text, and OnSelchangeSearch opens that project to fill the two preview texts. The
 * list has to be filled before UpdateData(FALSE), or a preset m_strID finds no row.
 */
#include "CDlgZelSelectSearch.h"

#include "AstroCalendar.h"
#include "CListBox.h"
#include "COmbImageIO.h"
#include "CZelFile.h"
#include "D01Resource.h"
#include "DataExchange.h"
#include "DialogTemplate.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "Dialog\\SelectSearch";
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;

const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "探索ID(&I)：", kLabel, 7, 7, 60, 8},
    {IDC_SELECT_SEARCH_LIST, DialogItemKind::ListBox, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 18, 80, 110},
    {0xFFFF, DialogItemKind::Static, "観測時刻：", kLabel, 95, 18, 60, 8},
    {IDC_SELECT_SEARCH_SPAN, DialogItemKind::Static, "", kLabel, 95, 30, 200, 8},
    {0xFFFF, DialogItemKind::Static, "ﾒﾓ：", kLabel, 95, 48, 60, 8},
    {IDC_SELECT_SEARCH_NOTE, DialogItemKind::Static, "", kLabel, 95, 60, 200, 40},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 191, 114, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 245, 114, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_SELECT_SEARCH, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 302, 135, "探索選択",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgZelSelectSearch::CDlgZelSelectSearch(CWnd* parent) : CZelDialog(IDD_ZEL_SELECT_SEARCH, parent) {}

CDlgZelSelectSearch::~CDlgZelSelectSearch()
{
    DestroyWindow();
}

void CDlgZelSelectSearch::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kKey);
}

BOOL CDlgZelSelectSearch::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    CString root = m_strRoot;
    // "/data//" becomes "/data", while a lone "/" stays because of the length test. The result is
    // stored back because OnSelchangeSearch builds file names from m_strRoot.
    while (root.GetLength() > 1 && (root[root.GetLength() - 1] == '/' || root[root.GetLength() - 1] == '\\')) {
        root = root.Left(root.GetLength() - 1);
    }
    m_strRoot = root;
    std::vector<std::string> ids;
    std::error_code ec;
    // With ec, a missing Search folder gives an empty list instead of an exception, and an error
    // midway keeps the IDs found so far. typeError is separate so that one unreadable entry is
    // skipped without ending the loop.
    for (std::filesystem::directory_iterator it(root.str() + "/Search", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) {
            continue;
        }
        const std::string id = it->path().filename().string();
        if (COmbImageIO::IsFileExist(GetObsFileName(root, CString(id)))) {
            ids.push_back(id);
        }
    }
    // Directory order is unspecified. The sort compares bytes, so "B1" comes before "a1".
    std::sort(ids.begin(), ids.end());
    if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SELECT_SEARCH_LIST))) {
        for (const std::string& id : ids) {
            list->AddString(id.c_str());
        }
    }
    UpdateData(FALSE);
    // This call starts by reading m_strID back from the list, so the selection must be set first.
    // A preset ID that is not listed becomes empty here.
    OnSelchangeSearch();
    return TRUE;
}

void CDlgZelSelectSearch::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_SELECT_SEARCH_LIST))) {
        if (pDX->m_bSaveAndValidate) {
            const int selected = list->GetCurSel();
            m_strID.Empty();
            if (selected != LB_ERR) {
                list->GetText(selected, m_strID);
            }
        } else {
            // Stays -1 when m_strID is empty or not listed, and SetCurSel(-1) clears the
            // selection.
            int found = -1;
            for (int i = 0; i < list->GetCount() && found < 0; ++i) {
                CString text;
                list->GetText(i, text);
                if (!m_strID.IsEmpty() && text == m_strID) {
                    found = i;
                }
            }
            list->SetCurSel(found);
        }
    }
    DDX_Text(pDX, IDC_SELECT_SEARCH_SPAN, m_strSpan);
    DDX_Text(pDX, IDC_SELECT_SEARCH_NOTE, m_strNote);
}

void CDlgZelSelectSearch::OnSelchangeSearch()
{
    // This also reads the old preview texts back into their members, so they are emptied only
    // afterwards; a project that cannot be opened then shows blanks.
    UpdateData(TRUE);
    m_strSpan.Empty();
    m_strNote.Empty();
    if (!m_strID.IsEmpty()) {
        CZelFile project;
        if (project.Open(GetZelFileName(m_strRoot, m_strID))) {
            m_strNote = project.m_Param.m_Note;
            const int n = project.m_Image.GetSize();
            // A span needs two images; with none or one the text stays blank. First and last go by
            // position in the project, not by comparing times.
            if (n > 1) {
                const double first = project.m_Image[0].m_Jd;
                const double last = project.m_Image[n - 1].m_Jd;
                int y1 = 0;
                int m1 = 0;
                double d1 = 0.0;
                int y2 = 0;
                int m2 = 0;
                double d2 = 0.0;
                JdToDate(first, &y1, &m1, &d1);
                JdToDate(last, &y2, &m2, &d2);
                // Julian dates count days, so the factor 1440 gives minutes: a difference of
                // 0.0625 is 90 minutes.
                m_strSpan.Format(IDS_D01_SEARCH_SPAN, y1, m1, d1, m2, d2, (last - first) * 1440.0);
            }
        }
    }
    UpdateData(FALSE);
}

BOOL CDlgZelSelectSearch::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SELECT_SEARCH_LIST) {
        if (HIWORD(wParam) == LBN_SELCHANGE) {
            OnSelchangeSearch();
            return TRUE;
        }
        // A double click takes the same path as the OK button.
        if (HIWORD(wParam) == LBN_DBLCLK) {
            OnOK();
            return TRUE;
        }
    }
    return CZelDialog::OnCommand(wParam, lParam);
}
