// vrkapp started in a test as the program starts it: the settings in a
// folder of the test, the application object with its recent-file list
// (and the image document template where asked), and the main frame loaded
// as the application's main window.
#pragma once

#include "CMainFrame.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "Resource.h"

#include <memory>
#include <string>
#include <vector>

enum class ImageTemplate { kWithout, kWith };

// False when the main frame does not load (app and frame are set all the
// same, for the test's clean-up).
inline bool StartVrkapp(const std::string& configFolder, std::unique_ptr<CVrkappApp>* app, CMainFrame** frame,
                        ImageTemplate images = ImageTemplate::kWithout)
{
    CRegistry::SetConfigFolder(configFolder.c_str());
    *app = std::make_unique<CVrkappApp>();
    (*app)->LoadStdProfileSettings(10);
    if (images == ImageTemplate::kWith) {
        (*app)->AddImageTemplate();
    }
    *frame = new CMainFrame;
    if (!(*frame)->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        return false;
    }
    (*app)->SetMainWnd(*frame);
    return true;
}

// vrkapp as a user starts it on a project: `vrkapp /Q <project>`, the main
// frame at the size the road tests' pictures take. False when it does not
// start (app and frame are set all the same, for the test's clean-up).
inline bool StartVrkappOn(const std::string& project, std::unique_ptr<CVrkappApp>* app, CMainFrame** frame)
{
    *app = std::make_unique<CVrkappApp>();
    (*app)->SetCommandLine(std::vector<CString>{"/Q", CString(project.c_str())});
    if (!(*app)->InitApplication() || !(*app)->InitInstance()) {
        return false;
    }
    *frame = GetMainFrame();
    if (*frame == nullptr) {
        return false;
    }
    (*frame)->MoveWindow(0, 0, 1100, 760);
    return true;
}

// As the program ends: its documents closed, the main frame gone, then the
// application object.
inline void CloseVrkapp(std::unique_ptr<CVrkappApp>* app, CMainFrame** frame)
{
    if (*app) {
        (*app)->CloseAllDocuments(TRUE);
    }
    if (*frame && CWnd::FromHandle((*frame)->GetSafeHwnd())) {
        (*frame)->DestroyWindow();
    }
    *frame = nullptr;
    app->reset();
}
