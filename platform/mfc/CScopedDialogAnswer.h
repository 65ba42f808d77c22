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
// offscreen platform, where nobody can answer and DoModal returns -1 (unless
// a CScopedPersonAtScreen says that someone answers there).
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

// Says, while it lives, that a person answers the modal windows through the
// windows themselves even on the offscreen platform: a test that sends keys
// and clicks to the active modal window from a timer. DoModal, the file
// dialogs and the message boxes then run their own loops there, as on a
// desktop, instead of refusing at once.
class CScopedPersonAtScreen {
public:
    CScopedPersonAtScreen();
    ~CScopedPersonAtScreen();
    CScopedPersonAtScreen(const CScopedPersonAtScreen&) = delete;
    CScopedPersonAtScreen& operator=(const CScopedPersonAtScreen&) = delete;
};

// Whether modal windows can be answered: a display a person sees, or a
// CScopedPersonAtScreen alive; false on the offscreen platform otherwise.
bool SomeoneCanAnswer();
