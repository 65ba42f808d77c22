/*
 * Keeps the image in step with the dialog's settings through a chain of posted messages, so that
 * long processing does not block input. m_bBusy guards a pass against being entered again from its
 * own message pump, and m_nEndRequest carries OK or Cancel out of that pump, so the dialog ends
 * after the band is finished. The undo image is the unprocessed source that comes back when
 * preview is switched off or the final processing fails.
 */
#include "CPymPreviewDialog.h"

#include "CDataExchange.h"
#include "CDocument.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "DataExchange.h"
#include "DcmResource.h"
#include "FrameDefs.h"
#include "Kernel.h"
#include "Messages.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <new>

namespace {

const char* PymPreviewDialogText(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

bool IsDown(int key)
{
    // The high bit tells that the key is down; the low bit is the toggle state and is masked off.
    return (GetKeyState(key) & 0x8000) != 0;
}

}  // namespace

CPymPreviewDialog::CPymPreviewDialog(UINT templateId, CWnd* parent) : CPymDialog(templateId, parent) {}

CPymPreviewDialog::~CPymPreviewDialog() = default;

void CPymPreviewDialog::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_PREVIEW, m_bPreview);
}

void CPymPreviewDialog::UpdateRegistry(int save, const char* key)
{
    if (!key) {
        return;
    }
    CPymDialog::UpdateRegistry(save, key);
    UpdateReg(key, "Preview", 1, m_bPreview, DATATYPE_FLAG, save);
}

BOOL CPymPreviewDialog::OnInitDialog()
{
    CPymDialog::OnInitDialog();
    // A dialog object can be shown again, and an end request left from the last time would make
    // OnOK return at once.
    m_bPreviewed = 0;
    m_bFirst = 1;
    m_nEndRequest = 0;
    m_pSrcImage = m_pUndoImage;
    // The filter's callback holds this, so OnDestroy must remove it before the object goes. The
    // call is virtual, so a derived class's override is used too.
    m_keys.Install(this, [this](MSG* msg) { return PreTranslateMessage(msg); });
    return TRUE;
}

void CPymPreviewDialog::OnDestroy()
{
    m_cursor.Restore();
    m_keys.Remove();
    CPymDialog::OnDestroy();
}

BOOL CPymPreviewDialog::PreTranslateMessage(MSG* msg)
{
    return PreviewTranslateMessage(msg) ? TRUE : FALSE;
}

LRESULT CPymPreviewDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_PREVIEW_STEP) {
        return OnPreView(wParam, lParam);
    }
    return CPymDialog::WindowProc(message, wParam, lParam);
}

BOOL CPymPreviewDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_PREVIEW && HIWORD(wParam) == BN_CLICKED) {
        OnChkPreview();
        return TRUE;
    }
    return CPymDialog::OnCommand(wParam, lParam);
}

void CPymPreviewDialog::SendMsgToView(UINT msg, WPARAM wParam, LPARAM lParam)
{
    SendMessageToView(msg, wParam, lParam);
}

void CPymPreviewDialog::StartPreView()
{
    if (!m_bPreview) {
        return;
    }
    // The bands are reset before the step is posted. A step that arrives in the pump of a running
    // pass is dropped by OnPreView, and that pass posts a new one after its pump.
    SendMsgToView(UM_VIEW_START_PREVIEW, static_cast<WPARAM>(m_nBandFactor), 0);
    PostMessage(UM_PREVIEW_STEP, 0, 0);
}

