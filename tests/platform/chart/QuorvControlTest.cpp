// The chart program's control: the class identifier chooses the engine,
// Execute and the drawing switch reach it, and its events arrive through
// the message layer after Execute has returned.
#include "CQuorv.h"
#include "CQuorvane.h"
#include "CRecordingQuorvEngine.h"
#include "CRegistry.h"
#include "MessageBox.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Turns each event into a text that starts with its own digit and keeps them in order of arrival,
// so a test can compare a whole sequence at once. A picked object also carries its path, as in
// "1:AdfSystem.#36.No2".
class Sink : public CQuorvEventSink {
public:
    void OnObjectPicked(const std::string& path) override { events.push_back("1:" + path); }
    void OnChartUpdated() override { events.push_back("2"); }
    void OnOperationEnded() override { events.push_back("3"); }
    void OnViewMoved() override { events.push_back("4"); }
    std::vector<std::string> events;
};

class QuorvControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings point at this test's own folder before a control exists.
        CRegistry::SetConfigFolder(settings.path().string().c_str());
        // Messages posted by an earlier test may still be waiting. They are run off here, so that
        // they cannot count in this test.
        DispatchPostedMessages();
    }
    void TearDown() override
    {
        // The class identifier is static and outlives the test. Without this reset, the next test
        // would create whichever engine this one chose.
        CQuorv::SetClassId(CQuorvEngine::kDefaultClassId);
        // The settings member is destroyed after TearDown, so the path is given up while its
        // folder object still lives.
        CRegistry::SetConfigFolder("");
    }
    // Create takes its engine from the class identifier set at that moment, so SetClassId has to
    // come before this call. The result is handed back unchecked because some tests expect a
    // failure.
    BOOL Make(CQuorv& control)
    {
        const RECT r{0, 0, 400, 300};
        return control.Create(nullptr, "chart", 0, r, nullptr, 1001, nullptr);
    }

    TempDir settings;
};

TEST_F(QuorvControlTest, DefaultClassIdentifierMakesOurEngine)
{
    EXPECT_EQ(CQuorv::GetClassId(), "{1F7B1206-52F6-11D6-80B5-00104B1394AB}");
    CQuorv control;
    EXPECT_EQ(control.Execute("? Time.Timezone"), "") << "no engine before Create";
    ASSERT_TRUE(Make(control));
    EXPECT_EQ(control.Execute("? Time.Timezone"), "9");
    // One text can hold several statements divided by semicolons. The assignment adds nothing to
    // the reply, which is the answer of the query alone.
    EXPECT_EQ(control.Execute("View.Angle = 2.5; ? View.Angle"), "2.5");
    EXPECT_EQ(control.GetDlgCtrlID(), 1001);
    EXPECT_FALSE(Make(control)) << "one window per control";
}

TEST_F(QuorvControlTest, UnknownClassIdentifierFailsTheCreation)
{
    CQuorv::SetClassId("{00000000-0000-0000-0000-000000000000}");
    CQuorv control;
    // A creation without an engine leaves nothing half made: there is no window handle, and
    // Execute answers with an empty text as it does before Create.
    EXPECT_FALSE(Make(control));
    EXPECT_EQ(control.GetSafeHwnd(), nullptr);
    EXPECT_EQ(control.Execute("? View.Angle"), "");
}

TEST_F(QuorvControlTest, RecordingEngineRecordsAndAnswersFromItsTable)
{
    CQuorv::SetClassId(CRecordingQuorvEngine::kClassId);
    CQuorv control;
    ASSERT_TRUE(Make(control));
    // The control makes its engine itself, so the test gets hold of it through Last(). The
    // comparison with GetEngine() below proves that it is the one this control uses.
    CRecordingQuorvEngine* engine = CRecordingQuorvEngine::Last();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(control.GetEngine(), engine);
    engine->SetAnswer("View.Angle", "3.00");
    engine->SetDefaultAnswer("0");
    control.SetDrawEnabled(false);
    EXPECT_EQ(control.Execute("Initialize Ombrelar"), "");
    // The answer was stored under "View.Angle" and is found without regard to case. It comes back
    // as the text given, "3.00" and not "3".
    EXPECT_EQ(control.Execute("? view.angle"), "3.00");
    // No answer was set for Time.Jd, so the default "0" is returned. The two statements before it
    // are recorded but add nothing to the reply.
    EXPECT_EQ(control.Execute("View.Angle = 2; Show Ombrelar; ? Time.Jd"), "0");
    control.SetDrawEnabled(true);
    const std::vector<std::string> statements = {"Initialize Ombrelar", "? view.angle", "View.Angle = 2",
                                                 "Show Ombrelar", "? Time.Jd"};
    EXPECT_EQ(engine->Statements(), statements);
    // A text is one Execute call and a statement is one part of it: the three calls above hold 1,
    // 1 and 3 statements, which makes five.
    EXPECT_EQ(engine->Texts().size(), 3u);
    const std::vector<bool> draws = {false, true};
    EXPECT_EQ(engine->DrawEnabledCalls(), draws);

    tagOmbOrbit set{};
    set.e = 0.25;
    // The element's address comes back as text. Two characters of prefix are skipped and the rest
    // is read as hexadecimal, which gives the number LookUpElement takes. A number that belongs to
    // no element, such as 1234, gives null and must not be followed as a pointer.
    const std::string address = engine->AddElement(set);
    const tagOmbOrbit* found = control.LookUpElement(std::strtoull(address.c_str() + 2, nullptr, 16));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->e, 0.25);
    EXPECT_EQ(control.LookUpElement(1234), nullptr);
}

