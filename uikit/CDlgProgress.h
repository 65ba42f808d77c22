// The modeless progress dialog of long tasks on the user-interface thread.
// A task creates it, writes a message, a file name and the positions of
// one or two bars into it, calls MessagingProcess between units of work so
// the program stays responsive, and polls IsCanceled to stop once the user
// has confirmed the abort.
//
// While its window exists the dialog is attached to the main window
// (UM_MAIN_PROGRESS 5 on creation, 6 on destruction), so progress that
// libraries send to the main window lands in it.
#pragma once

#include "CDialog.h"

#include <initializer_list>

class CDlgProgress : public CDialog {
protected:
    // CDialog's Create of a bare template, kept out of view by the one
    // below (which also lays out the parts of a style).
    using CDialog::Create;

public:
    // Style bits of Create.
    static constexpr UINT STYLE_DRAWING_AREA = 1;  // keep the drawing area; nothing moves
    static constexpr UINT STYLE_FILE_NAME = 2;     // show the file-name line
    static constexpr UINT STYLE_OVERALL_BAR = 4;   // show the overall bar and its title

    // On the pop-up template.
    explicit CDlgProgress(CWnd* pParent = nullptr);
    // On another template (the child page).
    CDlgProgress(int templateId, CWnd* pParent);
    ~CDlgProgress() override;

    // Creates the dialog modeless; non-zero on success. The parts the style
    // leaves out are hidden and the rest closes up over them.
    int Create(UINT style, CWnd* pParent, UINT templateId);

    void SetTitle(const char* title);
    void SetMessage(const char* text);
    // Only with STYLE_FILE_NAME.
    void SetFileName(const char* text);
    // Bar 0: the current bar's title; bar 1: the overall bar's title, only
    // with STYLE_OVERALL_BAR.
    void SetProgressTitle(int bar, const char* text);
    // Percent of bar 0 (current) or bar 1 (overall, only with
    // STYLE_OVERALL_BAR), held to 0..100. The remaining-time line follows the
    // overall bar when it is shown, else the current bar; a position of 0
    // restarts its clock. A position equal to the bar's last one changes
    // nothing. After a confirmed abort positions are ignored.
    void SetProgressPos(int bar, int percent);
    // Repaints the dialog the first time, then handles every pending event
    // of the program. A call from inside such handling returns at once.
    void MessagingProcess();
    int IsCanceled() const { return m_canceled; }

protected:
    BOOL OnInitDialog() override;
    // The abort button, Escape or closing: asks, and on Yes marks the task
    // cancelled and disables the dialog, which stays open.
    void OnCancel() override;
    void OnDestroy() override;

private:
    CRect ItemRect(int id) const;
    void MoveItems(std::initializer_list<int> ids, int dx, int dy);
    void ShrinkBy(int dx, int dy);
    void CloseUpHiddenParts();
    void UpdateRemainingTime(int percent);
    void SetBar(int id, int percent);

    int m_style = 0;
    int m_painted = 0;
    int m_canceled = 0;
    int m_lastPos[2] = {-1, -1};
    DWORD m_startTime = 0;  // ms, at start or at the last position 0
    DWORD m_lastTime = 0;   // ms, of the last remaining-time update
};
