#include "CDialog.h"
#include "CQtEventHooks.h"
#include "CWnd.h"
#include "DialogTemplate.h"
#include "QtTestApp.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT UM_PROBE = WM_USER + 1;

// A window that records what reaches it; UM_PROBE answers wParam + lParam.
class CProbeWnd : public CWnd {
public:
    explicit CProbeWnd(std::vector<std::string>* log = nullptr, std::string name = "") : log_(log), name_(std::move(name)) {}

    std::vector<UINT> messages;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        if (message == UM_PROBE) {
            return static_cast<LRESULT>(wParam) + lParam;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnDestroy() override { Log("destroy"); }
    void PostNcDestroy() override { Log("gone"); }

private:
    void Log(const char* what)
    {
        if (log_) {
            log_->push_back(name_ + " " + what);
        }
    }
    std::vector<std::string>* log_;
    std::string name_;
};

BOOL CreatePopup(CWnd& wnd, const RECT& rect, CWnd* owner = nullptr)
{
    return wnd.Create(nullptr, "probe", WS_POPUP | WS_VISIBLE | WS_CAPTION, rect, owner, 0);
}

TEST(WindowMessageTest, SentMessagesReachTheWindowProcedureAndReturnItsResult)
{
    CProbeWnd wnd;
    ASSERT_TRUE(CreatePopup(wnd, CRect(10, 10, 110, 60)));
    ASSERT_NE(wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(CWnd::FromHandle(wnd.GetSafeHwnd()), &wnd);
    EXPECT_EQ(::SendMessage(wnd.GetSafeHwnd(), UM_PROBE, 40, 2), 42);
    EXPECT_EQ(wnd.SendMessage(UM_PROBE, 1, 1), 2);
    // Messages nobody handles are answered with 0.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 99, 5, 5), 0);
}

TEST(WindowMessageTest, PostedMessagesArriveThroughTheQtEventLoop)
{
    CQtEventHooks hooks;
    ASSERT_TRUE(hooks.IsInstalled());
    CProbeWnd wnd;
    ASSERT_TRUE(CreatePopup(wnd, CRect(10, 10, 110, 60)));
    wnd.messages.clear();
    ASSERT_TRUE(wnd.PostMessage(UM_PROBE, 1, 2));
    EXPECT_TRUE(wnd.messages.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(wnd.messages.size(), 1u);
    EXPECT_EQ(wnd.messages[0], UM_PROBE);
    // The framework's pump does the same.
    ASSERT_TRUE(wnd.PostMessage(UM_PROBE, 3, 4));
    PumpMessages();
    EXPECT_EQ(wnd.messages.size(), 2u);
}

TEST(WindowMessageTest, MessagesPostedBeforeTheHooksArriveOnceTheyAreInstalled)
{
    CProbeWnd wnd;
    ASSERT_TRUE(CreatePopup(wnd, CRect(10, 10, 110, 60)));
    wnd.messages.clear();
    ASSERT_TRUE(wnd.PostMessage(UM_PROBE, 1, 2));
    CQtEventHooks hooks;
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.messages, std::vector<UINT>{UM_PROBE});
}

TEST(WindowMessageTest, PumpInsideAHandlerOfThePumpDoesNothing)
{
    CQtEventHooks hooks;
    CProbeWnd later;
    ASSERT_TRUE(CreatePopup(later, CRect(10, 10, 110, 60)));
    later.messages.clear();

    // The first message's handler posts another one and pumps: the nested
    // pump must not deliver it.
    class CPumpingWnd : public CWnd {
    public:
        HWND target = nullptr;
        bool deliveredInside = true;
        CProbeWnd* probe = nullptr;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == UM_PROBE) {
                ::PostMessage(target, UM_PROBE, 0, 0);
                PumpMessages();
                deliveredInside = !probe->messages.empty();
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } pumping;
    ASSERT_TRUE(CreatePopup(pumping, CRect(10, 10, 110, 60)));
    pumping.target = later.GetSafeHwnd();
    pumping.probe = &later;

    pumping.PostMessage(UM_PROBE);
    PumpMessages();
    EXPECT_FALSE(pumping.deliveredInside);
    PumpMessages();
    EXPECT_EQ(later.messages, std::vector<UINT>{UM_PROBE});
}

TEST(WindowLifeTest, DestroyGoesFromParentToChildrenAndEndsWithPostNcDestroy)
{
    std::vector<std::string> log;
    CProbeWnd parent(&log, "parent");
    CProbeWnd child(&log, "child");
    ASSERT_TRUE(CreatePopup(parent, CRect(0, 0, 200, 100)));
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 50, 50), &parent, 7));
    EXPECT_EQ(parent.GetDlgItem(7), &child);
    EXPECT_EQ(child.GetParent(), &parent);
    const HWND parentHandle = parent.GetSafeHwnd();
    const HWND childHandle = child.GetSafeHwnd();

    EXPECT_TRUE(parent.DestroyWindow());
    EXPECT_EQ(log, (std::vector<std::string>{"parent destroy", "child destroy", "child gone", "parent gone"}));
    EXPECT_EQ(parent.GetSafeHwnd(), nullptr);
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(IsWindow(parentHandle));
    EXPECT_FALSE(IsWindow(childHandle));
    EXPECT_EQ(CWnd::FromHandle(parentHandle), nullptr);
    // A second destroy, and calls on an object without window, do nothing.
    EXPECT_FALSE(parent.DestroyWindow());
    parent.SetWindowText("x");
    EXPECT_EQ(parent.SendMessage(UM_PROBE, 1, 1), 0);
}

