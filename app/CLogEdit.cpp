#include "CLogEdit.h"

#include <QPlainTextEdit>
#include <QTextCursor>

CLogEdit::~CLogEdit()
{
    DestroyWindow();
}

QPlainTextEdit* CLogEdit::Edit() const
{
    return qobject_cast<QPlainTextEdit*>(GetWidget());
}

BOOL CLogEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !parent || !parent->GetWidget() || !CanCreateWidgets()) {
        return FALSE;
    }
    auto* edit = new QPlainTextEdit(parent->GetWidget());
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setReadOnly(true);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = edit->font();
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("monospace"));
    edit->setFont(font);
    AttachWidget(edit, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    edit->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

void CLogEdit::AppendText(const CString& text)
{
    QPlainTextEdit* edit = Edit();
    if (!edit) {
        return;
    }
    QString t = QString::fromUtf8(text.GetString());
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->moveCursor(QTextCursor::End);
    edit->ensureCursorVisible();
    edit->insertPlainText(t);
    edit->ensureCursorVisible();
}

void CLogEdit::Clear()
{
    if (QPlainTextEdit* edit = Edit()) {
        edit->clear();
    }
}

CString CLogEdit::GetText() const
{
    const QPlainTextEdit* edit = Edit();
    return edit ? CString(edit->toPlainText().toUtf8().toStdString()) : CString();
}

BOOL CLogEdit::HasFocus() const
{
    const QPlainTextEdit* edit = Edit();
    return (edit && edit->hasFocus()) ? TRUE : FALSE;
}
