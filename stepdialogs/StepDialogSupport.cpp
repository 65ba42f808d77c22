/*
 * Gives the step dialogs their common services: texts and messages from the string table, folder
 * creation, result lists, a folding side pane and the loading of masked images before a search.
 * Most are free functions that keep no state and tolerate a missing dialog or control where they
 * look one up. SidePane does keep state: Open measures the pane, Toggle yields the new wish, Lay
 * moves the window to match it, and UpdateRegistry corrects the saved position by the measured
 * width. Open therefore has to run before the others that use that width.
 */
#include "StepDialogSupport.h"

#include "CDlgProgress.h"
#include "CList1stResult.h"
#include "CListBox.h"
#include "COmbImageIO.h"
#include "CPrinterDC.h"
#include "CPymDialog.h"
#include "CRegistry.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "CWnd.h"
#include "CZelDialog.h"
#include "CZelFile.h"
#include "CZelMaskImage.h"
#include "DbtResource.h"
#include "FileGate.h"
#include "MessageBox.h"
#include "OwnFolder.h"
#include "SearchResource.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace stepdlg {

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// The arguments must match the conversions of the loaded text in number, type and order. The
// result is the button that AfxMessageBox reports.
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
    // Stopping at one character keeps the root "/" from becoming an empty name.
    while (folder.GetLength() > 1 &&
           (folder[folder.GetLength() - 1] == '/' || folder[folder.GetLength() - 1] == '\\')) {
        folder = folder.Left(folder.GetLength() - 1);
    }
    // "C:\" has just been cut to "C:", which would mean the current folder of that drive, so the
    // slash is put back: "C:/".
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
    // The link test comes first so that CreateDirectoryA is not called on a name that is a link.
    // Its result is ignored, since MakeReal alone decides what is returned.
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
    // The structure was zeroed above, so copying at most LF_FACESIZE - 1 bytes leaves a
    // terminating zero.
    std::strncpy(font.lfFaceName, "ＭＳ ゴシック", LF_FACESIZE - 1);
    list.m_Font.DeleteObject();
    if (!list.m_Font.CreateFontIndirect(&font)) {
        return;
    }
    // The font belongs to the list object because a window does not own the font it is given; a
    // local CFont would be destroyed while still in use.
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
    // Both edges are screen coordinates, so the difference is the header's offset within the list:
    // 340 - 300 gives 40. It is negative for a header left of the list.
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
    // The mapping writes to a separate copy, so when it fails the untouched search position is
    // returned.
    if (!project.m_Image.SearchToImage(0, q, shift, project.m_Param.m_MaskImageSize, &mapped)) {
        return point;
    }
    return mapped;
}

// --- The side pane -----------------------------------------------------------

SidePane::SidePane(int groupId, int toggleId, UINT hideText, UINT showText, std::initializer_list<int> items)
    : groupId_(groupId), toggleId_(toggleId), hideText_(hideText), showText_(showText), items_(items)
{
}

bool SidePane::Holds(int id) const
{
    return std::find(items_.begin(), items_.end(), id) != items_.end();
}

void SidePane::Enable(CWnd& dialog, bool enable) const
{
    for (int id : items_) {
        stepdlg::Enable(&dialog, id, enable);
    }
}

bool SidePane::Open(CPymDialog& dialog, bool shown)
{
    if (CWnd* group = dialog.GetDlgItem(groupId_)) {
        CRect r;
        group->GetWindowRect(&r);
        width_ = r.Width() + dialog.DLUToPixel(7, 0);
    }
    // The controls start with the pane's space in place, even when it is to be hidden. The
    // function then returns true, and Lay(dialog, false) does the folding.
    laidOut_ = true;
    if (shown) {
        dialog.SetDlgItemText(toggleId_, Text(hideText_));
    }
    return !shown;
}

bool SidePane::Lay(CWnd& dialog, bool shown)
{
    if (shown == laidOut_) {
        return false;
    }
    // Hiding a pane 200 wide gives dx = -200: the window's left edge moves right by 200 and the
    // remaining controls move left by 200 in client coordinates, so they stay put on the screen.
    // The right edge does not move.
    const int dx = shown ? width_ : -width_;
    CRect window;
    dialog.GetWindowRect(&window);
    window.left -= dx;
    for (CWnd* w = dialog.GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (Holds(w->GetDlgCtrlID())) {
            w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
            continue;
        }
        CRect r;
        w->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        r.OffsetRect(dx, 0);
        w->MoveWindow(&r, FALSE);
    }
    dialog.MoveWindow(&window);
    laidOut_ = shown;
    return true;
}

