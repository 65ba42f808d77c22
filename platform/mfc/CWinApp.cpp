#include "CWinApp.h"

#include "CQtEventHooks.h"
#include "CWnd.h"
#include "Kernel.h"
#include "Messages.h"
#include "QtMessageBox.h"

#include <QApplication>

namespace {

CWinApp*& TheApp()
{
    static CWinApp* app = nullptr;
    return app;
}

}  // namespace

CWinApp::CWinApp(LPCTSTR appName) : m_strAppName(appName ? appName : AfxGetAppName())
{
    if (appName) {
        SetAppName(appName);
    }
    TheApp() = this;
}

CWinApp::~CWinApp()
{
    if (m_messageBoxInstalled) {
        SetMessageBoxHandler(std::move(m_previousMessageBox));
    }
    m_hooks.reset();
    if (TheApp() == this) {
        TheApp() = nullptr;
    }
}

BOOL CWinApp::InitApplication()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return FALSE;
    }
    if (!m_hooks) {
        m_hooks = std::make_unique<CQtEventHooks>();
    }
    if (!m_messageBoxInstalled) {
        m_previousMessageBox = SetMessageBoxHandler(ShowQtMessageBox);
        m_messageBoxInstalled = true;
    }
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

void CWinApp::SetMainWnd(CWnd* wnd)
{
    SetMainWindow(wnd ? wnd->GetSafeHwnd() : nullptr);
}

CWnd* CWinApp::GetMainWnd() const
{
    return CWnd::FromHandle(GetMainWindow());
}

CWinApp* AfxGetApp()
{
    return TheApp();
}

CWnd* AfxGetMainWnd()
{
    return CWnd::FromHandle(GetMainWindow());
}
