/*
 * Exercises a two-handle slider along its two ways in: Custom... calls on its window handle, and
 * handle moves made directly or by mouse events. The fixture builds a parent window and a slider
 * with range 0 to 150 and handles at 25 and 125 before each test. Notifications to the parent
 * collect in its notes, which the tests read to tell reported moves from silent ones.
 */
#include "CCustomSlider.h"
#include "QtTestApp.h"
#include "WindowDefs.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The slider's parent: records the slider notifications.
class CSliderParent : public CWnd {
public:
    struct Note {
        UINT message;
        int pos;
        HWND from;
    };
    std::vector<Note> notes;

protected:
    // The position travels in the low word of wParam and the sender's handle in lParam. Other
    // messages go on to the base class.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == UM_SLIDER_POS1 || message == UM_SLIDER_POS2) {
            notes.push_back({message, LOWORD(wParam), reinterpret_cast<HWND>(lParam)});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.Create(nullptr, "bar", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 40), nullptr, 0));
        ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(10, 0, 250, 22), &parent, 22885));
        hwnd = slider.GetSafeHwnd();
        // The range goes first because positions are held within it: 125 needs the upper end of
        // 150 in place.
        ASSERT_TRUE(CustomSetSliderRange(hwnd, 0, 150, FALSE));
        ASSERT_TRUE(CustomSetSliderPos1(hwnd, 25, TRUE));
        ASSERT_TRUE(CustomSetSliderPos2(hwnd, 125, TRUE));
    }

    // Takes x in the slider's own coordinates and keeps y at 11, half its height of 22. sendEvent
    // delivers before it returns, so results can be checked at once.
    void Mouse(QEvent::Type type, int x)
    {
        const QPointF local(x, 11);
        QMouseEvent event(type, local, slider.GetWidget()->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider.GetWidget(), &event);
    }

    CSliderParent parent;
    // Declared after parent, so it is destroyed before it.
    CCustomSlider slider;
    HWND hwnd = nullptr;
};

TEST_F(SliderTest, CallsOnTheHandleSetTheSlider)
{
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 150);
    EXPECT_EQ(slider.GetPos1(), 25);
    EXPECT_EQ(slider.GetPos2(), 125);
    EXPECT_TRUE(CustomShowSliderScale(hwnd, TRUE, FALSE));
    EXPECT_TRUE(CustomSetSliderScale(hwnd, 10, FALSE));
    EXPECT_TRUE(slider.IsScaleShown());
    EXPECT_EQ(slider.GetScaleStep(), 10);
    // Code holds positions in the range only.
    CustomSetSliderPos1(hwnd, -40, TRUE);
    CustomSetSliderPos2(hwnd, 400, TRUE);
    EXPECT_EQ(slider.GetPos1(), 0);
    EXPECT_EQ(slider.GetPos2(), 150);
    // Narrowing the range pulls the handles along: 0 rises to 10 and 150 drops to 20.
    CustomSetSliderRange(hwnd, 10, 20, FALSE);
    EXPECT_EQ(slider.GetPos1(), 10);
    EXPECT_EQ(slider.GetPos2(), 20);
    // Setting by code tells nobody.
    EXPECT_TRUE(parent.notes.empty());
    // A handle that is no slider.
    EXPECT_FALSE(CustomSetSliderPos1(parent.GetSafeHwnd(), 3, TRUE));
    EXPECT_FALSE(CustomSetSliderRange(nullptr, 0, 1, TRUE));
}

TEST_F(SliderTest, MovedHandlesAreReportedToTheParent)
{
    slider.MoveHandle(1, 75);
    slider.MoveHandle(2, 140);
    slider.MoveHandle(2, 140);  // no move, no report
    slider.MoveHandle(1, 200);  // stops at handle 2
    slider.MoveHandle(2, 0);    // stops at handle 1
    // Handle 1 stopped at 140 and was reported; handle 2, already at 140, could not pass it, so
    // the last call adds no note.
    ASSERT_EQ(parent.notes.size(), 3u);
    EXPECT_EQ(parent.notes[0].message, UM_SLIDER_POS1);
    EXPECT_EQ(parent.notes[0].pos, 75);
    EXPECT_EQ(parent.notes[0].from, hwnd);
    EXPECT_EQ(parent.notes[1].message, UM_SLIDER_POS2);
    EXPECT_EQ(parent.notes[1].pos, 140);
    EXPECT_EQ(parent.notes[2].message, UM_SLIDER_POS1);
    EXPECT_EQ(parent.notes[2].pos, 140);
    EXPECT_EQ(slider.GetPos2(), 140);
}

TEST_F(SliderTest, DraggingTheNearerHandle)
{
    EXPECT_EQ(slider.XToPos(slider.PosToX(75)), 75);
    // Position 30 is 5 from handle 1 and 95 from handle 2, so handle 1 is taken.
    Mouse(QEvent::MouseButtonPress, slider.PosToX(30));
    Mouse(QEvent::MouseMove, slider.PosToX(60));
    Mouse(QEvent::MouseButtonRelease, slider.PosToX(60));
    EXPECT_EQ(slider.GetPos1(), 60);
    EXPECT_EQ(slider.GetPos2(), 125);
    ASSERT_FALSE(parent.notes.empty());
    EXPECT_EQ(parent.notes.back().message, UM_SLIDER_POS1);
    EXPECT_EQ(parent.notes.back().pos, 60);
    parent.notes.clear();
    Mouse(QEvent::MouseButtonPress, slider.PosToX(120));
    // Far beyond the slider's width of 240, so handle 2 ends at the range's maximum.
    Mouse(QEvent::MouseMove, 10000);
    Mouse(QEvent::MouseButtonRelease, 10000);
    EXPECT_EQ(slider.GetPos2(), 150);
    ASSERT_FALSE(parent.notes.empty());
    EXPECT_EQ(parent.notes.back().message, UM_SLIDER_POS2);
    EXPECT_EQ(parent.notes.back().pos, 150);
    // Moving without a pressed button does nothing.
    parent.notes.clear();
    // Mouse marks the left button as held here too, so a drag must depend on an earlier press, not
    // on the event's button state.
    Mouse(QEvent::MouseMove, slider.PosToX(10));
    EXPECT_TRUE(parent.notes.empty());
}

}  // namespace
