// Connects the message layer (Messages.h) and the key state (Kernel.h) to
// the running QApplication while it lives:
// - message pumping (PumpMessages) processes the pending Qt events, under
//   the message layer's re-entry guard;
// - posted messages are delivered on the Qt event loop;
// - the key state of Escape, Shift, Control and Alt follows the keyboard events
//   the application receives. A press of Escape stays reported until it has
//   been asked for once, so a worker that polls between units of work sees a
//   short tap too.
// Without a QApplication it installs nothing. The application object
// installs one; a test that wants the Qt loop behind the message layer
// makes its own.
#pragma once

#include "Win32Types.h"

#include <memory>

class CQtEventHooks {
public:
    CQtEventHooks();
    ~CQtEventHooks();
    CQtEventHooks(const CQtEventHooks&) = delete;
    CQtEventHooks& operator=(const CQtEventHooks&) = delete;

    BOOL IsInstalled() const { return filter_ != nullptr ? TRUE : FALSE; }

private:
    class KeyFilter;
    std::unique_ptr<KeyFilter> filter_;
};
