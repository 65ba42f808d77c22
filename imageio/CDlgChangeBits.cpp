#include "CDlgChangeBits.h"

#include "DataExchange.h"
#include "IoDialogResource.h"

CDlgChangeBits::CDlgChangeBits(CWnd* parent) : CDialog(IDD_CHANGE_BITS, parent) {}

CDlgChangeBits::~CDlgChangeBits()
{
    DestroyWindow();
}

void CDlgChangeBits::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_CHANGE_BITS_CLIP, m_nMode);
}

void CDlgChangeBits::OnOK()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    if (m_nMode < 0) {
        m_nMode = 0;
    }
    EndDialog(IDOK);
}
