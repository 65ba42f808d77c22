// The image open dialog: one file, or several when the caller's buffer
// takes several. Keeps the 1-based index of the file type chosen, the
// window's position under "Dialog\FileOpen", and has no help button.
#pragma once

#include "CFileDialog.h"

class CDlgFileOpen : public CFileDialog {
public:
    // bufferLength 0: one file; otherwise several.
    CDlgFileOpen(const char* filter, int bufferLength, CWnd* parent = nullptr);

    DWORD m_nFilterIndex = 1;

protected:
    void OnInitDone() override;
    void OnTypeChange() override;
    void OnDestroy() override;
};