// Changes only the label, which names the next action, and returns the new state. The window keeps
// its layout until Lay is called with that state.
bool SidePane::Toggle(CWnd& dialog, bool shown) const
{
    dialog.SetDlgItemText(toggleId_, Text(shown ? showText_ : hideText_));
    return !shown;
}

void SidePane::UpdateRegistry(const char* key, int& shown, int save) const
{
    // A folded window has its left edge width_ too far right for the full layout that the next
    // Open starts from. With a width of 200, a stored left of 500 becomes 300, and folding then
    // brings it back to 500. The placement must already have been written.
    if (save && !laidOut_) {
        CRegistry::Placement p;
        if (CRegistry::ReadPlacement(key, "Position", &p)) {
            p.left -= width_;
            CRegistry::WritePlacement(key, "Position", p);
        }
    }
    CRegistry::UpdateReg(key, "DlgExtend", 0, shown, DATATYPE_FLAG, save);
}

// --- Result lists --------------------------------------------------------------

void ListResult(CZelDialog& dialog, CListBox& list, const CZelFile* project, const CZelSearchResultItem& item,
                int number, int withExtent, bool shiftMode, bool subPixelMotion)
{
    CZelSearchResultItem copy = item;
    const CPoint first = project ? FirstImagePoint(*project, item) : CPoint(item.m_Pos.x, item.m_Pos.y);
    if (shiftMode || !project) {
        dialog.AddResult(&list, &copy, first, withExtent, number);
        return;
    }
    double ra = 0.0;
    double dec = 0.0;
    // The sub-pixel form keeps the fraction of the shift, while the CSize form works on whole
    // pixels.
    if (subPixelMotion) {
        project->m_Param.ShiftToMotionf(item.m_Shift, &ra, &dec);
    } else {
        project->m_Param.ShiftToMotion(CSize(item.m_Shift.cx, item.m_Shift.cy), &ra, &dec);
    }
    dialog.AddResult(&list, &copy, first, withExtent, ra, dec, number);
}

int DeleteSelectedResults(CListBox& list, CZelResult& results)
{
    if (list.GetSelCount() <= 0 || AfxMessageBox(IDS_DBT_DELETE_RESULTS, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return 0;
    }
    std::vector<int> selected(static_cast<std::size_t>(list.GetSelCount()));
    const int n = list.GetSelItems(static_cast<int>(selected.size()), selected.data());
    // Going from the last selected row to the first keeps the remaining indices valid: with rows 2
    // and 5, deleting 2 first would turn 5 into 4. List rows and results must share the same
    // order.
    for (int k = n - 1; k >= 0; --k) {
        const int index = selected[static_cast<std::size_t>(k)];
        list.DeleteString(static_cast<UINT>(index));
        if (index < results.GetSize()) {
            results.RemoveAt(index);
        }
    }
    return n;
}

bool ShowsOnly(const CZelFile& project)
{
    // Only EWOULDBLOCK counts as show-only; any other outcome of MayChange gives false, as does a
    // project that is not open.
    return project.IsOpened() && file_gate::MayChange(project.GetPathName().str(), nullptr, 0) == EWOULDBLOCK;
}

bool RefusesChange(const CZelFile& project)
{
    if (!ShowsOnly(project)) {
        return false;
    }
    CString text;
    text.Format(IDS_ZEL_PROJECT_IN_USE, own_folder::ShownName(project.GetPathName().str()).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// --- Running a search ------------------------------------------------------------

bool LoadMaskedImages(CZelDialog& dialog, CZelFile& project, CDlgProgress& progress, const char* tag)
{
    if (!project.IsMaskImageReaded()) {
        dialog.AddLog(tag, "image loading started.");
        int read = 0;
        {
            // The inner block ends the wait cursor before the outcome is logged.
            CWaitCursor wait;
            read = project.ReadAllMaskImage(&progress);
        }
        if (!read) {
            dialog.AddLog(tag, "image loading canceled.");
            return false;
        }
        dialog.AddLog(tag, "image loading done.");
    }
    progress.SetFileName("");
    return true;
}

bool SpinNotification(UINT message, LPARAM lParam, int* id, int* delta)
{
    if (message != WM_NOTIFY) {
        return false;
    }
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The code is checked before the cast because only UDN_DELTAPOS carries an NMUPDOWN. On false,
    // id and delta stay unwritten.
    if (!hdr || hdr->code != UDN_DELTAPOS) {
        return false;
    }
    *id = static_cast<int>(hdr->idFrom);
    *delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
    return true;
}

}  // namespace stepdlg
