// vrkapp as a user starts it on the demo project: the project made by the
// make_demo_project tool (its search settings go to the test's settings
// folder), the application with its image template, the main frame shown,
// and the loop run between two inputs of the user.
#pragma once

#include "CMainFrame.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "Messages.h"
#include "Resource.h"
#include "TempDir.h"
#include "UserInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// Posted messages and Qt's pending events, as the event loop runs them
// between two inputs of the user.
inline void LetTheLoopRun()
{
    for (int i = 0; i < 3; ++i) {
        DispatchPostedMessages();
        QCoreApplication::processEvents();
    }
}

class DemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(config_.path().string().c_str());
        const std::string command = "XDG_CONFIG_HOME='" + config_.path().string() + "' '" MAKE_DEMO_PROJECT "' '" +
                                    root_.path().string() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        project_ = (root_.path() / "Search" / "DEMO" / "DEMO.qpx").string();
        app_ = std::make_unique<CVrkappApp>();
        app_->LoadStdProfileSettings(10);
        app_->AddImageTemplate();
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        app_->SetMainWnd(frame_);
        hwnd_ = frame_->GetSafeHwnd();
        frame_->ShowWindow(SW_SHOW);
        LetTheLoopRun();
    }
    void TearDown() override
    {
        if (CWnd::FromHandle(hwnd_)) {
            frame_->DestroyWindow();
        }
        // As the program ends: the event loop's clean-up deletes the
        // widgets that went, then the application object goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CRegistry::SetConfigFolder("");
    }

    // Opens the demo project as the command line does.
    bool OpenDemoProject()
    {
        const bool ok = app_->OpenSearchFile(project_.c_str()) != FALSE;
        LetTheLoopRun();
        return ok;
    }

    // Opens the popup of a menu-bar title with a click and presses an
    // item's access key in it, as the user does; false when the popup does
    // not open.
    bool ChooseByKey(const QString& title, Qt::Key key)
    {
        QMenu* popup = user_input::OpenMenuBarPopup(frame_, title);
        if (!popup) {
            return false;
        }
        QTest::keyClick(popup, key);
        LetTheLoopRun();
        return true;
    }

    TempDir config_;
    TempDir root_;
    std::string project_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
};
