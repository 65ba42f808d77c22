// The splash window of the start: a modeless dialog with the program's
// picture, topmost, that destroys itself after two seconds unless the start
// destroys it first.
#pragma once

#include "CDialog.h"

class CDlgSplash : public CDialog {
protected:
    // CDialog's Create of a template, kept out of view by the one below
    // (the splash knows its own).
    using CDialog::Create;

public:
    CDlgSplash() = default;
    ~CDlgSplash() override;

    BOOL Create();

protected:
    BOOL OnInitDialog() override;
};
