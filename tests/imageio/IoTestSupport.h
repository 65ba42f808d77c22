// Shared set-up of the image file library's tests: settings in a fresh
// folder, a main window whose progress answers can be set, and an
// application name for the message boxes.
#pragma once

#include "CRegistry.h"
#include "Kernel.h"
#include "Messages.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

class IoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    std::string Path(const char* name) const { return dir.file(name); }

    // Answers the progress message with 1 (cancel) from now on.
    void CancelProgress()
    {
        mainWindow.SetHandler([](UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_USER + 112; });
    }

    TempDir dir;
    CRecordingWindow mainWindow;
    CScopedMainWindow scopedMain{mainWindow.GetSafeHwnd()};
};