TEST(WindowLifeTest, WindowGoesWithItsObjectOrWithItsWidget)
{
    std::vector<std::string> log;
    HWND handle = nullptr;
    {
        CProbeWnd wnd(&log, "object");
        ASSERT_TRUE(CreatePopup(wnd, CRect(0, 0, 100, 100)));
        handle = wnd.GetSafeHwnd();
    }
    EXPECT_FALSE(IsWindow(handle));

    CProbeWnd wnd(&log, "widget");
    ASSERT_TRUE(CreatePopup(wnd, CRect(0, 0, 100, 100)));
    delete wnd.GetWidget();
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(wnd.GetWidget(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"widget destroy", "widget gone"}));
}

TEST(WindowLifeTest, PopupGoesWithTheWindowThatOwnsIt)
{
    CProbeWnd frame;
    ASSERT_TRUE(CreatePopup(frame, CRect(0, 0, 300, 200)));
    CProbeWnd view;
    ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &frame, 1));
    CProbeWnd popup;
    ASSERT_TRUE(CreatePopup(popup, CRect(50, 50, 150, 100), &view));
    const QPointer<QWidget> popupWidget = popup.GetWidget();
    ASSERT_TRUE(popupWidget->isVisible());

    view.DestroyWindow();
    EXPECT_EQ(popup.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(!popupWidget || !popupWidget->isVisible());
    EXPECT_NE(frame.GetSafeHwnd(), nullptr);
}

TEST(WindowGeometryTest, WindowRectanglesAndMovesCompose)
{
    CProbeWnd top;
    ASSERT_TRUE(CreatePopup(top, CRect(100, 80, 400, 300)));
    CRect r;
    top.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(300, 220));
    top.MoveWindow(&r);
    CRect again;
    top.GetWindowRect(&again);
    EXPECT_EQ(again, r);
    top.MoveWindow(150, 120, 250, 200);
    top.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(150, 120, 400, 320));

    CProbeWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 20, 60, 45), &top, 1));
    // Screen rectangle back to the parent's client coordinates, moved as
    // layout code moves controls.
    child.GetWindowRect(&r);
    top.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(10, 20, 60, 45));
    r.OffsetRect(-5, 7);
    child.MoveWindow(&r);
    child.GetWindowRect(&r);
    top.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(5, 27, 55, 52));

    CPoint p(3, 4);
    top.ClientToScreen(&p);
    top.ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(3, 4));
    top.GetClientRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
}

TEST(WindowGeometryTest, CenterWindowCentresOverTheOwner)
{
    CProbeWnd owner;
    ASSERT_TRUE(CreatePopup(owner, CRect(100, 100, 500, 400)));
    CRect ownerRect;
    owner.GetWindowRect(&ownerRect);
    CProbeWnd popup;
    ASSERT_TRUE(CreatePopup(popup, CRect(0, 0, 200, 100), &owner));
    popup.CenterWindow();
    CRect r;
    popup.GetWindowRect(&r);
    EXPECT_EQ(r.CenterPoint(), ownerRect.CenterPoint());
    EXPECT_EQ(r.Size(), CSize(200, 100));

    CProbeWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &owner, 1));
    child.CenterWindow();
    child.GetWindowRect(&r);
    owner.ScreenToClient(&r);
    CRect client;
    owner.GetClientRect(&client);
    EXPECT_EQ(r, CRect((client.Width() - 40) / 2, (client.Height() - 20) / 2, (client.Width() - 40) / 2 + 40,
                       (client.Height() - 20) / 2 + 20));
}

TEST(DialogUnitTest, DialogUnitsMapWithFixedBaseUnits)
{
    struct Case {
        int units;
        int x;
        int y;
    };
    const Case cases[] = {{0, 0, 0}, {1, 2, 2}, {4, 6, 7}, {7, 11, 11}, {8, 12, 13}, {100, 150, 163}, {-4, -6, -7}};
    for (const Case& c : cases) {
        EXPECT_EQ(DialogUnitsToPixelsX(c.units), c.x) << c.units;
        EXPECT_EQ(DialogUnitsToPixelsY(c.units), c.y) << c.units;
    }
    CRect r(7, 8, 57, 20);
    MapDialogUnits(&r);
    EXPECT_EQ(r, CRect(11, 13, 86, 33));
    EXPECT_EQ(GetDialogBaseUnits(), static_cast<LONG>(MAKELONG(6, 13)));
}

TEST(WindowTextTest, TextIsUtf8AndCutOnlyAtCharacterBoundaries)
{
    CProbeWnd wnd;
    ASSERT_TRUE(CreatePopup(wnd, CRect(0, 0, 100, 100)));
    wnd.SetWindowText("処理中");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text, "処理中");
    EXPECT_EQ(wnd.GetWindowTextLength(), 9);
    char buffer[16];
    EXPECT_EQ(wnd.GetWindowText(buffer, 5), 3);
    EXPECT_STREQ(buffer, "処");
    EXPECT_EQ(wnd.GetWindowText(buffer, 10), 9);
    EXPECT_STREQ(buffer, "処理中");
}

}  // namespace
