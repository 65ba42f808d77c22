#include "MessageBox.h"

#include "CString.h"
#include "Kernel.h"
#include "WindowThread.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& HandlerMutex()
{
    static std::mutex m;
    return m;
}

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

int DefaultMessageBoxAnswer(UINT type)
{
    int buttons[3] = {IDOK, 0, 0};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons[0] = IDOK; buttons[1] = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE: buttons[0] = IDABORT; buttons[1] = IDRETRY; buttons[2] = IDIGNORE; break;
    case MB_YESNOCANCEL: buttons[0] = IDYES; buttons[1] = IDNO; buttons[2] = IDCANCEL; break;
    case MB_YESNO: buttons[0] = IDYES; buttons[1] = IDNO; break;
    case MB_RETRYCANCEL: buttons[0] = IDRETRY; buttons[1] = IDCANCEL; break;
    default: break;
    }
    int index = 0;
    if ((type & MB_DEFMASK) == MB_DEFBUTTON2) {
        index = 1;
    } else if ((type & MB_DEFMASK) == MB_DEFBUTTON3) {
        index = 2;
    }
    return buttons[index] != 0 ? buttons[index] : buttons[0];
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    MessageBoxRequest request{owner, text ? text : "", caption ? caption : "", type};
    MessageBoxHandler handler;
    if (CheckWindowCallThread("MessageBox")) {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) {
        return handler(request);
    }
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    return DefaultMessageBoxAnswer(type);
}

int AfxMessageBox(const char* text, UINT type)
{
    return MessageBox(nullptr, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT textId, UINT type)
{
    CString text;
    text.LoadString(textId);
    return AfxMessageBox(text.GetString(), type);
}

CScopedMessageBoxAnswer::CScopedMessageBoxAnswer(int answer)
    : CScopedMessageBoxAnswer(MessageBoxHandler([answer](const MessageBoxRequest&) { return answer; }))
{
}

CScopedMessageBoxAnswer::CScopedMessageBoxAnswer(MessageBoxHandler handler)
{
    previous_ = SetMessageBoxHandler([this, handler = std::move(handler)](const MessageBoxRequest& r) {
        asked_.push_back(r);
        return handler(r);
    });
}

CScopedMessageBoxAnswer::~CScopedMessageBoxAnswer()
{
    SetMessageBoxHandler(std::move(previous_));
}
