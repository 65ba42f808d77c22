#include "CStatic.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>

namespace {

// Properties of a label made here: whether "&" marks an access key, and
// the window text when it differs from the text shown.
constexpr char kPrefix[] = "vkPrefix";
constexpr char kWindowText[] = "vkWindowText";

QString WithoutAccessKeys(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;  // "&&" is one "&"; "&X" is "X"
        }
        shown += text[i];
    }
    return shown;
}

}  // namespace

void CStatic::SetLabelText(QLabel* label, const QString& text)
{
    if (label->property(kPrefix).toBool()) {
        label->setProperty(kWindowText, text);
        label->setText(WithoutAccessKeys(text));
    } else {
        label->setText(text);
    }
}

QString CStatic::LabelText(const QLabel* label)
{
    const QVariant text = label->property(kWindowText);
    return text.isValid() ? text.toString() : label->text();
}

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* label = new QLabel(parent->GetWidget());
    label->setTextFormat(Qt::PlainText);
    label->setProperty(kPrefix, (style & SS_NOPREFIX) == 0);
    SetLabelText(label, QString::fromUtf8(text ? text : ""));
    Qt::Alignment horizontal = Qt::AlignLeft;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: horizontal = Qt::AlignHCenter; break;
    case SS_RIGHT: horizontal = Qt::AlignRight; break;
    default: break;
    }
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWordWrap((style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP);
    AttachWidget(label, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    // A label laid out for one line of the system's dialog font is lower
    // than a line of the fonts a Linux desktop has at the same size (the
    // Japanese ones most): it keeps its top and takes a whole line, so no
    // text is cut at its foot.
    const int line = QFontMetrics(label->font()).height();
    if (rect.bottom - rect.top > 0 && rect.bottom - rect.top < line) {
        label->resize(label->width(), line);
    }
    label->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}
