// The open dialog of search project files and star lists: one file. Keeps
// the window's position under "Dialog\QpxFileOpen" and has no help button.
#pragma once

#include "CFileDialog.h"

class CDlgZelFileOpen : public CFileDialog {
public:
    CDlgZelFileOpen(const char* filter, const char* fileName, CWnd* parent = nullptr);

protected:
    void OnInitDone() override;
    void OnDestroy() override;
};
