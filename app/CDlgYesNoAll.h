// The save question with a "No to all" button: Yes, No, No to all and
// Cancel. The caller reads m_nResult after DoModal: IDYES (6), IDNO (7),
// IDC_NO_TO_ALL (23015) or IDCANCEL (2). A long message is broken into
// lines of at most 600 pixels and the dialog grows to hold it. The image
// documents ask it while the main window closes; "No to all" is disabled
// unless two or more images are open.
#pragma once

#include "CDialog.h"

#include <functional>

constexpr UINT IDD_YES_NO_ALL = 1022;
constexpr int IDC_YESNOALL_ICON = 10100;
constexpr int IDC_YESNOALL_MESSAGE = 10101;
constexpr int IDC_NO_TO_ALL = 23015;

class CDlgYesNoAll : public CDialog {
public:
    // The third argument is not used (kept for the callers' form).
    CDlgYesNoAll(CWnd* parent, const char* message, int unused = 0);
    ~CDlgYesNoAll() override;

    // The widest a line of the message may be, in pixels.
    static constexpr int kMaxLineWidth = 600;

    CString m_strMessage;
    int m_nResult = IDYES;
    int m_bEnableNoAll = 1;

    // The message with line breaks so that no line is wider than
    // kMaxLineWidth by the given character widths, and its width on one
    // line.
    static CString BreakLines(const CString& message, const std::function<int(const char* character)>& width,
                              int* oneLineWidth);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

private:
    void FitMessage();
};
