// A main window for dialog tests: a framework window registered as the
// program's main window that records the numbered messages it receives
// (WM_USER and above) with their texts, keeps the progress dialog that
// attaches to it, and answers through an optional handler.
#pragma once

#include "CDlgProgress.h"
#include "CWnd.h"
#include "MainMessages.h"
#include "Messages.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MainWindowDouble : public CWnd {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string text;  // the path or text of wParam, where the message carries one
    };

    MainWindowDouble()
    {
        const CRect rect(0, 0, 400, 300);
        Create(nullptr, "main", WS_POPUP, rect, nullptr, 0);
        scoped_ = std::make_unique<CScopedMainWindow>(m_hWnd);
    }
    ~MainWindowDouble() override
    {
        scoped_.reset();
        DestroyWindow();
    }

    int Count(UINT message) const
    {
        int n = 0;
        for (const Message& m : messages) {
            n += m.message == message ? 1 : 0;
        }
        return n;
    }
    // The messages of one number, in order.
    std::vector<Message> Of(UINT message) const
    {
        std::vector<Message> out;
        for (const Message& m : messages) {
            if (m.message == message) {
                out.push_back(m);
            }
        }
        return out;
    }

    std::vector<Message> messages;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> handler;
    CDlgProgress* progress = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message < WM_USER) {
            return CWnd::WindowProc(message, wParam, lParam);
        }
        Message m{message, wParam, lParam, {}};
        if ((message == UM_PROJECT_CHANGED || message == UM_SELECT_PROJECT_PATH) && wParam) {
            m.text = reinterpret_cast<const char*>(wParam);
        }
        if (message == UM_MAIN_PROGRESS && wParam == PROGRESS_START && lParam) {
            m.text = reinterpret_cast<const char*>(lParam);
        }
        if (message == UM_MAIN_PROGRESS && wParam == PROGRESS_ATTACH) {
            progress = reinterpret_cast<CDlgProgress*>(lParam);
        }
        if (message == UM_MAIN_PROGRESS && wParam == PROGRESS_DETACH) {
            progress = nullptr;
        }
        messages.push_back(m);
        return handler ? handler(message, wParam, lParam) : 0;
    }

private:
    std::unique_ptr<CScopedMainWindow> scoped_;
};
