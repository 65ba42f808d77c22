// The framework's dialog: a window built from a dialog template (see
// DialogTemplate.h), run modally with DoModal or modeless with Create.
//
// Creation makes the window and its controls, sends WM_INITDIALOG (which
// calls OnInitDialog) and then shows the window when the template says
// WS_VISIBLE. A popup dialog without a parent is owned by the main window;
// a child dialog (WS_CHILD) needs a parent and lies in its client area at
// the template's position.
//
// Buttons and keys arrive as WM_COMMAND: IDOK calls OnOK, IDCANCEL calls
// OnCancel. Escape and closing the window mean IDCANCEL; Enter presses the
// focused push button, else the default push button, else the OK button,
// and does nothing in a dialog without any of them.
//
// Every modal dialog runs through DoModal, and a test answers it in place
// of a person with CScopedDialogAnswer (CScopedDialogAnswer.h).
#pragma once

#include "CWnd.h"

class QEventLoop;
struct DialogTemplate;

class CDialog : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the dialog modeless; FALSE when the template is unknown or no
    // window can be made.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Runs the dialog modally and returns what EndDialog was given; -1 when
    // the dialog could not be made or nobody can answer it.
    virtual int DoModal();
    // Ends a modal dialog with a result; hides a modeless one.
    void EndDialog(int result);

    // After the controls exist and before the dialog is shown. The base
    // fills the controls (UpdateData(FALSE)) and returns TRUE.
    virtual BOOL OnInitDialog();

    // Dialog units of this dialog to pixels.
    void MapDialogRect(RECT* rect) const;
    UINT GetTemplateId() const { return m_nIDTemplate; }
    BOOL IsModal() const { return m_bModal ? TRUE : FALSE; }

protected:
    // The base reads the controls (UpdateData(TRUE)) and ends with IDOK,
    // or keeps the dialog open when the exchange failed.
    virtual void OnOK();
    // The base ends with IDCANCEL.
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    BOOL OnDialogKey(UINT virtualKey) override;

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

private:
    BOOL CreateFromTemplate(bool modal);
    void CreateControls(const DialogTemplate& t);
    void AnswerByHook();
    // The command of a button id, as a click of that button would send it;
    // nothing when the button exists and is disabled.
    void PressButton(int id);

    int m_nModalResult = -1;
    bool m_bModal = false;
    bool m_bEnded = false;
    QEventLoop* m_pLoop = nullptr;
};
