// The base of every page of the search wizard, and the introduction page
// itself (template 4003). A page is a modeless dialog that the caller (the
// wizard driver of vrkapp) shows with DoModal, which waits until the user
// presses Next, Back or Cancel and the page accepts that; the caller reads
// the page's members afterwards and decides which page comes next. A page
// never knows its neighbours.
//
// Waiting: DoModal and WaitModeless run a nested Qt event loop that ends
// when a button sets the page's result (or the page's window goes); the
// loop sleeps between events, so a waiting page costs no processor time.
// Every message of the program is handled meanwhile. With a dialog answer
// handler installed (CScopedDialogAnswer), the handler is asked in place of
// a person, as for modal dialogs: it returns the button to press (IDOK,
// IDCANCEL, IDC_WIZ_BACK or any command id of the page); 0 ends the wait
// with the result 0.
//
// To avoid flicker a page is shown first and only then is the previous
// page's window destroyed and its object deleted (DoModal's previous).
// All pages share one window position, "Position" under "DlgWizard".
#pragma once

#include "CZelDialog.h"

class QEventLoop;

class CDlgWizard : public CZelDialog {
public:
    // Results of a page.
    static constexpr int kNext = 1;
    static constexpr int kCancel = 2;
    static constexpr int kBack = 4;
    // Disable bits of DoModal and DoModeless.
    static constexpr unsigned kDisableNext = 1;
    static constexpr unsigned kDisableCancel = 2;
    static constexpr unsigned kDisableBack = 4;

    CDlgWizard();
    CDlgWizard(int templateId, CWnd* parent);
    ~CDlgWizard() override;

    using CZelDialog::DoModal;
    // Shows the page (main window as parent) and waits; the accepted result
    // 1, 2 or 4, or 0 when the window cannot be made or went while waiting.
    // previous (may be null) is destroyed and deleted once this page shows
    // (also when this page cannot be made: the caller never keeps it).
    // Cancel is confirmed with question 24027.
    int DoModal(CDialog* previous, CZelInfo* info, CZelFile* file, unsigned disable);
    // The same without waiting: 1 when shown, 0 when the window cannot be
    // made.
    int DoModeless(CDialog* previous, CZelInfo* info, CZelFile* file, unsigned disable);
    // Waits for a page shown with DoModeless; Cancel asks no question.
    int WaitModeless();

    // Called once the window exists, before it is shown; fills the page.
    virtual int CustomInitDialog();
    // Called with the result 1, 2 or 4; 0 keeps the page open.
    virtual int CustomEndDialog(int result);

    void UpdateRegistry(int save, const char* key) override;
    int GetResult() const { return m_nResult; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnWizBack();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SaveDialogPosition();
    // The title band: item 4001 bold, 4002 plain, both on white.
    void DrawTitleStrings();
    // Sets the result and ends the wait.
    void SetResult(int result);
    // A control of the page enabled or disabled.
    void EnableItem(int id, bool enable);

    int m_nTemplateId = 0;
    int m_nResult = 0;

private:
    int Show(CDialog* previous, CZelInfo* info, CZelFile* file, unsigned disable, bool focusRule);
    // Waits until a button sets a result; false when the window went or an
    // answer handler gave up.
    bool WaitForResult();
    int Loop(bool confirmCancel);

    QEventLoop* m_pLoop = nullptr;
    bool m_bGone = false;
    int m_nAnswers = 0;  // of the answer handler, for this showing
};
