#include "DataExchange.h"

#include "CButton.h"
#include "CLocale.h"
#include "CWnd.h"
#include "MessageBox.h"
#include "StringTable.h"

#include <cerrno>
#include <climits>
#include <cmath>

namespace {

// The framework's own texts.
const StringTableEntry kFrameworkStrings[] = {
    {AFX_IDP_PARSE_INT, "整数を入力してください。"},
    {AFX_IDP_PARSE_REAL, "数値を入力してください。"},
};
const CStringTableRegistration registration(kFrameworkStrings);

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p)) {
        ++p;
    }
    return p;
}

bool ParseInt(const char* text, int* out)
{
    const char* p = SkipBlanks(text);
    if (*p == '\0') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long v = clocale_io::StrToL(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX || *SkipBlanks(end) != '\0') {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

bool ParseDouble(const char* text, double* out)
{
    const char* p = SkipBlanks(text);
    if (*p == '\0') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double v = clocale_io::StrToD(p, &end);
    if (end == p || !std::isfinite(v) || *SkipBlanks(end) != '\0') {
        return false;
    }
    *out = v;
    return true;
}

void FailWithMessage(CDataExchange* pDX, UINT messageId)
{
    AfxMessageBox(messageId, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}

bool IsRadioButton(CWnd* w)
{
    auto* button = dynamic_cast<CButton*>(w);
    return button && button->GetButtonStyle() == BS_AUTORADIOBUTTON;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    CWnd* control = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        control->GetWindowText(value);
    } else {
        control->SetWindowText(value);
    }
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    CWnd* control = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        int v = 0;
        if (!ParseInt(text, &v)) {
            FailWithMessage(pDX, AFX_IDP_PARSE_INT);
        }
        value = v;
    } else {
        control->SetWindowText(clocale_io::Format("%d", value).c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int id, double& value)
{
    CWnd* control = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        double v = 0;
        if (!ParseDouble(text, &v)) {
            FailWithMessage(pDX, AFX_IDP_PARSE_REAL);
        }
        value = v;
    } else {
        control->SetWindowText(clocale_io::Format("%.15g", value).c_str());
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(pDX->m_pDlgWnd->IsDlgButtonChecked(id));
    } else {
        pDX->m_pDlgWnd->CheckDlgButton(id, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
}

void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    CWnd* first = pDX->PrepareCtrl(id);
    if (!IsRadioButton(first)) {
        pDX->Fail();
    }
    if (pDX->m_bSaveAndValidate) {
        value = -1;
    }
    int index = 0;
    for (CWnd* w = first; w && IsRadioButton(w); w = w->GetWindow(GW_HWNDNEXT), ++index) {
        if (w != first && (w->GetStyle() & WS_GROUP)) {
            break;
        }
        auto* button = static_cast<CButton*>(w);
        if (pDX->m_bSaveAndValidate) {
            if (button->GetCheck() == BST_CHECKED && value == -1) {
                value = index;
            }
        } else {
            button->SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}
