#include "CObjectInfoDlg.h"

#include "CRegistry.h"
#include "ChartResource.h"
#include "Clipboard.h"

#include <QFont>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>

#include <cstring>

namespace {
constexpr const char* kSection = "Dialog\\ObjectInfo";
constexpr const char* kValue = "WindowPos";
}  // namespace

CObjectInfoDlg::CObjectInfoDlg(CWnd* parent) : CDialog(IDD_OBJECTINFO, parent) {}

BOOL CObjectInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The read-only text box stands where the template's placeholder is.
    CWnd* place = GetDlgItem(IDC_OBJECTINFO_TEXT);
    if (place && place->GetWidget() && GetWidget()) {
        m_box = new QPlainTextEdit(GetWidget());
        m_box->setReadOnly(true);
        m_box->setContextMenuPolicy(Qt::NoContextMenu);
        m_box->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_box->setGeometry(place->GetWidget()->geometry());
        place->GetWidget()->hide();
        m_box->show();
    }
    SetFixedFont();
    CRegistry::Read(kSection, kValue, static_cast<CDialog*>(this));
    if (!m_strCaption.IsEmpty()) {
        SetWindowText(m_strCaption);
    }
    if (m_box) {
        QString text = QString::fromUtf8(m_strText.GetString());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_box->setPlainText(text);
    }
    return TRUE;
}

void CObjectInfoDlg::SetFixedFont()
{
    if (!m_box) {
        return;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(m_box->font().pixelSize() > 0 ? m_box->font().pixelSize() : 12);
    font.setWeight(QFont::Normal);
    m_box->setFont(font);
    m_box->document()->setDocumentMargin(3);
}

CString CObjectInfoDlg::GetShownText() const
{
    return m_box ? CString(m_box->toPlainText().toUtf8().toStdString()) : CString();
}

BOOL CObjectInfoDlg::CopyText()
{
    std::string text = m_box ? m_box->toPlainText().toUtf8().toStdString() : m_strText.str();
    if (!OpenClipboard(m_hWnd)) {
        return FALSE;
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    BOOL ok = FALSE;
    if (void* p = block ? GlobalLock(block) : nullptr) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        ok = SetClipboardData(CF_TEXT, block) != nullptr;
        if (!ok) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return ok;
}

BOOL CObjectInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_OBJECTINFO_COPY && HIWORD(wParam) == 0) {
        CopyText();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CObjectInfoDlg::OnCancel()
{
    CRegistry::Write(kSection, kValue, static_cast<CDialog*>(this));
    CDialog::OnCancel();
}
