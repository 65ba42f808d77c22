// A main window for tests that answers the progress message as the main
// frame does without an attached progress dialog: it records each report
// (texts copied when they arrive) and always answers 0, since nothing can
// cancel such progress. It is the main window while it lives.
#pragma once

#include "Kernel.h"
#include "MainMessages.h"
#include "Messages.h"

#include <string>
#include <vector>

class FakeMainFrame {
public:
    struct Report {
        WPARAM code;
        LPARAM value;     // percent for code 1
        bool hasText;     // lParam was a non-null text
        std::string text;
    };

    FakeMainFrame() : scoped_(window_.GetSafeHwnd())
    {
        window_.SetHandler([this](UINT message, WPARAM code, LPARAM arg) -> LRESULT {
            if (message == UM_MAIN_PROGRESS) {
                Report r{code, arg, false, {}};
                if (code != PROGRESS_PERCENT && arg != 0) {
                    r.hasText = true;
                    r.text = reinterpret_cast<const char*>(arg);
                }
                reports_.push_back(r);
            }
            return 0;
        });
    }

    HWND Hwnd() const { return window_.GetSafeHwnd(); }
    const std::vector<Report>& Reports() const { return reports_; }
    void Clear() { reports_.clear(); }
    int Count(WPARAM code) const
    {
        int n = 0;
        for (const Report& r : reports_) {
            n += r.code == code ? 1 : 0;
        }
        return n;
    }
    std::vector<LPARAM> Percents() const
    {
        std::vector<LPARAM> v;
        for (const Report& r : reports_) {
            if (r.code == PROGRESS_PERCENT) {
                v.push_back(r.value);
            }
        }
        return v;
    }

private:
    CRecordingWindow window_;
    CScopedMainWindow scoped_;
    std::vector<Report> reports_;
};

// Holds the Escape key down while it lives.
class ScopedEscapeDown {
public:
    ScopedEscapeDown() { SetKeyStateSource([](int vk) { return vk == VK_ESCAPE; }); }
    ~ScopedEscapeDown() { SetKeyStateSource(nullptr); }
    ScopedEscapeDown(const ScopedEscapeDown&) = delete;
    ScopedEscapeDown& operator=(const ScopedEscapeDown&) = delete;
};
