// The application object of vrkmap: the settings key, the recent-file list
// of projects, the single-document template (document, main frame, chart
// view), the project of the command line ("/D" first enables the command
// dialog), the window placement, and the poll of the engine's state at
// idle.
#pragma once

#include "CWinApp.h"

class CChartApp : public CWinApp {
public:
    CChartApp();

    BOOL InitInstance() override;
    BOOL OnIdle(LONG count) override;
    void AddToRecentFileList(LPCTSTR path) override;
    BOOL OnOpenRecentFile(UINT id) override;

    // "/D" (any case) as the first argument.
    static bool CommandInputEnabled(const std::vector<CString>& args);
    // The project file of the arguments (the first that is not "/D"), or "".
    static CString ProjectArgument(const std::vector<CString>& args);
    // Whether path can be a project to open: an existing file that can be
    // read, named ".qpx". When not, a message box says why (file missing,
    // not a readable file, not a project's name) and the result is false.
    static bool ProjectFileCanOpen(const CString& path);
    // Makes the template and the main window with the project (or an empty
    // chart); FALSE when the project cannot be read.
    BOOL OpenStartDocument(const CString& project);
};
