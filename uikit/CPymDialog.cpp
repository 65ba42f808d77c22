#include "CPymDialog.h"

#include "CDocument.h"
#include "CLocale.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "PrivateProfile.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <new>

namespace {

// Parameter-file texts are read into buffers of this size.
constexpr DWORD kParamBuffer = 1024;
constexpr const char* kParamFileOwner = "OmbrelImage";

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

CString ReadParam(const char* section, const char* key, const char* defaultValue, const char* file)
{
    char buffer[kParamBuffer] = {};
    GetPrivateProfileString(section, key, defaultValue, buffer, kParamBuffer, file);
    return CString(buffer);
}

}  // namespace

CPymDialog::CPymDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CPymDialog::~CPymDialog() = default;

void CPymDialog::Set(CDocument* doc, COmbImage* image, COmbImage* undoImage)
{
    m_pDoc = doc;
    m_pImage = image;
    m_pUndoImage = undoImage;
    m_strCaption = doc ? doc->GetTitle() : CString();
}

int CPymDialog::PrepareUndoBuf(int mode)
{
    if (!m_bUndo || !m_pUndoImage || !m_pUndoImage->IsEmpty() || !m_pImage || m_pImage->IsEmpty()) {
        return 0;
    }
    const HWND wnd = GetMainWindow();
    try {
        if (mode == 0) {
            if (!m_pUndoImage->Create(*m_pImage, wnd, Text(IDS_PYM_MAKING_UNDO))) {
                m_pUndoImage->Empty();
                return -1;
            }
            m_pImage->Swap(m_pUndoImage);
        } else {
            m_pUndoImage->CopyImage(*m_pImage, wnd, Text(IDS_PYM_MAKING_UNDO));
        }
    } catch (const std::bad_alloc&) {
        m_pUndoImage->Empty();
        return -1;
    }
    return 1;
}

LRESULT CPymDialog::SendMessageToView(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!m_pDoc) {
        return result;
    }
    for (int i = 0; i < m_pDoc->GetViewCount(); ++i) {
        result = ::SendMessage(m_pDoc->GetView(i), msg, wParam, lParam);
    }
    return result;
}

int CPymDialog::UpdateReg(const char* key, const char* name, int defaultValue, int& value, int type, int save)
{
    return CRegistry::UpdateReg(key, name, defaultValue, value, type, save);
}

int CPymDialog::UpdateReg(const char* key, const char* name, double defaultValue, double& value, int save)
{
    return CRegistry::UpdateReg(key, name, defaultValue, value, save);
}

int CPymDialog::UpdateReg(const char* key, const char* name, const char* defaultValue, CString& value, int save)
{
    return CRegistry::UpdateReg(key, name, defaultValue, value, save);
}

void CPymDialog::SetParamFileProperty(const char* id, const char* version)
{
    const char* section = Text(IDS_PARAM_SECTION_GENERAL);
    WritePrivateProfileString(section, Text(IDS_PARAM_FILE_OWNER), kParamFileOwner, m_strParamFile);
    WritePrivateProfileString(section, Text(IDS_PARAM_FILE_ID), id, m_strParamFile);
    WritePrivateProfileString(section, Text(IDS_PARAM_FILE_VERSION), version, m_strParamFile);
}

void CPymDialog::GetParamFileProperty(CString& id, CString& version)
{
    const char* section = Text(IDS_PARAM_SECTION_GENERAL);
    id = ReadParam(section, Text(IDS_PARAM_FILE_ID), "", m_strParamFile);
    version = ReadParam(section, Text(IDS_PARAM_FILE_VERSION), "", m_strParamFile);
}

void CPymDialog::GetParamFileProperty(CString& id, CString& version, CString& owner)
{
    GetParamFileProperty(id, version);
    owner = ReadParam(Text(IDS_PARAM_SECTION_GENERAL), Text(IDS_PARAM_FILE_OWNER), "", m_strParamFile);
}

void CPymDialog::UpdateParam(const char* section, const char* key, int defaultValue, int& value, int save)
{
    if (save) {
        WritePrivateProfileString(section, key, clocale_io::Format("%d", value).c_str(), m_strParamFile);
    } else {
        value = static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, m_strParamFile));
    }
}

void CPymDialog::UpdateParam(const char* section, const char* key, double defaultValue, double& value, int save)
{
    if (save) {
        WritePrivateProfileString(section, key, clocale_io::Format("%f", value).c_str(), m_strParamFile);
    } else {
        const CString text = ReadParam(section, key, clocale_io::Format("%f", defaultValue).c_str(), m_strParamFile);
        value = clocale_io::AtoF(text);
    }
}

