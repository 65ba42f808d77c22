// Windows belong to the user-interface thread (the process's main thread):
// only it shows a window, sends or posts a window message, or pumps the
// events. Work on other threads returns what it found and leaves telling
// the user to its caller.
//
// A window call made on another thread is a fault. It is counted; in debug
// builds, and wherever the check was made fatal (every test program), it
// stops the program with a note on standard error. Otherwise the call is made safe:
// a message sent is not delivered (the answer is 0), a message box is not
// shown (its text goes to standard error and the default button is the
// answer), a message pump does nothing; a posted message still waits for
// the user-interface thread.
#pragma once

// Whether the calling thread is the user-interface thread.
bool IsUserInterfaceThread();

// Notes a window call (what: "SendMessage", "MessageBox", ...). True when
// the calling thread may make it; false after counting the fault (or not at
// all when the fault is fatal).
bool CheckWindowCallThread(const char* what);

// The window calls made on other threads so far, in this process.
int OffThreadWindowCalls();

// Makes a window call on another thread fatal (or not) from now on; returns
// the previous setting.
bool SetOffThreadWindowCallsFatal(bool fatal);

// Makes the calls not fatal while it lives (for the tests of the check).
class CScopedOffThreadWindowCallsAllowed {
public:
    CScopedOffThreadWindowCallsAllowed() : previous_(SetOffThreadWindowCallsFatal(false)) {}
    ~CScopedOffThreadWindowCallsAllowed() { SetOffThreadWindowCallsFatal(previous_); }
    CScopedOffThreadWindowCallsAllowed(const CScopedOffThreadWindowCallsAllowed&) = delete;
    CScopedOffThreadWindowCallsAllowed& operator=(const CScopedOffThreadWindowCallsAllowed&) = delete;

private:
    bool previous_;
};
