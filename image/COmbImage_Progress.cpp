#include "COmbImage.h"

#include "Kernel.h"
#include "MainMessages.h"
#include "Messages.h"
#include "StringTable.h"
#include "WindowThread.h"

void COmbImage::SendProgress(WPARAM code, LPARAM arg) const
{
    // An image worked on by another thread (a step's threads) shows no
    // progress: that is its caller's to show.
    if (IsUserInterfaceThread()) {
        SendMessage(progressWnd, UM_MAIN_PROGRESS, code, arg);
    }
}

void COmbImage::ShowProgressInit(const char* text)
{
    progressOn = 1;
    progressPercent = 1;
    progressTotal = 0;
    progressStep = 0;
    progressCount = 0;
    progressNext = 0;
    SendProgress(PROGRESS_START, reinterpret_cast<LPARAM>(text));
}

void COmbImage::ShowProgressInit(int textId)
{
    ShowProgressInit(FindString(static_cast<UINT>(textId)));
}

void COmbImage::ShowProgressInit(int on, const char* text, int total)
{
    progressTotal = total;
    progressOn = on;
    progressStep = total / 50 > 1 ? total / 50 : 1;
    progressNext = 0;
    progressCount = 0;
    progressPercent = 0;
    if (on) {
        SendProgress(PROGRESS_START, reinterpret_cast<LPARAM>(text));
    }
}

void COmbImage::ShowProgressInit(int on, int textId, int total)
{
    ShowProgressInit(on, FindString(static_cast<UINT>(textId)), total);
}

int COmbImage::ShowProgress(int n)
{
    if (!progressOn) {
        return 1;
    }
    if (progressPercent) {
        SendProgress(PROGRESS_PERCENT, static_cast<LPARAM>(n));
    } else {
        progressCount += n;
        if (progressCount > progressNext) {
            // A total of 0 or less counts as done; the percentage is kept in
            // 0..100 so that it always fits an int.
            double percent = progressTotal > 0 ? static_cast<double>(progressCount) / progressTotal * 100.0 : 100.0;
            percent = percent < 0.0 ? 0.0 : (percent > 100.0 ? 100.0 : percent);
            SendProgress(PROGRESS_PERCENT, static_cast<LPARAM>(static_cast<int>(percent)));
            progressNext += progressStep;
        }
    }
    return ShowProgressContinue();
}

int COmbImage::ShowProgressContinue()
{
    // Escape ends the wait for the user's answer before anything else runs;
    // otherwise pending paint work is let through.
    if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) {
        return 0;
    }
    if (IsUserInterfaceThread()) {
        PumpMessages();
    }
    return 1;
}

void COmbImage::ShowProgressMsg(const char* text)
{
    SendProgress(PROGRESS_TEXT, reinterpret_cast<LPARAM>(text));
}

void COmbImage::ShowProgressMsg(int textId)
{
    ShowProgressMsg(FindString(static_cast<UINT>(textId)));
}

void COmbImage::ShowProgressEnd(const char* text)
{
    if (progressOn) {
        SendProgress(PROGRESS_END, reinterpret_cast<LPARAM>(text));
    }
    progressOn = 0;
}

void COmbImage::ShowProgressEnd(int textId)
{
    ShowProgressEnd(textId ? FindString(static_cast<UINT>(textId)) : nullptr);
}
