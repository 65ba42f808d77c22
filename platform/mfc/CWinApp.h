// The application object: one per program, made after the QApplication.
// InitApplication connects the framework to Qt (message pumping, posted
// messages, the Escape key state, message boxes shown to the user); until
// it runs, whatever a test installed stays in place. The main window is the
// message layer's main window (Messages.h), so code without a window of
// its own reports to it.
//
// The application owns the document templates, opens documents through the
// first one that takes them, keeps the recent-file list, reads the command
// line and runs the event loop with idle processing (OnIdle). It is the
// last target of command routing (CCmdTarget.h): it handles ID_FILE_NEW,
// the recent-file commands and ID_APP_EXIT, and updates the recent-file
// menu.
#pragma once

#include "CCmdTarget.h"
#include "CObject.h"
#include "CRecentFileList.h"
#include "CString.h"
#include "MessageBox.h"
#include "Win32Types.h"

#include <memory>
#include <vector>

class CCommandLineInfo;
class CDocTemplate;
class CDocument;
class CQtEventHooks;
class CWnd;

class QTranslator;

class CWinApp : public CObject, public CCmdTarget {
public:
    // The name becomes the caption of message boxes (AfxGetAppName).
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    // FALSE without a QApplication.
    virtual BOOL InitApplication();
    // The program's own start; the base returns TRUE.
    virtual BOOL InitInstance();
    // Runs the event loop until the main window goes; returns ExitInstance.
    virtual int Run();
    // At the end of the run; the base writes the recent-file list and
    // returns 0.
    virtual int ExitInstance();
    // Idle processing; count is 0 on the first call after events were
    // handled and grows while the result is TRUE (more idle work wanted).
    // The base updates the main window's bars when count is 0 and returns
    // FALSE.
    virtual BOOL OnIdle(LONG count);

    void SetMainWnd(CWnd* wnd);
    CWnd* GetMainWnd() const;

    // --- Documents ---------------------------------------------------------------
    // The application takes the template over.
    void AddDocTemplate(CDocTemplate* documentTemplate);
    int GetDocTemplateCount() const { return static_cast<int>(m_templates.size()); }
    CDocTemplate* GetDocTemplate(int index) const;
    // An open document of the path (compared without regard to case) has
    // its window activated and is returned; otherwise the first template
    // opens the file. Null when it could not be opened.
    virtual CDocument* OpenDocumentFile(LPCTSTR path);
    // A new empty document of the first template.
    virtual void OnFileNew();
    // Opens the recent file of the command (ID_FILE_MRU_FILE1 + slot); an
    // entry that does not open is removed from the list.
    virtual BOOL OnOpenRecentFile(UINT id);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);

    // --- Settings and recent files -----------------------------------------
    // The registry key of the program's settings (CRegistry::SetProgramKey).
    void SetRegistryKey(LPCTSTR key);
    // Makes and reads the recent-file list of maxMRU entries (section
    // "Recent File List", entries "File1" ...).
    virtual void LoadStdProfileSettings(UINT maxMRU = 4);
    virtual void AddToRecentFileList(LPCTSTR path);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr) const;
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) const;
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);

    // --- Command line ------------------------------------------------------------
    // The program's arguments (without the program's name); main() sets them.
    void SetCommandLine(int argc, char** argv);
    void SetCommandLine(std::vector<CString> args) { m_args = std::move(args); }
    const std::vector<CString>& GetArguments() const { return m_args; }
    // Hands every argument to info.ParseParam; an argument that begins with
    // "-" is a switch (flag TRUE, without the "-").
    virtual void ParseCommandLine(CCommandLineInfo& info);
    // FileNew: a new document; FileOpen: OpenDocumentFile (FALSE when it
    // failed); FileNothing: nothing.
    virtual BOOL ProcessShellCommand(CCommandLineInfo& info);

    CString m_strAppName;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;

protected:
    // Schedules idle processing once the pending events are handled.
    void ScheduleIdle();

private:
    class IdleDriver;
    // Qt's own texts (the buttons, labels and columns of the file, colour,
    // font and print dialogs, the standard buttons) in Japanese, like the
    // program's; from Debian's qt6-translations-l10n when it is installed.
    std::unique_ptr<QTranslator> m_qtTranslator;
    // Qt's texts that its Japanese catalogue leaves in English.
    std::unique_ptr<QTranslator> m_qtGaps;
    std::unique_ptr<CQtEventHooks> m_hooks;
    std::unique_ptr<IdleDriver> m_idle;
    MessageBoxHandler m_previousMessageBox;
    bool m_messageBoxInstalled = false;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<CString> m_args;
};

// The application object, or null before it is made.
CWinApp* AfxGetApp();
// The window registered as the main window, when it is a framework window.
CWnd* AfxGetMainWnd();
// The program's start: hands the arguments to the application, runs
// InitApplication and InitInstance and, when both succeed, the event loop.
// The QApplication must exist. Returns the exit code.
int AfxWinMain(int argc, char** argv);
