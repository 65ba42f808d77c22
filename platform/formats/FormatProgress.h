// Progress of a format reader or writer, reported to the owner window as
// the main frame's progress message; the owner's answer is the cancel flag.
#pragma once

#include "Win32Types.h"

class CFormatProgress {
public:
    // Starts the report with the text (none when null) over total units.
    CFormatProgress(HWND wnd, const char* text, long long total);
    // Ends the report.
    ~CFormatProgress();
    CFormatProgress(const CFormatProgress&) = delete;
    CFormatProgress& operator=(const CFormatProgress&) = delete;

    // Counts units done; false once the owner has asked to cancel.
    bool Step(long long units = 1);
    bool IsCanceled() const { return canceled_; }

private:
    HWND wnd_;
    long long total_;
    long long done_ = 0;
    int percent_ = -1;
    bool canceled_ = false;
};
