// The log bar at the bottom of the main window: the log pane (pane 1), in
// which the search steps' lines appear with a time stamp and which writes
// the same lines to the open project's log file, and the results pane
// (pane 2, hidden; it never has a file). Panes other than 1 and 2 are
// refused by every call. The clear button (1813) empties the log pane and
// the log file; it is enabled only while a log file is open.
#pragma once

#include "CLogEdit.h"
#include "CResizableBar.h"

#include <cstdio>
#include <ctime>

class CLogBar : public CResizableBar {
public:
    // A log file larger than this asks whether to clear it.
    static constexpr long long kMaxLogSize = 0x500000;

    CLogBar();
    ~CLogBar() override;

    // Template 132, gripper 1810, docked at the bottom.
    BOOL Create(CFrameWnd* parent);

    // 1 when the file is open for appending; 0 for an empty path, a pane
    // other than 1 or 2, or a file that cannot be opened (the user is told;
    // lines still go to the pane). Pane 2 takes no file: it is emptied and
    // the result is 1. A file over kMaxLogSize asks whether to clear it.
    int OpenLogFile(int pane, const char* path);
    // Closes the log file; 1 for panes 1 and 2, 0 for others.
    int CloseLogFile(int pane);
    // Empties the pane; pane 1 also empties its open log file.
    void ClearLogPane(int pane);
    // Appends "<time stamp> <text>" and CR LF to the pane and, for pane 1
    // with an open file, to the file. 0 for a pane other than 1 or 2.
    int AddLogLine(int pane, const char* text);

    BOOL IsLogFileOpen() const { return m_pFile != nullptr ? TRUE : FALSE; }
    const CString& GetLogFilePath() const { return m_strLogPath; }
    CString GetPaneText(int pane) const;

    // "%b %d %Y %H:%M:%S <text>\r\n" of a local time, in the C locale.
    static CString FormatLogLine(std::time_t when, const char* text);

protected:
    BOOL OnInitDialog() override;
    void OnLayout(const CRect& content) override;

private:
    CLogEdit* Pane(int pane);
    const CLogEdit* Pane(int pane) const;
    void CloseFile();

    CLogEdit m_wndLog;
    CLogEdit m_wndResult;
    std::FILE* m_pFile = nullptr;
    CString m_strLogPath;
};
