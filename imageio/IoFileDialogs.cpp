// The file dialogs of the image file library.
#include "CDlgFileOpen.h"
#include "CDlgFileSave.h"
#include "CDlgZelFileOpen.h"

#include "COmbImageIO.h"
#include "CRegistry.h"
#include "IoStrings.h"
#include "MessageBox.h"

#include <QWidget>

namespace {

constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

// The window's frame has no help button.
void RemoveHelpButton(CWnd* wnd)
{
    if (QWidget* w = wnd->GetWidget()) {
        w->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    }
}

bool EndsWithPattern(const CString& name, const CString& pattern)
{
    if (pattern == "*" || pattern == "*.*") {
        return true;
    }
    CString tail = pattern;
    tail.TrimLeft('*');
    if (tail.IsEmpty() || tail.Find('*') >= 0 || tail.Find('?') >= 0) {
        return false;
    }
    return name.GetLength() >= tail.GetLength() && name.Right(tail.GetLength()).CompareNoCase(tail) == 0;
}

}  // namespace

// --- CDlgFileOpen ------------------------------------------------------------

CDlgFileOpen::CDlgFileOpen(const char* filter, int bufferLength, CWnd* parent)
    : CFileDialog(TRUE, nullptr, nullptr, kOpenFlags | (bufferLength > 0 ? OFN_ALLOWMULTISELECT : 0), filter, parent)
{
}

void CDlgFileOpen::OnInitDone()
{
    RemoveHelpButton(this);
    CRegistry::Read("Dialog\\FileOpen", "Position", static_cast<CWnd*>(this));
    m_nFilterIndex = GetCurrentFilterIndex();
}

void CDlgFileOpen::OnTypeChange()
{
    m_nFilterIndex = GetCurrentFilterIndex();
}

void CDlgFileOpen::OnDestroy()
{
    CRegistry::Write("Dialog\\FileOpen", "Position", static_cast<CWnd*>(this));
    CFileDialog::OnDestroy();
}

// --- CDlgFileSave ------------------------------------------------------------

CDlgFileSave::CDlgFileSave(const char* filter, const char* fileName, int saveable, CWnd* parent)
    : CFileDialog(FALSE, nullptr, fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent),
      m_strFilter(filter),
      m_bSaveable(saveable)
{
}

void CDlgFileSave::OnInitDone()
{
    RemoveHelpButton(this);
    CRegistry::Read("Dialog\\FileSave", "Position", static_cast<CWnd*>(this));
}

CString CDlgFileSave::WithTypeExtension(const CString& name) const
{
    const std::vector<CString> patterns = GetFilterPatterns(GetCurrentFilterIndex());
    if (name.IsEmpty() || patterns.empty()) {
        return name;
    }
    for (const CString& p : patterns) {
        if (EndsWithPattern(name, p)) {
            return name;
        }
    }
    const CString& first = patterns.front();
    const int dot = first.ReverseFind('.');
    if (dot < 0 || first.Find('*', dot) >= 0) {
        return name;
    }
    CString result = name;
    COmbImageIO::SetExtension(result, first.Mid(dot));
    return result;
}

void CDlgFileSave::OnTypeChange()
{
    const CString name = GetCurrentFileName();
    const CString changed = WithTypeExtension(name);
    if (changed != name) {
        SetCurrentFileName(changed);
    }
}

BOOL CDlgFileSave::OnFileNameOK()
{
    CString name = GetCurrentFileName();
    name.Trim();
    if (name.IsEmpty()) {
        AfxMessageBox(IDS_IO_SAVE_NO_NAME, MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    if (COmbImageIO::GetExtension(COmbImageIO::GetFileName(name)).IsEmpty()) {
        const CString changed = WithTypeExtension(name);
        if (changed != name) {
            SetCurrentFileName(changed);
            return TRUE;
        }
    }
    const int type = COmbImageIO::GetFileType(name);
    if (type == IMAGE_FILE_UNKNOWN) {
        AfxMessageBox(IDS_IO_SAVE_UNKNOWN_TYPE, MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    if (!COmbImageIO::IsFileFormatSaveable(type)) {
        AfxMessageBox(IDS_IO_SAVE_NOT_WRITABLE, MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    }
    return FALSE;
}

void CDlgFileSave::OnDestroy()
{
    CRegistry::Write("Dialog\\FileSave", "Position", static_cast<CWnd*>(this));
    CFileDialog::OnDestroy();
}

// --- CDlgZelFileOpen ---------------------------------------------------------

CDlgZelFileOpen::CDlgZelFileOpen(const char* filter, const char* fileName, CWnd* parent)
    : CFileDialog(TRUE, nullptr, fileName, kOpenFlags, filter, parent)
{
}

void CDlgZelFileOpen::OnInitDone()
{
    RemoveHelpButton(this);
    CRegistry::Read("Dialog\\QpxFileOpen", "Position", static_cast<CWnd*>(this));
}

void CDlgZelFileOpen::OnDestroy()
{
    CRegistry::Write("Dialog\\QpxFileOpen", "Position", static_cast<CWnd*>(this));
    CFileDialog::OnDestroy();
}
