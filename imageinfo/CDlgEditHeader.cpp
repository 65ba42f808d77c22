#include "CDlgEditHeader.h"

#include "CDlgEditHeaderEdit.h"
#include "CDlgImageInfo.h"
#include "CRegistry.h"
#include "D02Resource.h"
#include "DialogTemplate.h"
#include "StringTable.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr const char* kKey = "DlgEditHeader";
constexpr int kFirstColumn = 30;

const DialogItemTemplate kItems[] = {
    {IDC_EDIT_HEADER_LIST, DialogItemKind::ListBox, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 7, 330, 180},
    {IDC_EDIT_HEADER_EDIT, DialogItemKind::Button, "編集(&E)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 344, 7, 50,
     14},
    {IDC_EDIT_HEADER_DELETE, DialogItemKind::Button, "削除(&D)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 344, 24,
     50, 14},
    {IDC_EDIT_HEADER_NEW, DialogItemKind::Button, "新規(&Ｎ)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 344, 41, 50,
     14},
    {IDC_EDIT_HEADER_UP, DialogItemKind::Button, "↑", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 344, 62, 50, 14},
    {IDC_EDIT_HEADER_DOWN, DialogItemKind::Button, "↓", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 344, 79, 50, 14},
    {IDC_EDIT_HEADER_COPY, DialogItemKind::Button, "ｺﾋﾟｰ(&C)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 344, 100, 50,
     14},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 344, 156, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 344, 173, 50, 14},
    {0xFFFF, DialogItemKind::Static, "※ﾍｯﾀﾞの内容が正しくないと、保存した後でﾌｧｲﾙが読めなくなることがあります。",
     WS_VISIBLE | SS_LEFT, 7, 190, 387, 10},
    {0xFFFF, DialogItemKind::Static, "※FITS以外の形式で保存するとﾍｯﾀﾞは保存されません。", WS_VISIBLE | SS_LEFT, 7,
     201, 387, 10},
};
const DialogTemplate kTemplates[] = {
    {IDD_EDIT_HEADER, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 401, 214,
     "FITSﾍｯﾀﾞ", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// An entry of the card list: the first 30 columns in a cell as wide as 30
// digits, a grey rule, then the rest of the card.
class CardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        painter->setFont(option.font);
        const QString card = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(option.font);
        const int cell = metrics.horizontalAdvance(QString(kFirstColumn, QLatin1Char('0')));
        const QRect first(option.rect.left() + 2, option.rect.top(), cell, option.rect.height());
        painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, card.left(kFirstColumn));
        const int rule = first.right() + 1;
        painter->setPen(QColor(192, 192, 192));
        painter->drawLine(rule, option.rect.top(), rule, option.rect.bottom());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        const QRect rest(first.right() + 3, option.rect.top(), option.rect.right() - 2 - (first.right() + 3),
                         option.rect.height());
        painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, card.mid(kFirstColumn));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(pal.text().color(), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
};

QListWidget* ListWidget(const CWnd* dialog)
{
    const CWnd* list = dialog->GetDlgItem(IDC_EDIT_HEADER_LIST);
    return list ? qobject_cast<QListWidget*>(list->GetWidget()) : nullptr;
}

}  // namespace

CDlgEditHeader::CDlgEditHeader(CWnd* parent) : CDialog(IDD_EDIT_HEADER, parent) {}

CDlgEditHeader::~CDlgEditHeader()
{
    DestroyWindow();
}

BOOL CDlgEditHeader::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRegistry::Read(kKey, "Position", static_cast<CDialog*>(this));
    CString caption;
    GetWindowText(caption);
    caption += " [ ";
    caption += m_strTitle;
    caption += " ]";
    SetWindowText(caption);

    m_cards.ClearSelection();
    if (QListWidget* list = ListWidget(this)) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setUniformItemSizes(true);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        list->setFont(font);
        list->setItemDelegate(new CardDelegate(list));
        const HWND self = m_hWnd;
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [self] {
            if (auto* dlg = dynamic_cast<CDlgEditHeader*>(CWnd::FromHandle(self))) {
                dlg->OnListSelectionChanged();
            }
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [self] {
            if (auto* dlg = dynamic_cast<CDlgEditHeader*>(CWnd::FromHandle(self))) {
                dlg->OnEditHeaderEdit();
            }
        });
    }
    RefreshList();
    return TRUE;
}