LRESULT CPymPreviewDialog::OnPreView(WPARAM, LPARAM)
{
    if (m_bBusy || !m_bPreview) {
        return 0;
    }
    m_bPreviewed = 1;
    m_bBusy = 1;
    PrepareUndoBuf(0);
    m_cursor.Show();
    const int views = m_pDoc ? m_pDoc->GetViewCount() : 0;
    for (int i = 0; i < views && m_pDoc; ++i) {
        const HWND view = m_pDoc->GetView(i);
        CRect band(0, 0, 0, 0);
        const LRESULT more = ::SendMessage(view, UM_VIEW_NEXT_PREVIEW_RECT, reinterpret_cast<WPARAM>(&band), 0);
        CRect selection(0, 0, 0, 0);
        ::SendMessage(view, UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&selection), 0);
        CRect area;
        // Example: a band of (0,40)-(600,80) and a selection of (100,60)-(300,200) give
        // (100,60)-(300,80). An empty result skips the processing, but the pass still goes on to
        // the next band.
        if (area.IntersectRect(band, selection)) {
            try {
                ImageProc(&area, 0);
            } catch (const std::bad_alloc&) {
                // A band that could not be processed stays as it was.
            }
            ::SendMessage(view, UM_VIEW_UPDATE_RECT, reinterpret_cast<WPARAM>(&area), 0);
        }
        if (m_bPreview && more) {
            // The user keeps working between bands.
            PumpMessages();
            // m_bBusy is cleared before the dialog ends, and the return skips the remaining views,
            // so nothing more is processed once the dialog is closing.
            if (m_nEndRequest == 1) {
                m_bBusy = 0;
                m_cursor.Restore();
                EndDialog(IDOK);
                return 0;
            }
            if (m_nEndRequest == 2) {
                m_bBusy = 0;
                m_cursor.Restore();
                EndDialog(IDCANCEL);
                return 0;
            }
            PostMessage(UM_PREVIEW_STEP, 0, 0);
        } else {
            m_cursor.Restore();
        }
    }
    m_bBusy = 0;
    return 0;
}

void CPymPreviewDialog::RestoreUnprocessed(UINT textId)
{
    if (!m_pImage || !m_pUndoImage || m_pUndoImage->IsEmpty()) {
        return;
    }
    if (m_pImage->IsColor() == m_pUndoImage->IsColor()) {
        m_pImage->CopyImage(*m_pUndoImage, GetMainWindow(), PymPreviewDialogText(textId));
        return;
    }
    // The image changed kind (grey or colour) under the dialog: a copy of
    // the unprocessed image in the image's kind goes in.
    COmbImage copy;
    // The conversion is done on a copy, so the undo image keeps its own kind and can be used
    // again.
    copy.CopyImage(*m_pUndoImage, GetMainWindow(), PymPreviewDialogText(textId));
    if (m_pImage->IsColor()) {
        copy.ToColor();
    } else {
        copy.ToGray();
    }
    m_pImage->CopyImage(copy, GetMainWindow(), PymPreviewDialogText(textId));
}

void CPymPreviewDialog::OnChkPreview()
{
    UpdateData(TRUE);
    if (m_bPreview) {
        StartPreView();
        return;
    }
    // Without an earlier pass the preview has changed nothing, so there is nothing to copy back.
    if (m_bPreviewed && m_pImage && m_pUndoImage && !m_pUndoImage->IsEmpty()) {
        CWaitCursor wait;
        try {
            m_pImage->CopyImage(*m_pUndoImage, GetMainWindow(), PymPreviewDialogText(IDS_PREVIEW_RESTORING));
        } catch (const std::bad_alloc&) {
        }
        SendMessageToView(UM_VIEW_UPDATE_RECT, 0, 0);
    }
}

void CPymPreviewDialog::OnOK()
{
    // A second OK while a pass finishes its band changes nothing.
    if (m_nEndRequest != 0) {
        return;
    }
    // Input that fails the exchange leaves m_nEndRequest at 0, so the dialog stays open and OK
    // works again.
    if (!UpdateData(TRUE)) {
        return;
    }
    m_failed = 0;
    CRect rect(0, 0, 0, 0);
    CRect* area = nullptr;
    if (m_pDoc && m_pDoc->GetViewCount() > 0) {
        ::SendMessage(m_pDoc->GetView(0), UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&rect), 0);
        area = &rect;
    }
    {
        CWaitCursor wait;
        int result = 0;
        try {
            if (PrepareUndoBuf(0) >= 0) {
                // Previews may have processed pixels outside the present selection, so those are
                // put back first. Example: in an 800 x 600 image a selection of 200 x 100
                // restores, while one of 800 x 600 does not, as the area then spans the whole
                // image. Without a view rect stays empty and ImageProc gets a null area.
                if (m_pImage && (rect.Width() != m_pImage->GetWidth() || rect.Height() != m_pImage->GetHeight())) {
                    RestoreUnprocessed(IDS_PYM_PREPARING);
                }
                result = ImageProc(area, 1);
            }
        } catch (const std::bad_alloc&) {
            result = 0;
        }
        // A negative result of PrepareUndoBuf, a 0 from ImageProc and lack of memory all end here.
        // The dialog still closes with IDOK, so m_failed is what marks the failure.
        if (!result) {
            // No half-processed image stays: the unprocessed one is shown.
            m_failed = 1;
            try {
                RestoreUnprocessed(IDS_PYM_PREPARING);
            } catch (const std::bad_alloc&) {
            }
            SendMessageToView(UM_VIEW_UPDATE_RECT, 0, 0);
        }
    }
    // When OK came through the pump of a running pass, OnPreView sees this next and ends the
    // dialog itself.
    m_nEndRequest = 1;
    if (!m_bBusy) {
        EndDialog(IDOK);
    }
}