void CPymDialog::UpdateParam(const char* section, const char* key, const char* defaultValue, CString& value,
                             int save)
{
    if (save) {
        WritePrivateProfileString(section, key, value, m_strParamFile);
    } else {
        value = ReadParam(section, key, defaultValue ? defaultValue : "", m_strParamFile);
    }
}

void CPymDialog::UpdateParamBOOL(const char* section, const char* key, int defaultValue, int& value, int save)
{
    if (save) {
        WritePrivateProfileString(section, key, value ? "yes" : "no", m_strParamFile);
    } else {
        const CString text = ReadParam(section, key, defaultValue ? "yes" : "no", m_strParamFile);
        value = (text.CompareNoCase("yes") == 0 || text.CompareNoCase("true") == 0) ? 1 : 0;
    }
}

void CPymDialog::RemoveParamSection(const char* section)
{
    WritePrivateProfileString(section, nullptr, nullptr, m_strParamFile);
}

int CPymDialog::PixelToDLU(int n, int vertical) const
{
    const LONG base = GetDialogBaseUnits();
    return vertical ? MulDiv(n, 8, HIWORD(static_cast<DWORD>(base))) : MulDiv(n, 4, LOWORD(static_cast<DWORD>(base)));
}

int CPymDialog::DLUToPixel(int n, int vertical) const
{
    const LONG base = GetDialogBaseUnits();
    return vertical ? MulDiv(n, HIWORD(static_cast<DWORD>(base)), 8) : MulDiv(n, LOWORD(static_cast<DWORD>(base)), 4);
}

int CPymDialog::CheckValue()
{
    return UpdateData(TRUE) ? 1 : 0;
}

void CPymDialog::UpdateRegistry(int save, const char* key)
{
    if (!key) {
        return;
    }
    if (save) {
        CRegistry::Write(key, "Position", static_cast<CDialog*>(this));
    } else {
        CRegistry::Read(key, "Position", static_cast<CDialog*>(this));
    }
}

int CPymDialog::ImageProc(CRect*, int)
{
    return 1;
}

BOOL CPymDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strCaption.IsEmpty()) {
        CString title;
        GetWindowText(title);
        title += " [ ";
        title += m_strCaption;
        title += " ]";
        SetWindowText(title);
    }
    UpdateRegistry(0, nullptr);
    UpdateData(FALSE);
    return TRUE;
}

void CPymDialog::OnOK()
{
    // A field the exchange could not read keeps the dialog open; the user
    // has been told which.
    if (!UpdateData(TRUE)) {
        return;
    }
    m_failed = 0;
    if (!CheckValue()) {
        return;
    }
    if (!RunImageProc()) {
        AfxMessageBox(IDS_PYM_NO_MEMORY, MB_OK);
        m_failed = 1;
    }
    EndDialog(IDOK);
}

void CPymDialog::OnDestroy()
{
    // The dialog's settings go to the store together.
    CRegistrySave settings;
    UpdateRegistry(1, nullptr);
    settings.Commit();
    CDialog::OnDestroy();
}

int CPymDialog::RunImageProc()
{
    CRect rect(0, 0, 0, 0);
    CRect* area = nullptr;
    if (m_pDoc && m_pDoc->GetViewCount() > 0) {
        ::SendMessage(m_pDoc->GetView(0), UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&rect), 0);
        area = &rect;
    }

    CWaitCursor wait;
    int prepared = 0;
    int result = 0;
    try {
        prepared = PrepareUndoBuf(0);
        if (prepared >= 0) {
            // Only a part is processed: the rest of the new buffer takes the
            // unprocessed pixels first.
            if (m_pImage && m_pUndoImage && !m_pUndoImage->IsEmpty() &&
                (rect.Width() != m_pImage->GetWidth() || rect.Height() != m_pImage->GetHeight())) {
                m_pImage->CopyImage(*m_pUndoImage, GetMainWindow(), Text(IDS_PYM_PREPARING));
            }
            result = ImageProc(area, 1);
        }
    } catch (const std::bad_alloc&) {
        result = 0;
    }
    if (!result) {
        // Nothing half-processed stays on screen.
        if (prepared == 1) {
            // The image is the unprocessed one again; nothing to undo.
            m_pImage->Swap(m_pUndoImage);
            m_pUndoImage->Empty();
            SendMessageToView(UM_VIEW_UPDATE_RECT, 0, 0);
        } else if (prepared == 0 && m_bUndo && m_pImage && m_pUndoImage && !m_pUndoImage->IsEmpty()) {
            // The run worked from the undo image filled before: the image
            // becomes that again.
            try {
                m_pImage->CopyImage(*m_pUndoImage, GetMainWindow(), Text(IDS_PYM_PREPARING));
            } catch (const std::bad_alloc&) {
            }
            SendMessageToView(UM_VIEW_UPDATE_RECT, 0, 0);
        }
    }
    return result ? 1 : 0;
}
