#include "StepDialogSupport.h"

#include "CList1stResult.h"
#include "COmbImageIO.h"
#include "CPrinterDC.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "CZelMaskImage.h"
#include "MessageBox.h"
#include "OwnFolder.h"

#include <cstring>

#include <cstdarg>

namespace stepdlg {

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

int Message(UINT type, UINT id, ...)
{
    const CString format = Text(id);
    CString text;
    va_list args;
    va_start(args, id);
    text.FormatV(format, args);
    va_end(args);
    return AfxMessageBox(text, type);
}

void Enable(CWnd* dialog, int id, bool enable)
{
    if (CWnd* w = dialog ? dialog->GetDlgItem(id) : nullptr) {
        w->EnableWindow(enable ? TRUE : FALSE);
    }
}

CString FolderName(CString folder)
{
    while (folder.GetLength() > 1 &&
           (folder[folder.GetLength() - 1] == '/' || folder[folder.GetLength() - 1] == '\\')) {
        folder = folder.Left(folder.GetLength() - 1);
    }
    if (folder.GetLength() == 2 && folder[1] == ':') {
        folder += "/";
    }
    return folder;
}

int MakeFolder(const CString& folder)
{
    const CString name = FolderName(folder);
    if (COmbImageIO::IsDirectoryExist(name)) {
        return 1;
    }
    return COmbImageIO::CreateDirectoryA(name);
}

int MakeOwnFolder(const CString& folder)
{
    const CString name = FolderName(folder);
    if (!own_folder::IsLink(name) && !COmbImageIO::IsDirectoryExist(name)) {
        COmbImageIO::CreateDirectoryA(name);  // with any missing folder above
    }
    return own_folder::MakeReal(name) ? 1 : 0;
}

void SetResultListFont(CList1stResult& list)
{
    CFont* present = list.GetFont();
    LOGFONT current;
    if (!present || !present->GetLogFont(&current)) {
        return;
    }
    LOGFONT font{};
    font.lfHeight = current.lfHeight;
    font.lfWidth = current.lfWidth;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfPitchAndFamily = FF_MODERN;
    std::strncpy(font.lfFaceName, "ＭＳ ゴシック", LF_FACESIZE - 1);
    list.m_Font.DeleteObject();
    if (!list.m_Font.CreateFontIndirect(&font)) {
        return;
    }
    list.SetFont(&list.m_Font);
    // The lines take the height of the new font's character cell.
    MEASUREITEMSTRUCT measure;
    measure.CtlID = static_cast<UINT>(list.GetDlgCtrlID());
    list.CListBox::MeasureItem(&measure);
    if (measure.itemHeight > 0) {
        list.SetItemHeight(0, measure.itemHeight);
    }
}

int ListTabPos(CWnd* dialog, CWnd* list, int headerId)
{
    CWnd* header = dialog ? dialog->GetDlgItem(headerId) : nullptr;
    if (!header || !list) {
        return 0;
    }
    CRect h;
    CRect l;
    header->GetWindowRect(&h);
    list->GetWindowRect(&l);
    return h.left - l.left;
}

CPoint FirstImagePoint(const CZelFile& project, const CZelSearchResultItem& item)
{
    CPoint point(item.m_Pos.x, item.m_Pos.y);
    if (project.m_Image.GetSize() < 1) {
        return point;
    }
    int q = 0;
    CSize shift;
    CZelMaskImage::ShiftXYToQuadrant(CSize(item.m_Shift.cx, item.m_Shift.cy), &q, &shift);
    CPoint mapped = point;
    if (!project.m_Image.SearchToImage(0, q, shift, project.m_Param.m_MaskImageSize, &mapped)) {
        return point;
    }
    return mapped;
}

void MovePane(CWnd* dialog, bool show, int extWidth, bool (*isPaneItem)(int id))
{
    const int dx = show ? extWidth : -extWidth;
    CRect window;
    dialog->GetWindowRect(&window);
    window.left -= dx;
    for (CWnd* w = dialog->GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (isPaneItem(w->GetDlgCtrlID())) {
            w->ShowWindow(show ? SW_SHOW : SW_HIDE);
            continue;
        }
        CRect r;
        w->GetWindowRect(&r);
        dialog->ScreenToClient(&r);
        r.OffsetRect(dx, 0);
        w->MoveWindow(&r, FALSE);
    }
    dialog->MoveWindow(&window);
}

}  // namespace stepdlg
