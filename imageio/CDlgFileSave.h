// The image save dialog. A new file type puts its extension on the name;
// OK refuses an empty name, adds the type's extension to a name without
// one, and refuses a name of a type that cannot be told or written. When
// the image cannot be saved in its own format ("saveable" 0) no type is
// chosen at the start. Keeps the window's position under
// "Dialog\FileSave" and has no help button.
#pragma once

#include "CFileDialog.h"
#include "CString.h"

class CDlgFileSave : public CFileDialog {
public:
    CDlgFileSave(const char* filter, const char* fileName, int saveable, CWnd* parent = nullptr);

    CString m_strFilter;
    int m_bSaveable;

protected:
    void OnInitDone() override;
    void OnTypeChange() override;
    BOOL OnFileNameOK() override;
    void OnDestroy() override;

private:
    // The name with the current type's extension unless it already ends in
    // one of the type's patterns; the name itself when no type is chosen.
    CString WithTypeExtension(const CString& name) const;
};
