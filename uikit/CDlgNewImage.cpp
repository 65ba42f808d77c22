/*
 * Runs two dialogs on one base: CDlgNewImage exchanges and tests a title, and CDlgNewImageWithSize
 * passes its own template id up and adds the size. The derived exchange calls the base's first,
 * which finds the title edit by id, so both templates must carry that id. The two checks are not
 * chained in the same way, as each dialog applies a test of its own. Both dialogs use one registry
 * key.
 */
#include "CDlgNewImage.h"

#include "CPymDoc.h"
#include "CSpinButtonCtrl.h"
#include "DataExchange.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "NumericExchange.h"

#include <algorithm>

namespace {

constexpr const char* kNewImageKey = "Dialog\\NewImage";
constexpr int kMaxSize = 10000;

const DialogItemTemplate kNewImageItems[] = {
    {0xFFFF, DialogItemKind::Static, "ﾀｲﾄﾙ", WS_VISIBLE | SS_LEFT, 7, 9, 30, 8},
    {IDC_NEW_IMAGE_TITLE, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 40, 7, 120, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 170, 24, 50, 14},
};
const DialogItemTemplate kWithSizeItems[] = {
    {0xFFFF, DialogItemKind::Static, "ﾀｲﾄﾙ", WS_VISIBLE | SS_LEFT, 7, 9, 30, 8},
    {IDC_NEW_IMAGE_TITLE, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 40, 7, 120, 12},
    {0xFFFF, DialogItemKind::Static, "幅", WS_VISIBLE | SS_LEFT, 7, 27, 30, 8},
    {IDC_NEW_IMAGE_WIDTH, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 40, 25, 50, 12},
    {IDC_NEW_IMAGE_WIDTH_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 90, 25, 10, 12},
    {0xFFFF, DialogItemKind::Static, "高さ", WS_VISIBLE | SS_LEFT, 7, 43, 30, 8},
    {IDC_NEW_IMAGE_HEIGHT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 40, 41, 50, 12},
    {IDC_NEW_IMAGE_HEIGHT_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 90, 41, 10, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 170, 24, 50, 14},
};
const DialogTemplate kNewImageTemplates[] = {
    {IDD_NEW_IMAGE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 227, 45, "新規",
     kNewImageItems},
    {IDD_NEW_IMAGE_WITH_SIZE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 227, 62,
     "新規画像", kWithSizeItems},
};
// Its constructor is what counts, as nothing refers to the object by name. It stands after the
// tables because objects in one file are initialised in the order they are written.
const CDialogTemplateRegistration newImageRegistration(kNewImageTemplates);

}  // namespace

CDlgNewImage::CDlgNewImage(CWnd* parent) : CPymDialog(IDD_NEW_IMAGE, parent) {}

CDlgNewImage::CDlgNewImage(UINT templateId, CWnd* parent) : CPymDialog(templateId, parent) {}

CDlgNewImage::~CDlgNewImage()
{
    DestroyWindow();
}

BOOL CDlgNewImage::OnInitDialog()
{
    CPymDialog::OnInitDialog();
    if (!m_strCaptionText.IsEmpty()) {
        SetWindowText(m_strCaptionText);
    }
    return TRUE;
}

void CDlgNewImage::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NEW_IMAGE_TITLE, m_strTitle);
}

int CDlgNewImage::CheckValue()
{
    CPymDialog::CheckValue();
    // Tests the member, so the edit must have been read into m_strTitle before this call.
    if (!CPymDoc::IsUniqueTitle(m_strTitle)) {
        AfxMessageBox(IDS_NEW_IMAGE_TITLE_EXISTS);
        return 0;
    }
    return 1;
}

void CDlgNewImage::UpdateRegistry(int save, const char*)
{
    // The key handed in by the caller is ignored; the dialog puts its own in its place.
    CPymDialog::UpdateRegistry(save, kNewImageKey);
}

CDlgNewImageWithSize::CDlgNewImageWithSize(CWnd* parent) : CDlgNewImage(IDD_NEW_IMAGE_WITH_SIZE, parent) {}

CDlgNewImageWithSize::~CDlgNewImageWithSize()
{
    // Runs ahead of the base destructor, so messages sent while the window goes still meet this
    // class's overrides and live members.
    DestroyWindow();
}

void CDlgNewImageWithSize::DoDataExchange(CDataExchange* pDX)
{
    CDlgNewImage::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_NEW_IMAGE_WIDTH, m_nWidth, FALSE, 7);
    DDX_Int(pDX, IDC_NEW_IMAGE_HEIGHT, m_nHeight, FALSE, 7);
}

int CDlgNewImageWithSize::CheckValue()
{
    // Calls CPymDialog past CDlgNewImage on purpose of the class's rule: going through the direct
    // base would bring the title test back.
    CPymDialog::CheckValue();
    if (m_nWidth <= 0 || m_nHeight <= 0) {
        AfxMessageBox(IDS_NEW_IMAGE_SIZE_NOT_POSITIVE);
        return 0;
    }
    return 1;
}

void CDlgNewImageWithSize::UpdateRegistry(int save, const char*)
{
    CPymDialog::UpdateRegistry(save, kNewImageKey);
}

LRESULT CDlgNewImageWithSize::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        // Every WM_NOTIFY structure starts with an NMHDR, so hdr can be read at once; iDelta may
        // be read only after the code has proved to be UDN_DELTAPOS.
        const auto* notify = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (notify->hdr.code == UDN_DELTAPOS &&
            (notify->hdr.idFrom == IDC_NEW_IMAGE_WIDTH_SPIN || notify->hdr.idFrom == IDC_NEW_IMAGE_HEIGHT_SPIN)) {
            UpdateData(TRUE);
            int& value = notify->hdr.idFrom == IDC_NEW_IMAGE_WIDTH_SPIN ? m_nWidth : m_nHeight;
            // The spin can go down to 0, which CheckValue then refuses: a step of -1 from 1 gives
            // 0, and a step of 1 from 10000 stays at 10000.
            value = std::clamp(value + notify->iDelta, 0, kMaxSize);
            UpdateData(FALSE);
            return 0;
        }
    }
    return CDlgNewImage::WindowProc(message, wParam, lParam);
}
