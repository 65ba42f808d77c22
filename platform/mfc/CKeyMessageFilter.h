// Offers the keys of a window and of its child windows to a handler before
// they reach the window that has the focus, as keyboard messages (MSG,
// KeyMessages.h). A key the handler takes (TRUE) goes no further. Keys of
// the numeric pad's plus and minus are VK_ADD and VK_SUBTRACT, those of the
// main keyboard VK_OEM_PLUS (also when typed as "=") and VK_OEM_MINUS.
#pragma once

#include "KeyMessages.h"
#include "Win32Types.h"

#include <functional>
#include <memory>

class CWnd;

class CKeyMessageFilter {
public:
    using Handler = std::function<BOOL(MSG* msg)>;

    CKeyMessageFilter();
    ~CKeyMessageFilter();
    CKeyMessageFilter(const CKeyMessageFilter&) = delete;
    CKeyMessageFilter& operator=(const CKeyMessageFilter&) = delete;

    // The window and the child windows it has now; a second call replaces
    // the first. Nothing happens for a window without a widget.
    void Install(CWnd* wnd, Handler handler);
    void Remove();

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};
