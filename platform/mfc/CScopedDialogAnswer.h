// Answers modal dialogs in place of a person while it lives, and records
// which dialogs were asked. DoModal hands the handler the dialog after
// OnInitDialog, shown; the handler may read and set the controls, or call
// EndDialog itself, and returns the id of the button to press (IDOK,
// IDCANCEL or any other command id), which reaches the dialog as that
// button's click. While the dialog stays open (OnOK refused the values, for
// example) the handler is asked again; a handler that answers 0, or a
// dialog still open after 16 answers, ends DoModal with -1.
//
// Without a handler DoModal runs the dialog for the user, except on the
// offscreen platform, where nobody can answer and DoModal returns -1
// (unless a CScopedModalLoop says that the test answers itself).
#pragma once

#include "Win32Types.h"

#include <functional>
#include <vector>

class CDialog;

using DialogAnswerHandler = std::function<int(CDialog& dialog)>;

class CScopedDialogAnswer {
public:
    // Presses the same button in every dialog.
    explicit CScopedDialogAnswer(int buttonId);
    explicit CScopedDialogAnswer(DialogAnswerHandler handler);
    ~CScopedDialogAnswer();
    CScopedDialogAnswer(const CScopedDialogAnswer&) = delete;
    CScopedDialogAnswer& operator=(const CScopedDialogAnswer&) = delete;

    // How often a dialog was answered, and the template of each.
    int Count() const { return static_cast<int>(asked_.size()); }
    const std::vector<UINT>& Asked() const { return asked_; }

private:
    DialogAnswerHandler previous_;
    std::vector<UINT> asked_;
};

// The handler DoModal uses now (null: none).
DialogAnswerHandler GetDialogAnswerHandler();

// A test that answers modal dialogs and message boxes as a person does,
// with synthetic keys and clicks on the shown windows, says so with this
// object: while it lives (and no CScopedDialogAnswer stands in), DoModal
// and the message box run their own event loops on the offscreen platform
// too. A modal window that nobody ends within limitMs ends by itself (a
// dialog with -1, a message box with IDCANCEL) and says so on the error
// output, so a test never waits for ever.
class CScopedModalLoop {
public:
    explicit CScopedModalLoop(int limitMs = 10000);
    ~CScopedModalLoop();
    CScopedModalLoop(const CScopedModalLoop&) = delete;
    CScopedModalLoop& operator=(const CScopedModalLoop&) = delete;

private:
    int previous_;
};

// The limit of the CScopedModalLoop that lives now; 0 when none does.
int ModalLoopLimitMs();

// Whether modal windows can be answered: a display a person sees, or a
// CScopedModalLoop alive; false on the offscreen platform otherwise.
bool SomeoneCanAnswer();
