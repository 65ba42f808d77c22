#include "CDlgSaveSbig.h"

#include "CRegistry.h"
#include "DataExchange.h"
#include "IoDialogResource.h"

namespace {

constexpr const char* kKey = "Dialog\\SaveSbig";

}  // namespace

CDlgSaveSbig::CDlgSaveSbig(CWnd* parent) : CDialog(IDD_SAVE_SBIG, parent) {}

CDlgSaveSbig::~CDlgSaveSbig()
{
    DestroyWindow();
}

BOOL CDlgSaveSbig::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRegistry::Read(kKey, "Position", static_cast<CDialog*>(this));
    return TRUE;
}

void CDlgSaveSbig::DoDataExchange(CDataExchange* pDX)
{
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemText(IDC_SAVE_SBIG_CAMERA, m_strCamera);
    }
    DDX_Check(pDX, IDC_SAVE_SBIG_COMPRESS, m_nCompress);
}

void CDlgSaveSbig::OnDestroy()
{
    CRegistry::Write(kKey, "Position", static_cast<CDialog*>(this));
    CDialog::OnDestroy();
}
