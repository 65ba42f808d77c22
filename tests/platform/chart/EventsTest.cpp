// The engine's events: queued, never raised inside Execute, delivered in
// order when the host asks; the mouse moving the view, picking objects and
// zooming; the surface's redraw and clipboard picture.
#include "ChartTestSupport.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

class RecordingSink : public CQuorvEventSink {
public:
    void OnObjectPicked(const std::string& path) override { Add("1:" + path); }
    void OnChartUpdated() override { Add("2"); }
    void OnOperationEnded() override { Add("3"); }
    void OnViewMoved() override { Add("4"); }
    void OnMouseMove(int b, int, int x, int y) override { Add("move " + Xy(b, x, y)); }
    void OnMouseDown(int b, int, int x, int y) override { Add("down " + Xy(b, x, y)); }
    void OnMouseUp(int b, int, int x, int y) override { Add("up " + Xy(b, x, y)); }

    std::vector<std::string> events;
    bool* insideExecute = nullptr;
    std::function<void(const std::string&)> onEvent;

private:
    static std::string Xy(int b, int x, int y)
    {
        return std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y);
    }
    void Add(const std::string& e)
    {
        if (insideExecute) {
            EXPECT_FALSE(*insideExecute) << "event " << e << " raised inside Execute";
        }
        events.push_back(e);
        if (onEvent) {
            onEvent(e);
        }
    }
};

class RecordingSurface : public CQuorvSurface {
public:
    void Redraw() override { ++redraws; }
    bool CopyToClipboard() override
    {
        ++copies;
        return true;
    }
    int redraws = 0;
    int copies = 0;
};

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine->SetEventSink(&sink);
        engine->SetEventWakeup([this] { ++wakeups; });
        engine->SetSurface(&surface);
        engine->SetViewSize(640, 480);
    }
    std::string Run(const std::string& text)
    {
        inside = true;
        std::string r = engine->Execute(text);
        inside = false;
        return r;
    }

    TempDir dir;
    std::unique_ptr<CQuorvane> engine = MakeTestEngine(dir);
    RecordingSink sink;
    RecordingSurface surface;
    int wakeups = 0;
    bool inside = false;
};

TEST_F(EventsTest, EventsWaitUntilExecuteHasReturnedAndComeInOrder)
{
    sink.insideExecute = &inside;
    Run("View.Angle = 5; Show Ombrelar; Info.Visible = FALSE; View.Center = Eqt(1, 2)");
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(engine->PendingEvents(), 2) << "one view move (kept once), one update";
    EXPECT_EQ(wakeups, 1) << "the host is woken once per batch";
    EXPECT_EQ(engine->DeliverEvents(), 2);
    const std::vector<std::string> expected = {"4", "2"};
    EXPECT_EQ(sink.events, expected);
    EXPECT_EQ(surface.redraws, 1);
    EXPECT_EQ(engine->DeliverEvents(), 0);
}

TEST_F(EventsTest, QueriesAndUnchangedValuesRaiseNothing)
{
    Run("? View.Angle; View.Angle = 60; Operation.MoveView = TRUE; ? View.Center.Position.Azimuth");
    EXPECT_EQ(engine->PendingEvents(), 0)
        << "the program answers event 3 with Operation.MoveView = TRUE: that must not raise it again";
}

TEST_F(EventsTest, ASinkMayExecuteAndItsEventsWaitForTheNextDelivery)
{
    sink.onEvent = [this](const std::string& e) {
        if (e == "2") {
            engine->Execute("View.Angle = 7; Show Ombrelar");
        }
    };
    Run("Show Ombrelar");
    EXPECT_EQ(engine->DeliverEvents(), 1);
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(engine->PendingEvents(), 2);
    sink.onEvent = nullptr;
    engine->DeliverEvents();
    const std::vector<std::string> expected = {"2", "4", "2"};
    EXPECT_EQ(sink.events, expected);
}

TEST_F(EventsTest, DrawingSwitchedOffShowsNothing)
{
    engine->SetDrawEnabled(false);
    Run("Show Ombrelar");
    EXPECT_EQ(surface.redraws, 0);
    EXPECT_EQ(engine->PendingEvents(), 0);
    engine->SetDrawEnabled(true);
    Run("Show Ombrelar; Save Ombrelar,Clipboard; Save Ombrelar, Clipboard; Save Ombrelar");
    EXPECT_EQ(surface.redraws, 1);
    EXPECT_EQ(surface.copies, 2);
}

TEST_F(EventsTest, DraggingMovesTheViewAndEndsTheOperation)
{
    const double ra = ReplyNumber(Run("? View.Center.Position.Eqt.RA"));
    engine->MouseDown(1, 0, 320, 240);
    engine->MouseMove(1, 0, 321, 240);  // below the drag threshold
    EXPECT_EQ(ReplyNumber(Run("? View.Center.Position.Eqt.RA")), ra);
    engine->MouseMove(1, 0, 420, 240);
    engine->MouseUp(1, 0, 420, 240);
    engine->DeliverEvents();
    const std::vector<std::string> expected = {"down 1 320,240", "move 1 321,240", "move 1 420,240", "4",
                                               "up 1 420,240", "3"};
    EXPECT_EQ(sink.events, expected);
    // Dragged to the right: the sky moves right, the centre moves east (RA grows).
    EXPECT_GT(ReplyNumber(Run("? View.Center.Position.Eqt.RA")), ra);
}

