// An application with the main frame and the image document template, and
// one image window showing a 40 x 40 image in a 200 x 200 view.
#pragma once

#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CPymDoc.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "Cursors.h"
#include "Kernel.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A test calls Open first: Press, Move, Release and Selection go through view_, which is null
// until Open has set it. The three mouse helpers call the view's handlers directly, so no real
// pointer or event loop is involved.
class ImageWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the application is built, so settings used from here on lie in the test's own
        // folder.
        CRegistry::SetConfigFolder(dir_.path().string().c_str());
        app_ = std::make_unique<CVrkappApp>();
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        app_->SetMainWnd(frame_);
        app_->AddImageTemplate();
        frame_->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        SetKeyStateSource(nullptr);
        ReleaseCapture();
        app_->CloseAllDocuments(TRUE);
        // A test may already have closed the frame, so it is destroyed only while its window still
        // exists.
        if (frame_ && CWnd::FromHandle(frame_->GetSafeHwnd())) {
            frame_->DestroyWindow();
        }
        app_.reset();
        CRegistry::SetConfigFolder("");
    }
    // A 40 x 40 image shown in a 200 x 200 view at the step given.
    void Open(int step)
    {
        CDocument* doc = nullptr;
        COmbImage* image = nullptr;
        // A failed ASSERT returns from Open alone; the calling test goes on.
        ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 40, 40, 1, &doc, &image, 1), 1);
        doc_ = dynamic_cast<CLantrimDoc*>(doc);
        ASSERT_NE(doc_, nullptr);
        image_ = image;
        image_->SetLevel(0, 0.0, 100.0);
        view_ = dynamic_cast<CLantrimView*>(doc_->GetViewObjects().at(0));
        view_->GetWidget()->resize(200, 200);
        view_->GetZoom().SetClientSize(200, 200);
        view_->GetZoom().SetZoom(step);
    }
    void Press(int x, int y) { view_->OnLButtonDown(MK_LBUTTON, CPoint(x, y)); }
    void Move(int x, int y) { view_->OnMouseMove(MK_LBUTTON, CPoint(x, y)); }
    void Release(int x, int y) { view_->OnLButtonUp(0, CPoint(x, y)); }
    CRect Selection()
    {
        // The view fills rc through the pointer in WPARAM; SendMessage returns after that, so a
        // local is enough.
        RECT rc {};
        view_->SendMessage(UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&rc), 0);
        return CRect(rc);
    }

    // Declared first and so destroyed last, after app_.
    TempDir dir_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
    CLantrimDoc* doc_ = nullptr;
    COmbImage* image_ = nullptr;
    CLantrimView* view_ = nullptr;
};