void CPymPreviewDialog::OnCancel()
{
    m_nEndRequest = 2;
    if (!m_bBusy) {
        EndDialog(IDCANCEL);
    }
}

void CPymPreviewDialog::OnZoomUp()
{
    SendMsgToView(UM_VIEW_ZOOM, 1, 0);
}

void CPymPreviewDialog::OnZoomDown()
{
    SendMsgToView(UM_VIEW_ZOOM, 2, 0);
    StartPreView();
}

// The scroll codes are single bits: 1 left, 2 right, 4 up, 8 down. After the move the views show
// another part, so the bands start over.
void CPymPreviewDialog::OnScrollUp()
{
    SendMsgToView(UM_VIEW_SCROLL, 4, 0);
    StartPreView();
}

void CPymPreviewDialog::OnScrollDown()
{
    SendMsgToView(UM_VIEW_SCROLL, 8, 0);
    StartPreView();
}

void CPymPreviewDialog::OnScrollRight()
{
    SendMsgToView(UM_VIEW_SCROLL, 2, 0);
    StartPreView();
}

void CPymPreviewDialog::OnScrollLeft()
{
    SendMsgToView(UM_VIEW_SCROLL, 1, 0);
    StartPreView();
}

// Level codes: 1 and 2 move the minimum up and down, 4 and 8 the maximum. This changes the display
// and not the pixels, so no pass is started.
void CPymPreviewDialog::OnLevelMinUp()
{
    SendMsgToView(UM_VIEW_LEVEL, 1, 0);
}

void CPymPreviewDialog::OnLevelMinDown()
{
    SendMsgToView(UM_VIEW_LEVEL, 2, 0);
}

void CPymPreviewDialog::OnLevelMaxUp()
{
    SendMsgToView(UM_VIEW_LEVEL, 4, 0);
}

void CPymPreviewDialog::OnLevelMaxDown()
{
    SendMsgToView(UM_VIEW_LEVEL, 8, 0);
}

int CPymPreviewDialog::PreviewTranslateMessage(MSG* msg)
{
    if (!msg || !IsDown(VK_CONTROL)) {
        return 0;
    }
    // Keys pressed with Alt can arrive as WM_SYSKEY messages, and the Ctrl+Alt zoom keys must not
    // miss them.
    const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    if (!down && !up) {
        return 0;
    }
    const int key = static_cast<int>(msg->wParam);
    void (CPymPreviewDialog::*action)() = nullptr;
    switch (key) {
    case static_cast<int>(VK_LEFT):
        action = &CPymPreviewDialog::OnScrollLeft;
        break;
    case static_cast<int>(VK_RIGHT):
        action = &CPymPreviewDialog::OnScrollRight;
        break;
    case static_cast<int>(VK_UP):
        action = IsDown(VK_MENU) ? &CPymPreviewDialog::OnZoomUp : &CPymPreviewDialog::OnScrollUp;
        break;
    case static_cast<int>(VK_DOWN):
        action = IsDown(VK_MENU) ? &CPymPreviewDialog::OnZoomDown : &CPymPreviewDialog::OnScrollDown;
        break;
    case 'A':
        action = &CPymPreviewDialog::OnLevelMinDown;
        break;
    case 'S':
        action = &CPymPreviewDialog::OnLevelMinUp;
        break;
    case 'X':
        action = &CPymPreviewDialog::OnLevelMaxUp;
        break;
    case 'Z':
        action = &CPymPreviewDialog::OnLevelMaxDown;
        break;
    case static_cast<int>(VK_ADD):
    case VK_OEM_PLUS:
        action = &CPymPreviewDialog::OnZoomUp;
        break;
    case static_cast<int>(VK_SUBTRACT):
    case VK_OEM_MINUS:
        action = &CPymPreviewDialog::OnZoomDown;
        break;
    default:
        return 0;
    }
    // The release of a mapped key is claimed as well, without acting, so that it does not reach
    // another handler on its own.
    if (down) {
        (this->*action)();
    }
    return 1;
}
