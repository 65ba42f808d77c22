// Numbered window messages between the parts of the system.
//
// A window handle names a registered message target. SendMessage calls the
// target's handler at once and returns its result; PostMessage queues the
// message, and the queue is delivered by DispatchPostedMessages (the user
// interface layer arranges for that to happen on its event loop). Handles
// are never reused, so a message to a window that is gone reaches nobody.
#pragma once

#include "Win32Types.h"

#include <functional>
#include <vector>

class CMessageTarget {
public:
    virtual ~CMessageTarget() = default;
    virtual LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

HWND RegisterMessageTarget(CMessageTarget* target);
void UnregisterMessageTarget(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The handle's messages go to another target from now on (a window object
// taking over an existing window); FALSE for an unknown handle.
BOOL RetargetMessageTarget(HWND hwnd, CMessageTarget* target);

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers every message posted so far (messages posted meanwhile wait for
// the next call). Returns the number delivered.
int DispatchPostedMessages();
// Called after each PostMessage, from the posting thread, so an event loop
// can schedule DispatchPostedMessages; null for none.
void SetPostedMessageWakeup(std::function<void()> wakeup);

// The main window: code without a window of its own reports to it.
void SetMainWindow(HWND hwnd);
HWND GetMainWindow();

// Pumps pending user-interface events once. The user interface layer sets
// the pump; without one this does nothing. A call made while a pump is
// running returns at once.
void PumpMessages();
void SetMessagePump(std::function<void()> pump);

// A message target that records what it receives and answers through a
// handler; tests register it as the main window or a view.
class CRecordingWindow : public CMessageTarget {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    CRecordingWindow();
    ~CRecordingWindow() override;
    CRecordingWindow(const CRecordingWindow&) = delete;
    CRecordingWindow& operator=(const CRecordingWindow&) = delete;

    HWND GetSafeHwnd() const { return hwnd_; }
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The answer to a message; without a handler every answer is 0.
    void SetHandler(std::function<LRESULT(UINT, WPARAM, LPARAM)> handler) { handler_ = std::move(handler); }
    const std::vector<Message>& Messages() const { return messages_; }
    int Count(UINT message) const;
    void Clear() { messages_.clear(); }

private:
    HWND hwnd_;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> handler_;
    std::vector<Message> messages_;
};

// Registers a window as the main window for the lifetime of the object and
// restores the previous one afterwards.
class CScopedMainWindow {
public:
    explicit CScopedMainWindow(HWND hwnd) : previous_(GetMainWindow()) { SetMainWindow(hwnd); }
    ~CScopedMainWindow() { SetMainWindow(previous_); }
    CScopedMainWindow(const CScopedMainWindow&) = delete;
    CScopedMainWindow& operator=(const CScopedMainWindow&) = delete;

private:
    HWND previous_;
};
