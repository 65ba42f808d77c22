// vrkapp as a user starts it on the demo project: the project made by the
// make_demo_project tool (its search settings go to the test's settings
// folder), the application with its image template, the main frame shown,
// and the loop run between two inputs of the user.
#pragma once

#include "CMainFrame.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "TempDir.h"
#include "UserInput.h"
#include "VrkappStart.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class DemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(config_.path().string().c_str());
        const std::string command = "XDG_CONFIG_HOME='" + config_.path().string() + "' '" MAKE_DEMO_PROJECT "' '" +
                                    root_.path().string() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        project_ = (root_.path() / "Search" / "DEMO" / "DEMO.qpx").string();
        ASSERT_TRUE(StartVrkapp(config_.path().string(), &app_, &frame_, ImageTemplate::kWith));
        hwnd_ = frame_->GetSafeHwnd();
        frame_->ShowWindow(SW_SHOW);
        user_input::LetTheLoopRun();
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
        user_input::LetTheLoopRun();
        return ok;
    }

    // Opens the popup of a menu-bar title with a click and presses an
    // item's access key in it, as the user does; false when the popup does
    // not open.
    bool ChooseByKey(const QString& title, Qt::Key key) { return user_input::ChooseByKey(frame_, title, key); }

    TempDir config_;
    TempDir root_;
    std::string project_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
};