void CDlgEditHeader::RefreshList()
{
    QListWidget* list = ListWidget(this);
    if (list) {
        m_bSyncing = true;
        list->clear();
        for (int i = 0; i < m_cards.GetCount(); ++i) {
            list->addItem(QString::fromLatin1(m_cards.GetAt(i).GetString()));
        }
        for (int s : m_cards.GetSelection()) {
            list->item(s)->setSelected(true);
        }
        if (!m_cards.GetSelection().empty()) {
            list->setCurrentRow(m_cards.GetSelection().front(), QItemSelectionModel::NoUpdate);
        }
        m_bSyncing = false;
    }
    ButtonEnableStatus();
}

void CDlgEditHeader::OnListSelectionChanged()
{
    QListWidget* list = ListWidget(this);
    if (m_bSyncing || !list) {
        return;
    }
    m_cards.ClearSelection();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) {
            m_cards.Select(i, true);
        }
    }
    ButtonEnableStatus();
}

void CDlgEditHeader::ButtonEnableStatus()
{
    const struct {
        int id;
        bool enable;
    } buttons[] = {
        {IDC_EDIT_HEADER_EDIT, m_cards.CanEdit()},
        {IDC_EDIT_HEADER_DELETE, m_cards.CanDelete()},
        {IDC_EDIT_HEADER_UP, m_cards.CanMoveUp()},
        {IDC_EDIT_HEADER_DOWN, m_cards.CanMoveDown()},
    };
    for (const auto& b : buttons) {
        if (CWnd* button = GetDlgItem(b.id)) {
            button->EnableWindow(b.enable ? TRUE : FALSE);
        }
    }
}

void CDlgEditHeader::OnEditHeaderEdit()
{
    if (!m_cards.CanEdit()) {
        return;
    }
    CDlgEditHeaderEdit dlg(this);
    dlg.m_strCaption = FindString(IDS_HEADER_EDIT);
    dlg.m_strCard = m_cards.GetEditText(m_cards.GetSelection().front());
    if (dlg.DoModal() == IDOK && m_cards.Edit(dlg.m_strCard)) {
        RefreshList();
    }
}

void CDlgEditHeader::OnEditHeaderNew()
{
    CDlgEditHeaderEdit dlg(this);
    dlg.m_strCaption = FindString(IDS_HEADER_ADD);
    if (dlg.DoModal() == IDOK && m_cards.New(dlg.m_strCard) >= 0) {
        RefreshList();
    }
}

void CDlgEditHeader::OnEditHeaderDel()
{
    if (m_cards.CanDelete()) {
        m_cards.Delete();
        RefreshList();
    }
}

void CDlgEditHeader::OnEditHeaderUp()
{
    if (m_cards.MoveUp()) {
        RefreshList();
    }
}

void CDlgEditHeader::OnEditHeaderDown()
{
    if (m_cards.MoveDown()) {
        RefreshList();
    }
}

void CDlgEditHeader::OnEditHeaderCopy()
{
    CDlgImageInfo::CopyToClipboard(m_hWnd, m_cards.CopyText());
}

BOOL CDlgEditHeader::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_EDIT_HEADER_EDIT: OnEditHeaderEdit(); return TRUE;
        case IDC_EDIT_HEADER_DELETE: OnEditHeaderDel(); return TRUE;
        case IDC_EDIT_HEADER_NEW: OnEditHeaderNew(); return TRUE;
        case IDC_EDIT_HEADER_UP: OnEditHeaderUp(); return TRUE;
        case IDC_EDIT_HEADER_DOWN: OnEditHeaderDown(); return TRUE;
        case IDC_EDIT_HEADER_COPY: OnEditHeaderCopy(); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgEditHeader::OnDestroy()
{
    CRegistry::Write(kKey, "Position", static_cast<CDialog*>(this));
    CDialog::OnDestroy();
}
