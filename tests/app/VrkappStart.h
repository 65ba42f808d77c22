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
