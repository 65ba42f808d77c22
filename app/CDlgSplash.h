// The splash window of the start: a modeless dialog with the program's
// picture, topmost, that destroys itself after two seconds unless the start
// destroys it first.
#pragma once

#include "CDialog.h"

class CDlgSplash : public CDialog {
public:
    CDlgSplash() = default;
    ~CDlgSplash() override;

    BOOL Create();

protected:
    BOOL OnInitDialog() override;
};
