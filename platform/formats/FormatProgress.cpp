#include "FormatProgress.h"

#include "Messages.h"

namespace {

// The main frame's progress message and its codes.
constexpr UINT kProgressMessage = WM_USER + 112;
constexpr WPARAM kProgressStart = 0;
constexpr WPARAM kProgressPercent = 1;
constexpr WPARAM kProgressEnd = 2;

}  // namespace

CFormatProgress::CFormatProgress(HWND wnd, const char* text, long long total) : wnd_(wnd), total_(total)
{
    if (SendMessage(wnd_, kProgressMessage, kProgressStart, reinterpret_cast<LPARAM>(text)) != 0) {
        canceled_ = true;
    }
}

CFormatProgress::~CFormatProgress()
{
    SendMessage(wnd_, kProgressMessage, kProgressEnd, 0);
}

bool CFormatProgress::Step(long long units)
{
    if (canceled_) {
        return false;
    }
    done_ += units;
    const int percent = total_ > 0 ? static_cast<int>(done_ * 100 / total_) : 100;
    if (percent != percent_) {
        percent_ = percent;
        if (SendMessage(wnd_, kProgressMessage, kProgressPercent, static_cast<LPARAM>(percent)) != 0) {
            canceled_ = true;
        }
    }
    return !canceled_;
}
