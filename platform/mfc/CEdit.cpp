#include "CEdit.h"

#include <QLineEdit>

#include <algorithm>

namespace {

QLineEdit* LineEdit(const CWnd* wnd)
{
    return qobject_cast<QLineEdit*>(wnd->GetWidget());
}

// The text limit restricts typing only: Qt's own length limit is held at
// the larger of the limit and the present text, so what the user types or
// pastes stops at the limit (or at the length of a longer text), while the
// program's own texts are never cut and taking characters away is always
// allowed.
constexpr const char* kTypingLimit = "vkTypingLimit";

void HoldLength(QLineEdit* edit)
{
    const int limit = edit->property(kTypingLimit).toInt();
    edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size())));
}

}  // namespace

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* edit = new QLineEdit(parent->GetWidget());
    edit->setReadOnly((style & ES_READONLY) != 0);
    edit->setProperty(kTypingLimit, static_cast<int>(kDefaultLimit));
    HoldLength(edit);
    m_limit = kDefaultLimit;
    AttachWidget(edit, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    edit->setVisible((style & WS_VISIBLE) != 0);
    const HWND self = m_hWnd;
    const HWND owner = parent->GetSafeHwnd();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { HoldLength(edit); });
    QObject::connect(edit, &QLineEdit::textChanged, edit, [self, owner, id] {
        ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE), reinterpret_cast<LPARAM>(self));
    });
    return TRUE;
}

void CEdit::SetLimitText(UINT maxChars)
{
    QLineEdit* edit = LineEdit(this);
    if (!edit) {
        return;
    }
    m_limit = maxChars;
    const UINT effective = (maxChars == 0 || maxChars > kDefaultLimit) ? kDefaultLimit : maxChars;
    edit->setProperty(kTypingLimit, static_cast<int>(effective));
    HoldLength(edit);
}

UINT CEdit::GetLimitText() const
{
    return LineEdit(this) ? m_limit : 0;
}

void CEdit::GetSel(int& start, int& end) const
{
    start = 0;
    end = 0;
    const QLineEdit* edit = LineEdit(this);
    if (!edit) {
        return;
    }
    if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        end = edit->selectionEnd();
    } else {
        start = edit->cursorPosition();
        end = start;
    }
}

void CEdit::SetSel(int start, int end)
{
    QLineEdit* edit = LineEdit(this);
    if (!edit) {
        return;
    }
    const int length = static_cast<int>(edit->text().size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start == end) {
        edit->setCursorPosition(start);
    } else {
        edit->setSelection(start, end - start);
    }
}
