#include "CZelDialog.h"

#include "CLocale.h"
#include "CListBox.h"
#include "CPrintDialog.h"
#include "CPrinterDC.h"
#include "CZelResult.h"
#include "Clipboard.h"
#include "DcmResource.h"
#include "GlobalMemory.h"
#include "Kernel.h"
#include "LogFont.h"
#include "MainMessages.h"
#include "Messages.h"
#include "OwnFolder.h"
#include "StringTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* ZelDialogText(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

constexpr const char* kPrintFace = "ＭＳ ゴシック";

CString SearchFolder(CString folder, const CString& id)
{
    const int n = folder.GetLength();
    if (n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/')) {
        folder = folder.Left(n - 1);
    }
    return folder + "/Search/" + id;
}

}  // namespace

CZelDialog::CZelDialog(UINT templateId, CZelInfo* info, CZelFile* file, CWnd* mainWnd)
    : CPymDialog(templateId, mainWnd), m_pZelInfo(info), m_pZelFile(file), m_pMainWnd(mainWnd)
{
}

CZelDialog::CZelDialog(UINT templateId, CWnd* mainWnd) : CZelDialog(templateId, nullptr, nullptr, mainWnd) {}

CZelDialog::~CZelDialog() = default;

void CZelDialog::SetZel(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
{
    m_pZelInfo = info;
    m_pZelFile = file;
    m_pMainWnd = mainWnd;
}

HWND CZelDialog::GetMainHwnd() const
{
    return m_pMainWnd && m_pMainWnd->GetSafeHwnd() ? m_pMainWnd->GetSafeHwnd() : GetMainWindow();
}

void CZelDialog::AddLog(const CString& tag, const CString& text)
{
    ::SendMessage(GetMainHwnd(), UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>(static_cast<const char*>(tag)),
                  reinterpret_cast<LPARAM>(static_cast<const char*>(text)));
}

void CZelDialog::ShowResultFile(const CString& path)
{
    ::SendMessage(GetMainHwnd(), UM_MAIN_SHOW_RESULT_FILE, reinterpret_cast<WPARAM>(static_cast<const char*>(path)),
                  0);
}

int CZelDialog::Abort()
{
    // The pending events of the dialog and the main window; the key state
    // keeps a press of Escape until it is asked for.
    PumpMessages();
    if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) {
        m_bAbort = 1;
    }
    if (m_bAbort) {
        m_bRunning = 0;
    }
    return m_bAbort;
}

CString CZelDialog::GetZelFileName(CString folder, CString id)
{
    return own_folder::IsPlainName(id.str()) ? SearchFolder(folder, id) + "/" + id + ".qpx" : CString();
}

CString CZelDialog::GetObsFileName(CString folder, CString id)
{
    return own_folder::IsPlainName(id.str()) ? SearchFolder(folder, id) + "/obs.txt" : CString();
}

void CZelDialog::AddResult(CListBox* list, CZelSearchResultItem* item, CPoint position, int withSpread, int number)
{
    if (!list || !item) {
        return;
    }
    std::string line = clocale_io::Format("%3d (%6d,%6d) (%4d,%4d) %5d", number == -1 ? item->m_Number : number,
                                          item->m_Shift.cx, item->m_Shift.cy, position.x, position.y, item->m_Peak);
    if (withSpread) {
        line += clocale_io::Format("   %5.2f", item->m_Extent);
    }
    list->AddString(line.c_str());
}

void CZelDialog::AddResult(CListBox* list, CZelSearchResultItem* item, CPoint position, int withSpread,
                           double motionX, double motionY, int number)
{
    if (!list || !item) {
        return;
    }
    std::string line = clocale_io::Format("%3d (%6.1f,%6.1f) (%4d,%4d) %5d", number == -1 ? item->m_Number : number,
                                          motionX, motionY, position.x, position.y, item->m_Peak);
    if (withSpread) {
        line += clocale_io::Format("   %5.2f", item->m_Extent);
    }
    list->AddString(line.c_str());
}

CString CZelDialog::GetResultText(CListBox* list, int shiftHeader, int withSpread)
{
    CString text = ZelDialogText(shiftHeader ? IDS_ZEL_HEADER_SHIFT : IDS_ZEL_HEADER_MOTION);
    if (withSpread) {
        text += ZelDialogText(IDS_ZEL_HEADER_EXTENT);
    }
    text += "\r\n";
    const int count = list ? list->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        CString line;
        list->GetText(i, line);
        text += line;
        text += "\r\n";
    }
    return text;
}

void CZelDialog::CopyResult(CListBox* list, int shiftHeader, int withSpread)
{
    CopyText(GetResultText(list, shiftHeader, withSpread));
}

void CZelDialog::CopyText(const CString& text)
{
    const std::size_t size = static_cast<std::size_t>(text.GetLength()) + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!mem) {
        return;
    }
    char* bytes = static_cast<char*>(GlobalLock(mem));
    std::memcpy(bytes, static_cast<const char*>(text), size);
    GlobalUnlock(mem);
    if (!OpenClipboard(m_hWnd)) {
        GlobalFree(mem);
        return;
    }
    if (!EmptyClipboard() || !SetClipboardData(CF_TEXT, mem)) {
        GlobalFree(mem);
    }
    CloseClipboard();
}

int CZelDialog::PrintLinesPerPage(int pageHeight, int lineHeight)
{
    if (lineHeight < 1) {
        lineHeight = 1;
    }
    return std::max(1, pageHeight / lineHeight - 3);
}

void CZelDialog::PrintResult(CListBox* list, int shiftHeader, int withSpread)
{
    PrintText(GetResultText(list, shiftHeader, withSpread));
}

void CZelDialog::PrintText(const CString& printed)
{
    CPrintDialog dialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                        this);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const std::unique_ptr<CPrinterDC> dc(dialog.GetPrinterDC());
    if (!dc) {
        return;
    }
    LOGFONT font;
    font.lfHeight = MulDiv(10, dc->GetDeviceCaps(LOGPIXELSY), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfPitchAndFamily = FF_MODERN;
    std::strncpy(font.lfFaceName, kPrintFace, LF_FACESIZE - 1);
    dc->SelectFont(font);

    CString title;
    GetWindowText(title);
    if (dc->StartDoc(title) <= 0) {
        return;
    }
    EnableWindow(FALSE);
    TEXTMETRIC metrics;
    dc->GetTextMetrics(&metrics);
    const int lineHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
    const int perPage = PrintLinesPerPage(dc->GetDeviceCaps(VERTRES), lineHeight);

    const std::string text(printed.str());
    int counter = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        if (counter == 0) {
            dc->StartPage();
        }
        dc->TextOut(metrics.tmAveCharWidth, lineHeight * (counter + 1), line.c_str());
        ++counter;
        if (counter >= perPage) {
            dc->EndPage();
            counter = 0;
        }
    }
    if (counter != 0) {
        dc->EndPage();
    }
    dc->EndDoc();
    EnableWindow(TRUE);
}