TEST_F(QuorvControlTest, EventsArriveThroughThePostedMessageAfterExecute)
{
    CQuorv::SetClassId(CRecordingQuorvEngine::kClassId);
    CQuorv control;
    ASSERT_TRUE(Make(control));
    Sink sink;
    control.SetEventSink(&sink);
    CRecordingQuorvEngine* engine = CRecordingQuorvEngine::Last();
    engine->Raise(COmbEvent(COmbEvent::kObjectPicked, "AdfSystem.#36.No2"));
    engine->Raise(COmbEvent(COmbEvent::kOperationEnded));
    // Raising an event only queues it. The sink hears of both once the messages are dispatched, in
    // the order they were raised.
    EXPECT_TRUE(sink.events.empty());
    DispatchPostedMessages();
    const std::vector<std::string> expected = {"1:AdfSystem.#36.No2", "3"};
    EXPECT_EQ(sink.events, expected);
}

TEST_F(QuorvControlTest, OurEnginesEventsToo)
{
    CQuorv control;
    ASSERT_TRUE(Make(control));
    Sink sink;
    control.SetEventSink(&sink);
    // The two statements cause one event each: the new angle gives "4" and the drawing gives "2",
    // in statement order. Both wait until Execute has returned.
    control.Execute("View.Angle = 5; Show Ombrelar");
    EXPECT_TRUE(sink.events.empty());
    DispatchPostedMessages();
    const std::vector<std::string> expected = {"4", "2"};
    EXPECT_EQ(sink.events, expected);
    // Events of a control that is gone reach nobody.
    control.Execute("Show Ombrelar");
    // The event of the last Execute is still queued when the window goes. Dispatching afterwards
    // must leave the sink at its two earlier events.
    control.DestroyWindow();
    DispatchPostedMessages();
    EXPECT_EQ(sink.events.size(), 2u);
}

// The chart as the program starts it: our engine loads both standard
// plug-ins from beside it (a build of the control builds them), and nothing
// is said.
TEST_F(QuorvControlTest, TheChartFindsBothStandardPlugInsBesideTheEngine)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    CQuorv control;
    ASSERT_TRUE(Make(control));
    // A plug-in that failed to load is reported from the message loop and not from Create, so the
    // count of boxes means something only after this call.
    DispatchPostedMessages();
    EXPECT_EQ(boxes.Count(), 0);
    auto* engine = dynamic_cast<CQuorvane*>(control.GetEngine());
    ASSERT_NE(engine, nullptr);
    std::vector<std::string> names;
    for (COmbPlugin* p : engine->Plugins().Plugins()) {
        names.push_back(p->GetObjectName());
    }
    // The vectors are compared in order, so this also fixes the loading sequence: SkyLight first,
    // then ArtificialSatellite.
    EXPECT_EQ(names, (std::vector<std::string>{"SkyLight", "ArtificialSatellite"}));
    EXPECT_TRUE(engine->Plugins().StandardNotLoaded().empty());
}

// An engine whose folder lacks a plug-in, or holds one that cannot be
// loaded: once the program's loop runs, the control names what goes
// undrawn, the file and the folder in one message box.
TEST_F(QuorvControlTest, AStandardPlugInThatDoesNotLoadIsTold)
{
    // This engine serves only to tell which folder holds the built plug-ins, from which the
    // working sky library is copied below.
    CQuorvane probe;
    probe.LoadStandardPlugins();
    const std::string engineFolder = probe.Plugins().StandardFolder();
    ASSERT_FALSE(engineFolder.empty());
    struct Case {
        const char* label;
        bool sky;            // a working sky plug-in in the folder
        bool junkSatellite;  // a file named as the satellite plug-in that is none
        const char* listed;
    };
    const Case cases[] = {
        {"empty folder", false, false, "  昼や薄明の空の色 (libombsky.so)\r\n  人工衛星 (libombsat.so)"},
        {"no satellite library", true, true, "  人工衛星 (libombsat.so)"},
    };
    // The maker registered below has no captures and stays registered after this test. A static
    // can be read from it without a capture and does not go out of scope. Each round sets the
    // folder before Make.
    static std::string folder;
    CQuorvEngine::RegisterClass("{5A1E4D2C-0000-4000-8000-00000000C0DE}", [] {
        auto engine = std::make_unique<CQuorvane>();
        engine->Plugins().LoadStandard(folder);
        return engine;
    });
    CQuorv::SetClassId("{5A1E4D2C-0000-4000-8000-00000000C0DE}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir plugins;
        folder = plugins.path().string() + "/";
        if (c.sky) {
            std::filesystem::copy_file(engineFolder + "libombsky.so", folder + "libombsky.so");
        }
        if (c.junkSatellite) {
            TempDir::WriteBytes(folder + "libombsat.so", "not a library");
        }
        CScopedMessageBoxAnswer boxes(IDOK);
        CQuorv control;
        ASSERT_TRUE(Make(control));
        // The box must wait for the loop: none after Create, exactly one after the dispatch.
        EXPECT_EQ(boxes.Count(), 0) << "not while the window is being made";
        DispatchPostedMessages();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().text, std::string("星図のﾌﾟﾗｸﾞｲﾝが読み込めません。次のものは表示されません。\r\n") +
                                         c.listed + "\r\nﾌﾟﾗｸﾞｲﾝのﾌｫﾙﾀﾞ：" + folder);
        // The type also holds the button bits, so the icon is masked out before it is compared.
        EXPECT_EQ(boxes.Last().type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        auto* engine = dynamic_cast<CQuorvane*>(control.GetEngine());
        ASSERT_NE(engine, nullptr);
        // One bad plug-in does not keep the other from loading: with the sky library and a junk
        // satellite file, one plug-in is present.
        EXPECT_EQ(engine->Plugins().Plugins().size(), c.sky ? 1u : 0u);
    }
}

}  // namespace
