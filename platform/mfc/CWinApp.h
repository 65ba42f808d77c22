// The application object: one per program, made after the QApplication.
// InitApplication connects the framework to Qt (message pumping, posted
// messages, the Escape key state, message boxes shown to the user); until
// it runs, whatever a test installed stays in place. The main window is the
// message layer's main window (Messages.h), so code without a window of
// its own reports to it.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "MessageBox.h"
#include "Win32Types.h"

#include <memory>

class CQtEventHooks;
class CWnd;

class CWinApp : public CObject {
public:
    // The name becomes the caption of message boxes (AfxGetAppName).
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    // FALSE without a QApplication.
    virtual BOOL InitApplication();
    // The program's own start; the base returns TRUE.
    virtual BOOL InitInstance();

    void SetMainWnd(CWnd* wnd);
    CWnd* GetMainWnd() const;

    CString m_strAppName;

private:
    std::unique_ptr<CQtEventHooks> m_hooks;
    MessageBoxHandler m_previousMessageBox;
    bool m_messageBoxInstalled = false;
};

// The application object, or null before it is made.
CWinApp* AfxGetApp();
// The window registered as the main window, when it is a framework window.
CWnd* AfxGetMainWnd();
