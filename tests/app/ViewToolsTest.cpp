// The view tools of the image windows: selection (0), zoom (1) and
// reference point (8) with the document's two trackers.
#include "CMenu.h"
#include "ImageWindowFixture.h"
#include "ViewTools.h"

#include <cmath>

namespace {

class ViewToolsTest : public ImageWindowTest {};

TEST_F(ViewToolsTest, ADragAtStepMinus3SelectsWhole4By4Blocks)
{
    Open(-3);
    ASSERT_EQ(view_->GetZoom().GetDestRect(), CRect(95, 95, 105, 105));
    EXPECT_EQ(Selection(), CRect(0, 0, 40, 40)) << "no selection: the whole image";
    Press(96, 96);
    EXPECT_EQ(CWnd::GetCapture(), view_);
    EXPECT_EQ(GetCursorId(GetCursor()), IDC_TOOL_SELECT);
    Move(98, 97);
    EXPECT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kDragging);
    Release(98, 97);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kShown);
    EXPECT_EQ(Selection(), CRect(4, 4, 16, 12));
    CRect imageSelection;
    ASSERT_TRUE(image_->GetSelection(&imageSelection));
    EXPECT_EQ(imageSelection, CRect(4, 4, 16, 12));
    CRect shown;
    ASSERT_TRUE(doc_->GetSelectTracker().GetViewRect(view_, &shown));
    EXPECT_EQ(shown, CRect(96, 96, 99, 98));

    // Dragging up and left of the anchor still covers the anchor's block.
    Press(97, 97);
    Move(95, 95);
    Release(95, 95);
    EXPECT_EQ(Selection(), CRect(0, 0, 12, 12));
}

TEST_F(ViewToolsTest, DragsStopAtTheImageEdgeAndClicksOrMarginPressesClear)
{
    Open(1);
    const CRect dst = view_->GetZoom().GetDestRect();
    ASSERT_EQ(dst, CRect(80, 80, 120, 120));
    Press(dst.left + 30, dst.top + 35);
    Move(dst.right + 50, dst.bottom + 70);
    Release(dst.right + 50, dst.bottom + 70);
    EXPECT_EQ(Selection(), CRect(30, 35, 40, 40));

    // A press and release within 2 view pixels removes the selection.
    Press(dst.left + 5, dst.top + 5);
    Release(dst.left + 7, dst.top + 5);
    EXPECT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kNone);
    EXPECT_EQ(Selection(), CRect(0, 0, 40, 40));
    CRect rc;
    EXPECT_FALSE(image_->GetSelection(&rc));

    // A press in the margin removes a shown selection and starts nothing.
    Press(dst.left + 5, dst.top + 5);
    Move(dst.left + 15, dst.top + 15);
    Release(dst.left + 15, dst.top + 15);
    ASSERT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kShown);
    Press(dst.left - 1, dst.top + 5);
    EXPECT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kNone);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(ViewToolsTest, LosingActivationCancelsADragAndReleasesTheCapture)
{
    Open(1);
    Press(90, 90);
    Move(100, 100);
    ASSERT_EQ(CWnd::GetCapture(), view_);
    view_->OnActivateView(FALSE, nullptr, view_);
    EXPECT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kNone);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(ViewToolsTest, AStoredRectangleIsClippedToTheImage)
{
    Open(1);
    CSelectTracker& tracker = doc_->GetSelectTracker();
    tracker.SetRect(view_, CRect(30, 20, 80, 90));
    CRect rc;
    ASSERT_TRUE(tracker.GetRect(&rc));
    EXPECT_EQ(rc, CRect(30, 20, 40, 40));
    tracker.SetRect(view_, CRect(50, 50, 60, 60));
    EXPECT_FALSE(tracker.GetRect(&rc));
}

TEST_F(ViewToolsTest, TheReferenceToolSetsPointZeroOrWithShiftPointOne)
{
    Open(1);
    // A star at (20.3, 10.7) on a black sky.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const double r2 = (x - 20.3) * (x - 20.3) + (y - 10.7) * (y - 10.7);
            image_->SetPixelGrayRaw(x, y, static_cast<float>(1000.0 * std::exp(-r2 / 4.0)), 0);
        }
    }
    image_->InitStdPt();
    frame_->m_nViewTool = kViewToolReference;
    const CRect dst = view_->GetZoom().GetDestRect();
    bool shift = false;
    SetKeyStateSource([&](int vk) { return vk == VK_SHIFT && shift; });

    Press(dst.left + 14, dst.top + 4);
    Move(dst.left + 27, dst.top + 18);
    Release(dst.left + 27, dst.top + 18);
    ASSERT_TRUE(image_->IsValidStdPt(0));
    EXPECT_NEAR(image_->GetStdPt(0).fx, 20.3, 0.02);
    EXPECT_NEAR(image_->GetStdPt(0).fy, 10.7, 0.02);
    EXPECT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kNone) << "the selection is untouched";
    EXPECT_EQ(GetCursorId(GetCursor()), IDC_TOOL_ARROW);

    // Shift held only at the release counts as well.
    image_->InitStdPt();
    Press(dst.left + 14, dst.top + 4);
    Move(dst.left + 27, dst.top + 18);
    shift = true;
    Release(dst.left + 27, dst.top + 18);
    EXPECT_FALSE(image_->IsValidStdPt(0));
    ASSERT_TRUE(image_->IsValidStdPt(1));
    EXPECT_NEAR(image_->GetStdPt(1).fx, 20.3, 0.02);

    // A click without a drag sets nothing.
    image_->InitStdPt();
    Press(dst.left + 20, dst.top + 10);
    Release(dst.left + 20, dst.top + 10);
    EXPECT_FALSE(image_->IsValidStdPt(0));
    EXPECT_FALSE(image_->IsValidStdPt(1));
}

TEST_F(ViewToolsTest, TheZoomToolZoomsAboutTheClickAndOffersAMenu)
{
    Open(1);
    frame_->m_nViewTool = kViewToolZoom;
    EXPECT_TRUE(view_->OnSetCursor(HTCLIENT, 0x0200));
    EXPECT_EQ(GetCursorId(GetCursor()), IDC_TOOL_ZOOM_IN);
    Press(100, 100);
    EXPECT_EQ(view_->GetZoom().GetZoom(), 2);
    view_->OnLButtonDown(MK_LBUTTON | MK_SHIFT, CPoint(100, 100));
    view_->OnLButtonDown(MK_LBUTTON | MK_SHIFT, CPoint(100, 100));
    EXPECT_EQ(view_->GetZoom().GetZoom(), 0);
    EXPECT_EQ(doc_->GetSelectTracker().GetState(), CSelectTracker::kNone);

    frame_->MDIActivate(view_->GetParentFrame());
    CScopedPopupMenuAnswer answer([](CMenu& menu) {
        EXPECT_NE(menu.GetMenuState(ID_ZOOM_IN, MF_BYCOMMAND), 0xFFFFFFFFu);
        return ID_ZOOM_IN;
    });
    view_->OnRButtonUp(0, CPoint(100, 100));
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(view_->GetZoom().GetZoom(), 1);

    // Other tools have no menu.
    frame_->m_nViewTool = kViewToolSelect;
    view_->OnRButtonUp(0, CPoint(100, 100));
    EXPECT_EQ(answer.Count(), 1);
}

}  // namespace
