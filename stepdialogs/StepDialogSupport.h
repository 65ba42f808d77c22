// Helpers shared by the step dialogs of qpxdbt.
#pragma once

#include "CString.h"
#include "Win32Types.h"

class CWnd;

namespace stepdlg {

// The text of a string id.
CString Text(UINT id);
// A message box of a string id formatted with the arguments.
int Message(UINT type, UINT id, ...);
// Enables or disables a control of the dialog.
void Enable(CWnd* dialog, int id, bool enable);
// The folder without trailing separators, a drive root "X:" with its
// separator back.
CString FolderName(CString folder);
// Makes the folder when it is missing; 1 when it exists afterwards.
int MakeFolder(const CString& folder);

}  // namespace stepdlg
