#include "StepDialogSupport.h"

#include "COmbImageIO.h"
#include "CWnd.h"
#include "MessageBox.h"

#include <cstdarg>

namespace stepdlg {

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

int Message(UINT type, UINT id, ...)
{
    const CString format = Text(id);
    CString text;
    va_list args;
    va_start(args, id);
    text.FormatV(format, args);
    va_end(args);
    return AfxMessageBox(text, type);
}

void Enable(CWnd* dialog, int id, bool enable)
{
    if (CWnd* w = dialog ? dialog->GetDlgItem(id) : nullptr) {
        w->EnableWindow(enable ? TRUE : FALSE);
    }
}

CString FolderName(CString folder)
{
    while (folder.GetLength() > 1 &&
           (folder[folder.GetLength() - 1] == '/' || folder[folder.GetLength() - 1] == '\\')) {
        folder = folder.Left(folder.GetLength() - 1);
    }
    if (folder.GetLength() == 2 && folder[1] == ':') {
        folder += "/";
    }
    return folder;
}

int MakeFolder(const CString& folder)
{
    const CString name = FolderName(folder);
    if (COmbImageIO::IsDirectoryExist(name)) {
        return 1;
    }
    return COmbImageIO::CreateDirectoryA(name);
}

}  // namespace stepdlg
