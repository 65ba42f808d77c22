#include "CCommandDlg.h"

#include "CComboBox.h"
#include "CDataExchange.h"
#include "CQuorv.h"
#include "CRegistry.h"
#include "ChartResource.h"
#include "DataExchange.h"
#include "Kernel.h"
#include "MessageBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
constexpr const char* kPlacementSection = "Dialog\\Command";
constexpr const char* kPlacementValue = "WindowPos";
}  // namespace

CCommandDlg::CCommandDlg(CQuorv* control, CWnd* parent) : CDialog(IDD_COMMAND, parent), m_pControl(control) {}

BOOL CCommandDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_history.Reset();
    m_history.Load();
    CRegistry::Read(kPlacementSection, kPlacementValue, static_cast<CDialog*>(this));
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_COMMAND_TEXT));
    if (combo) {
        if (auto* box = qobject_cast<QComboBox*>(combo->GetWidget()); box && box->lineEdit()) {
            box->lineEdit()->setMaxLength(1024);
        }
    }
    m_bKeepHistory = m_history.GetEnable() ? 1 : 0;
    for (int i = 0; i < m_history.GetCount(); ++i) {
        CString text;
        if (m_history.GetAt(i, text) >= 0 && !text.IsEmpty() && combo) {
            combo->AddString(text);
        }
    }
    if (combo && combo->GetCount() > 0) {
        combo->SetCurSel(0);
    }
    if (CWnd* reply = GetDlgItem(IDC_COMMAND_REPLY)) {
        if (auto* box = qobject_cast<QPlainTextEdit*>(reply->GetWidget())) {
            box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        }
    }
    SetDlgItemText(IDC_COMMAND_REPLY, "");
    if (combo) {
        combo->GetWindowText(m_strCommand);
    }
    UpdateData(FALSE);
    // The recalled statement is selected, so typing replaces it.
    if (combo) {
        combo->SetEditSel(0, -1);
    }
    return TRUE;
}

void CCommandDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_COMMAND_KEEP, m_bKeepHistory);
    DDX_Text(pDX, IDC_COMMAND_TEXT, m_strCommand);
}

void CCommandDlg::OnOK()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    const CString reply = m_pControl ? m_pControl->Execute(m_strCommand) : CString();
    // What the chart did not take (an unknown word, a value of the wrong
    // form) is said, and the statement stays for the user to mend.
    const CString refused = m_pControl ? m_pControl->Execute("? Ombrelar.Refused") : CString();
    m_history.SetEnable(m_bKeepHistory != 0);
    m_history.Add(m_strCommand);
    m_history.Save();
    const bool query = m_strCommand.GetLength() > 0 && m_strCommand.GetString()[0] == '?';
    // The reply field answers this statement: a query's reply, nothing for
    // any other (no earlier reply stays beside it).
    SetDlgItemText(IDC_COMMAND_REPLY, query ? reply : CString());
    if (!refused.IsEmpty()) {
        if (m_pControl) {
            m_pControl->Invalidate();  // what the chart took shows at once
        }
        CString text;
        text.Format(IDS_COMMAND_REFUSED, refused.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_COMMAND_TEXT))) {
            combo->SetEditSel(0, -1);
        }
        return;
    }
    if (query) {
        return;
    }
    if (GetKeyState(VK_CONTROL) & 0x8000) {
        if (m_pControl) {
            m_pControl->Execute("Show Ombrelar");
        }
        return;
    }
    m_history.RemoveAll();
    CRegistry::Write(kPlacementSection, kPlacementValue, static_cast<CDialog*>(this));
    EndDialog(IDOK);
}

void CCommandDlg::OnCancel()
{
    m_history.RemoveAll();
    EndDialog(IDCANCEL);
}