TEST_F(EventsTest, TheCursorPositionIsTheSkyUnderTheMouse)
{
    Run("View.Center = Eqt(5.5, 20); View.Angle = 10");
    engine->MouseMove(0, 0, 320, 240);
    EXPECT_NEAR(ReplyNumber(Run("? Cursor.Position.RA")), 5.5, 1e-9);
    EXPECT_NEAR(ReplyNumber(Run("? Cursor.Position.Dec")), 20.0, 1e-9);
    engine->MouseMove(0, 0, 320, 0);
    EXPECT_GT(ReplyNumber(Run("? Cursor.Position.Dec")), 20.0) << "north is up";
}

TEST_F(EventsTest, AClickPicksTheObjectsNearItNearestFirst)
{
    engine->AddPickable("Solar.Comet.No2", 105, 100, 4);
    engine->AddPickable("AdfSystem.#36.No2", 101, 101, 4);
    engine->AddPickable("Solar.MinorPlanet.No9", 300, 300, 4);
    engine->MouseDown(1, 0, 100, 100);
    engine->MouseUp(1, 0, 100, 100);
    EXPECT_EQ(Run("? Clickdata.Count"), "2");
    EXPECT_EQ(Run("? Clickdata.#1.Object"), "AdfSystem.#36.No2");
    EXPECT_EQ(Run("? Clickdata.#2.Object"), "Solar.Comet.No2");
    EXPECT_EQ(Run("? Clickdata.#3.Object"), "");
    EXPECT_EQ(Run("? Clickdata.Object"), "AdfSystem.#36.No2");
    engine->DeliverEvents();
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.back(), "1:AdfSystem.#36.No2");

    // Cyclic: clicks at the same place step through the picked objects.
    Run("ClickData.Cyclic = TRUE");
    engine->MouseDown(1, 0, 100, 100);
    engine->MouseUp(1, 0, 100, 100);
    EXPECT_EQ(Run("? Clickdata.Object"), "Solar.Comet.No2");
    engine->MouseDown(1, 0, 101, 100);
    engine->MouseUp(1, 0, 101, 100);
    EXPECT_EQ(Run("? Clickdata.Object"), "AdfSystem.#36.No2");

    // A click on empty sky picks nothing and raises nothing.
    sink.events.clear();
    engine->MouseDown(1, 0, 500, 50);
    engine->MouseUp(1, 0, 500, 50);
    engine->DeliverEvents();
    EXPECT_EQ(Run("? Clickdata.Count"), "0");
    EXPECT_EQ(sink.events.back(), "up 1 500,50");

    Run("Operation.ClickData = FALSE");
    engine->MouseDown(1, 0, 100, 100);
    engine->MouseUp(1, 0, 100, 100);
    EXPECT_EQ(Run("? Clickdata.Count"), "0") << "picking is off";
}

TEST_F(EventsTest, ClickZoomCentresAndHalvesTheAngle)
{
    Run("Operation.ClickZoom = TRUE; View.Angle = 20; View.Center = Eqt(5.5, 20)");
    engine->DeliverEvents();
    sink.events.clear();
    engine->MouseDown(1, 0, 320, 100);
    engine->MouseUp(1, 0, 320, 100);
    engine->DeliverEvents();
    EXPECT_EQ(Run("? View.Angle"), "10");
    EXPECT_GT(ReplyNumber(Run("? View.Center.Position.Eqt.Dec")), 20.0);
    const std::vector<std::string> expected = {"down 1 320,100", "up 1 320,100", "4", "3"};
    EXPECT_EQ(sink.events, expected);
}

TEST_F(EventsTest, AnimationStepsTheTime)
{
    Run("Time.Jd = 2460000.5; Animation.Time.Speed.Step = TRUE; Animation.Time.Speed.Step.Minute = 0; "
        "Animation.Time.Speed.Step.Hour = 6");
    EXPECT_FALSE(engine->AdvanceAnimation()) << "stopped";
    Run("Animation.Stop = FALSE");
    EXPECT_TRUE(engine->AdvanceAnimation());
    EXPECT_NEAR(ReplyNumber(Run("? Time.Jd")), 2460000.75, 1e-9);
    Run("Animation.Time.Speed.Step.Hour = 0; Animation.Time.Speed.Step.Month = 1");
    Run("Time = JST(2024,1,31,9,0,0)");
    EXPECT_TRUE(engine->AdvanceAnimation());
    EXPECT_EQ(Run("? Time"), "JST(2024,3,2,9,0,0)") << "January 31 plus a month counts on into March";
}

}  // namespace
