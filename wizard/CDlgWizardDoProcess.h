// The last page of the search wizard, shown modeless while the wizard
// driver runs the chosen steps: it lists the seven steps, marks the running
// and the finished ones, carries an embedded progress dialog that the steps
// use for their bars, texts and cancel button, shows the elapsed time every
// five seconds, forwards the plate solver's progress during the matching
// step to the main window, and at the end shows that the run was completed
// or aborted, with the reason. It runs no step itself.
#pragma once

#include "CDlgWizard.h"

#include <memory>

class CDlgProgress;
class QTimer;

class CDlgWizardDoProcess : public CDlgWizard {
public:
    CDlgWizardDoProcess(int first, int last, CWnd* parent = nullptr);
    ~CDlgWizardDoProcess() override;

    // state 0 clears the mark of a step, 1 marks it current ("◆"), 2 done
    // ("済"); a step outside 0..6 is ignored.
    void SetMark(int step, int state);
    CString GetMark(int step) const;
    // 0: completed; 1: aborted, with the reason; other states do nothing.
    void EndingState(int state, const char* reason);

    int CustomInitDialog() override;
    int CustomEndDialog(int result) override;

    // The text of the elapsed time: hours, minutes and seconds from one
    // hour on, minutes and seconds from one minute on, else seconds.
    static CString ElapsedText(unsigned milliseconds);
    // Timer 1: the elapsed time since the page was filled.
    void OnTimer(UINT id);

    CDlgProgress* m_pProgress = nullptr;
    int m_nFirst;
    int m_nLast;
    DWORD m_dwStartTime = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnLocatorMessage(UINT message, WPARAM percent);
    std::unique_ptr<QTimer> m_timer;
};
