#include "CDlgImageInfo.h"

#include "CDlgEditHeader.h"
#include "CImageInfoText.h"
#include "CListBox.h"
#include "Clipboard.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "D02Resource.h"
#include "DialogTemplate.h"
#include "Kernel.h"

#include <QFontDatabase>
#include <QWidget>

#include <cstring>
#include <memory>

namespace {

constexpr const char* kKey = "DlgImageInfo";

const DialogItemTemplate kItems[] = {
    {IDC_IMAGE_INFO_LIST, DialogItemKind::ListBox, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 7, 300, 200},
    {IDOK, DialogItemKind::Button, "閉じる(&C)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 314, 7, 70, 14},
    {IDC_IMAGE_INFO_COPY, DialogItemKind::Button, "ｺﾋﾟｰ(&O)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 314, 28, 70,
     14},
    {IDC_IMAGE_INFO_HEADER, DialogItemKind::Button, "FITSﾍｯﾀﾞ(&F)...", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 314,
     45, 70, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_IMAGE_INFO, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 391, 214, "画像情報",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgImageInfo::CDlgImageInfo(CWnd* parent) : CDialog(IDD_IMAGE_INFO, parent) {}

CDlgImageInfo::~CDlgImageInfo()
{
    DestroyWindow();
}

BOOL CDlgImageInfo::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRegistry::Read(kKey, "Position", static_cast<CDialog*>(this));
    CString caption;
    GetWindowText(caption);
    caption += " [ ";
    caption += m_strTitle;
    caption += " ]";
    SetWindowText(caption);

    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_IMAGE_INFO_LIST));
    if (list && list->GetWidget()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(14);
        list->GetWidget()->setFont(font);
    }
    m_lines.clear();
    if (m_pImage) {
        ImageFileInfo file;
        const CString& path = m_pImage->GetOrgFileName();
        const bool haveFile = !path.IsEmpty() && CImageInfoText::GetFileInfo(path, &file);
        const bool statistics = (GetKeyState(VK_SHIFT) & 0x8000) == 0;
        std::unique_ptr<CWaitCursor> wait;
        if (statistics) {
            wait = std::make_unique<CWaitCursor>();
        }
        m_lines = CImageInfoText::BuildLines(*m_pImage, haveFile ? &file : nullptr, statistics, m_hMainWnd);
    }
    if (list) {
        list->ResetContent();
        for (const CString& line : m_lines) {
            list->AddString(line);
        }
    }
    return TRUE;
}

void CDlgImageInfo::OnInformationCopy()
{
    CString text;
    for (const CString& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    CopyToClipboard(m_hWnd, text);
}

int CDlgImageInfo::CopyToClipboard(HWND owner, const CString& text)
{
    const std::size_t size = static_cast<std::size_t>(text.GetLength()) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) {
        return 0;
    }
    std::memcpy(GlobalLock(block), text.GetString(), size);
    GlobalUnlock(block);
    if (!OpenClipboard(owner)) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    const bool taken = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!taken) {
        GlobalFree(block);
        return 0;
    }
    return 1;
}

void CDlgImageInfo::OnInformationHeader()
{
    if (!m_pImage) {
        return;
    }
    CDlgEditHeader dlg(this);
    dlg.m_header = m_pImage->GetFitsHeader();
    dlg.m_strTitle = m_strTitle;
    if (dlg.DoModal() == IDOK) {
        m_pImage->GetFitsHeader() = dlg.m_header;
    }
}

BOOL CDlgImageInfo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_IMAGE_INFO_COPY: OnInformationCopy(); return TRUE;
        case IDC_IMAGE_INFO_HEADER: OnInformationHeader(); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgImageInfo::OnDestroy()
{
    CRegistry::Write(kKey, "Position", static_cast<CDialog*>(this));
    CDialog::OnDestroy();
}
