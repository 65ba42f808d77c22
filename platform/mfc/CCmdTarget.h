// Command routing. A command (a menu item, a toolbar button, an accelerator)
// is a numbered id; the frame hands it along a chain of targets (active
// view, its document, the frame, the application) until one handles it.
// The same chain is asked to update the item's state (enabled, checked,
// text) before a menu is shown and while the program is idle.
//
// A target registers its handlers in its constructor:
//   OnCommandId(ID_FILE_OPEN, [this] { OnFileOpen(); });
//   OnUpdateId(ID_FILE_SAVE, [this](CCmdUI* ui) { ui->Enable(IsModified()); });
// or overrides OnCmdMsg for handling of its own (calling the base for the
// rest). The latest registration of an id wins, so a derived class
// replaces a handler of its base. A command without any handler in the chain
// is disabled.
#pragma once

#include "Win32Types.h"

#include <functional>
#include <vector>

class CCmdUI;

// The two kinds of call of OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // CN_COMMAND runs the handler of id (ui is null); CN_UPDATE_COMMAND_UI
    // runs its update handler with ui. TRUE when this target handled it. The
    // base looks in the registered handlers.
    virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui);
    // TRUE when this target has a command handler for id.
    virtual BOOL HasCommandHandler(UINT id) const;

protected:
    void OnCommandId(UINT id, std::function<void()> handler);
    // Commands first .. last; the handler gets the id.
    void OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void OnUpdateId(UINT id, std::function<void(CCmdUI*)> handler);
    void OnUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

private:
    struct Entry {
        UINT first;
        UINT last;
        std::function<void(UINT)> command;
        std::function<void(CCmdUI*)> update;
    };
    std::vector<Entry> m_entries;
};
