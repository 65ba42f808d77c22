#include "MessageBox.h"
#include "Messages.h"
#include "WindowThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr UINT UM_TEST = WM_USER + 112;

TEST(MessagesTest, SendCallsTheTargetAtOnceAndReturnsItsResult)
{
    CRecordingWindow w;
    w.SetHandler([](UINT msg, WPARAM wp, LPARAM lp) { return msg == UM_TEST ? static_cast<LRESULT>(wp + lp) : -1; });
    EXPECT_EQ(SendMessage(w.GetSafeHwnd(), UM_TEST, 2, 40), 42);
    ASSERT_EQ(w.Messages().size(), 1u);
    EXPECT_EQ(w.Messages()[0].wParam, 2u);
    EXPECT_EQ(w.Messages()[0].lParam, 40);
}

TEST(MessagesTest, PointersTravelThroughParameters)
{
    CRecordingWindow w;
    const char* text = "detected candidate";
    w.SetHandler([&](UINT, WPARAM, LPARAM lp) { return reinterpret_cast<const char*>(lp) == text ? 1 : 0; });
    EXPECT_EQ(SendMessage(w.GetSafeHwnd(), UM_TEST, 0, reinterpret_cast<LPARAM>(text)), 1);
}

TEST(MessagesTest, GoneWindowsReceiveNothing)
{
    HWND stale;
    {
        CRecordingWindow w;
        stale = w.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(stale));
    }
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_EQ(SendMessage(stale, UM_TEST, 0, 0), 0);
    EXPECT_FALSE(PostMessage(stale, UM_TEST, 0, 0));
    // A new window never gets the old handle.
    CRecordingWindow fresh;
    EXPECT_NE(fresh.GetSafeHwnd(), stale);
    EXPECT_EQ(SendMessage(nullptr, UM_TEST, 0, 0), 0);
}

TEST(MessagesTest, PostedMessagesWaitForDispatchInOrder)
{
    CRecordingWindow w;
    int wakeups = 0;
    SetPostedMessageWakeup([&] { ++wakeups; });
    EXPECT_TRUE(PostMessage(w.GetSafeHwnd(), UM_TEST, 1, 0));
    EXPECT_TRUE(PostMessage(w.GetSafeHwnd(), UM_TEST, 2, 0));
    EXPECT_EQ(wakeups, 2);
    EXPECT_TRUE(w.Messages().empty());
    EXPECT_EQ(DispatchPostedMessages(), 2);
    ASSERT_EQ(w.Messages().size(), 2u);
    EXPECT_EQ(w.Messages()[0].wParam, 1u);
    EXPECT_EQ(w.Messages()[1].wParam, 2u);
    SetPostedMessageWakeup(nullptr);
}

TEST(MessagesTest, PostedMessageToWindowClosedMeanwhileIsDropped)
{
    auto w = std::make_unique<CRecordingWindow>();
    EXPECT_TRUE(PostMessage(w->GetSafeHwnd(), UM_TEST, 0, 0));
    w.reset();
    EXPECT_EQ(DispatchPostedMessages(), 0);
}

TEST(MessagesTest, MainWindowRegistration)
{
    CRecordingWindow main;
    {
        CScopedMainWindow scoped(main.GetSafeHwnd());
        EXPECT_EQ(GetMainWindow(), main.GetSafeHwnd());
        SendMessage(GetMainWindow(), UM_TEST, 0, 0);
    }
    EXPECT_EQ(main.Count(UM_TEST), 1);
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST(MessagesTest, PumpDoesNothingWithoutPumpAndIsNotReentered)
{
    PumpMessages();
    int depth = 0;
    int maxDepth = 0;
    int calls = 0;
    SetMessagePump([&] {
        ++calls;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        PumpMessages();  // re-entry from inside a handler returns at once
        --depth;
    });
    PumpMessages();
    PumpMessages();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(maxDepth, 1);
    SetMessagePump(nullptr);
}

// A window call from another thread is a fault: counted, and in release
// builds (outside the test programs, where it is fatal) made safe: a sent
// message is not delivered, a message box is not shown and its default
// button answers, a pump does nothing; a posted message still waits for
// this thread.
TEST(WindowThreadTest, CallsFromAnotherThreadAreCountedAndMadeSafe)
{
    ASSERT_TRUE(IsUserInterfaceThread());
    CScopedOffThreadWindowCallsAllowed allowed;
    CRecordingWindow w;
    CScopedMessageBoxAnswer answer(IDNO);
    int pumped = 0;
    SetMessagePump([&] { ++pumped; });
    const int before = OffThreadWindowCalls();
    bool workerIsUiThread = true;
    LRESULT sent = -1;
    int boxAnswer = 0;
    std::thread worker([&] {
        workerIsUiThread = IsUserInterfaceThread();
        sent = SendMessage(w.GetSafeHwnd(), UM_TEST, 1, 2);
        PostMessage(w.GetSafeHwnd(), UM_TEST, 3, 4);
        boxAnswer = MessageBox(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2);
        PumpMessages();
    });
    worker.join();
    SetMessagePump(nullptr);
    EXPECT_FALSE(workerIsUiThread);
    EXPECT_EQ(OffThreadWindowCalls() - before, 4);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(boxAnswer, IDNO);      // the default button, not the handler
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_EQ(pumped, 0);
    EXPECT_TRUE(w.Messages().empty());
    EXPECT_EQ(DispatchPostedMessages(), 1);
    ASSERT_EQ(w.Messages().size(), 1u);
    EXPECT_EQ(w.Messages()[0].wParam, 3u);
    // This thread's calls are no fault.
    SendMessage(w.GetSafeHwnd(), UM_TEST, 5, 6);
    MessageBox(nullptr, "text", "caption", MB_OK);
    EXPECT_EQ(OffThreadWindowCalls() - before, 4);
}

// In the test programs (and debug builds) the fault stops the program.
TEST(WindowThreadDeathTest, MessageFromAnotherThreadStopsTheTestProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CRecordingWindow w;
    const HWND hwnd = w.GetSafeHwnd();
    EXPECT_DEATH(
        {
            std::thread worker([hwnd] { SendMessage(hwnd, UM_TEST, 0, 0); });
            worker.join();
        },
        "SendMessage on a thread other than the user-interface thread");
}

// A message to no window sends nothing, from any thread.
TEST(WindowThreadTest, NoWindowIsNoCall)
{
    const int before = OffThreadWindowCalls();
    std::thread worker([] { SendMessage(nullptr, UM_TEST, 0, 0); });
    worker.join();
    EXPECT_EQ(OffThreadWindowCalls(), before);
}

}  // namespace
