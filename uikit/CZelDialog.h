// Base of the dialogs that set up and run a step of the search. It holds
// the search settings, the open search project and the main window (none
// of them owned), and adds log lines and result files shown by the main
// window, abort by the Escape key, the paths of a project's files, and the
// text of result lines in a list box with copy to the clipboard and
// printing.
//
// The main window is the parent given at construction; without one the
// messages go to the registered main window.
#pragma once

#include "CPymDialog.h"
#include "CRect.h"
#include "CString.h"

class CListBox;
class CZelFile;
class CZelInfo;
class CZelSearchResultItem;

class CZelDialog : public CPymDialog {
public:
    CZelDialog(UINT templateId, CZelInfo* info, CZelFile* file, CWnd* mainWnd);
    CZelDialog(UINT templateId, CWnd* mainWnd);
    ~CZelDialog() override;

    void SetZel(CZelInfo* info, CZelFile* file, CWnd* mainWnd);

    // A log line with its tag ("1ST", "2ND") in the main window.
    void AddLog(const CString& tag, const CString& text);
    // The main window shows a result file.
    void ShowResultFile(const CString& path);

    // Takes the pending messages (the dialog's, and keys of the main
    // window); Escape sets the abort flag, which stays set for the dialog's
    // life and clears the running flag. Returns the abort flag.
    int Abort();
    int IsRunning() const { return m_bRunning; }
    void SetRunning(int running) { m_bRunning = running; }
    int IsAborted() const { return m_bAbort; }

    // <folder>/Search/<id>/<id>.qpx and <folder>/Search/<id>/obs.txt; one
    // trailing separator of folder is dropped first. An ID that is not one
    // plain name as the program's own folders take it (own_folder::
    // IsPlainName: not empty, "." or "..", no separator or control
    // character) has no path: the path is then empty.
    static CString GetZelFileName(CString folder, CString id);
    static CString GetObsFileName(CString folder, CString id);

    // One result line: number (the item's own for -1), integer shift,
    // position, peak, and with withSpread the extent.
    void AddResult(CListBox* list, CZelSearchResultItem* item, CPoint position, int withSpread, int number = -1);
    // The same with the motion in place of the shift.
    void AddResult(CListBox* list, CZelSearchResultItem* item, CPoint position, int withSpread, double motionX,
                   double motionY, int number = -1);
    // The header (shift or motion, with or without the extent) and every
    // line of the list, each ended by CR LF.
    static CString GetResultText(CListBox* list, int shiftHeader, int withSpread);
    // Puts that text on the clipboard; a clipboard that cannot be had is
    // left alone silently.
    void CopyResult(CListBox* list, int shiftHeader, int withSpread);
    // Prints it after the print dialog, in a 10-point fixed-pitch font.
    void PrintResult(CListBox* list, int shiftHeader, int withSpread);
    // The same for any text (lines ended by CR LF or LF; empty lines are
    // kept).
    void CopyText(const CString& text);
    void PrintText(const CString& text);
    // Lines printed on one page: three lines short of what fits, and at
    // least one.
    static int PrintLinesPerPage(int pageHeight, int lineHeight);

protected:
    HWND GetMainHwnd() const;

    CZelInfo* m_pZelInfo = nullptr;
    CZelFile* m_pZelFile = nullptr;
    int m_bRunning = 0;
    int m_bAbort = 0;
    CWnd* m_pMainWnd = nullptr;
};
