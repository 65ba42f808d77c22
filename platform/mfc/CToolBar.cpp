/*
 * Builds a Qt tool bar in a frame and keeps m_items, one record per button or separator in bar
 * order, with the QAction that shows it. CreateEx must succeed before SetButtons or LoadToolBar,
 * which fail without a widget. A click goes from the action to the docking frame as WM_COMMAND; in
 * the other direction OnUpdateCmdUI offers the buttons to the frame's command routing, which sets
 * their state.
 */
#include "CToolBar.h"

#include "CCmdUI.h"
#include "CFrameWnd.h"
#include "MenuResource.h"
#include "StringTable.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QWidget>

namespace {

// The string is split at its first newline: "Open a file\nOpen" gives "Open". Without a newline
// the whole string is the tip, and an id without a string gives an empty one.
QString ButtonTip(UINT id)
{
    const char* text = FindString(id);
    if (!text) {
        return QString();
    }
    const QString s = QString::fromUtf8(text);
    const int nl = s.indexOf(QLatin1Char('\n'));
    return nl < 0 ? s : s.mid(nl + 1);
}

}  // namespace

CToolBar::CToolBar() = default;

CToolBar::~CToolBar()
{
    DestroyWindow();
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect borders, UINT id)
{
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    // The bar must not exist yet, and its parent must be a frame whose main window widget does;
    // otherwise nothing is created.
    if (m_hWnd || !frame || !frame->GetMainWindowWidget() || !CanCreateWidgets()) {
        return FALSE;
    }
    auto* bar = new QToolBar(frame->GetMainWindowWidget());
    bar->setContentsMargins(borders.left, borders.top, borders.right, borders.bottom);
    bar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    bar->setIconSize(QSize(16, 15));
    m_dwBarStyle = style;
    AttachWidget(bar, frame, id, (style & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD);
    AttachToFrame(frame, bar, id);
    const DWORD align = style & CBRS_ALIGN_ANY;
    CControlBar::DockAt(frame, align ? align : CBRS_ALIGN_TOP);
    bar->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, TBSTYLE_FLAT, style, CRect(0, 0, 0, 0), id);
}

QToolBar* CToolBar::GetToolBarWidget() const
{
    return qobject_cast<QToolBar*>(GetWidget());
}

void CToolBar::Clear()
{
    if (QToolBar* bar = GetToolBarWidget()) {
        bar->clear();
    }
    m_items.clear();
}

BOOL CToolBar::LoadToolBar(UINT resourceId)
{
    const std::vector<UINT> ids = FindToolBarResource(resourceId);
    if (ids.empty()) {
        return FALSE;
    }
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    QToolBar* bar = GetToolBarWidget();
    // Null ids are accepted with a count of 0, which just empties the bar.
    if (!bar || (!ids && count > 0)) {
        return FALSE;
    }
    Clear();
    for (int i = 0; i < count; ++i) {
        const UINT id = ids[i];
        if (id == ID_SEPARATOR) {
            m_items.push_back(Item{0, TBBS_SEPARATOR, 0, bar->addSeparator()});
            continue;
        }
        QAction* action = bar->addAction(QString());
        const QString tip = ButtonTip(id);
        // A command without a tip shows its number, so 32771 appears as "32771".
        action->setText(tip.isEmpty() ? QString::number(id) : tip);
        action->setToolTip(tip);
        action->setData(QVariant(id));
        // The frame is looked up at the click, not when the button is made, and the connection
        // ends with the bar, its context object. The id travels in 16 bits: 65537 would arrive as
        // 1.
        QObject::connect(action, &QAction::triggered, bar, [this, id] {
            if (m_pDockFrame && m_pDockFrame->GetSafeHwnd()) {
                m_pDockFrame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
            }
        });
        m_items.push_back(Item{id, TBBS_BUTTON, 0, action});
    }
    return TRUE;
}

UINT CToolBar::GetItemID(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_items[static_cast<std::size_t>(index)].id : 0;
}

int CToolBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i) {
        // SetButtons gives separators id 0, so 0 never matches; of duplicate ids the first wins.
        if (m_items[static_cast<std::size_t>(i)].id == id && id != 0) {
            return i;
        }
    }
    return -1;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int width)
{
    QToolBar* bar = GetToolBarWidget();
    if (!bar || index < 0 || index >= GetCount()) {
        return;
    }
    Item& item = m_items[static_cast<std::size_t>(index)];
    if ((style & TBBS_SEPARATOR) && width > 0) {
        auto* space = new QWidget;
        space->setFixedWidth(width);
        // The old action must still be in the bar here, as it marks the place for the space. It is
        // deleted later from the event loop, so a pointer to it must not be kept.
        QAction* action = bar->insertWidget(item.action, space);
        bar->removeAction(item.action);
        item.action->deleteLater();
        item = Item{id, TBBS_SEPARATOR, width, action};
        return;
    }
    item.id = id;
    item.style = style;
    item.width = width;
    item.action->setCheckable((style & TBBS_CHECKBOX) != 0);
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) {
        id = 0;
        style = 0;
        width = 0;
        return;
    }
    const Item& item = m_items[static_cast<std::size_t>(index)];
    id = item.id;
    style = item.style;
    width = item.width;
}

void CToolBar::SetButtonStyle(int index, UINT style)
{
    if (index >= 0 && index < GetCount()) {
        Item& item = m_items[static_cast<std::size_t>(index)];
        item.style = style;
        item.action->setCheckable((style & TBBS_CHECKBOX) != 0);
    }
}

void CToolBar::SetButtonText(int index, LPCTSTR text)
{
    if (QAction* action = GetButtonAction(index)) {
        action->setText(QString::fromUtf8(text ? text : ""));
    }
}

QAction* CToolBar::GetButtonAction(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    const Item& item = m_items[static_cast<std::size_t>(index)];
    return item.style == TBBS_SEPARATOR ? nullptr : item.action;
}

void CToolBar::GetItemRect(int index, RECT* rect) const
{
    if (!rect) {
        return;
    }
    *rect = RECT{0, 0, 0, 0};
    QToolBar* bar = GetToolBarWidget();
    if (!bar || index < 0 || index >= GetCount()) {
        return;
    }
    // RECT's right and bottom lie just outside: left 10 and width 24 give right 34, where
    // QRect::right() says 33.
    const QRect r = bar->actionGeometry(m_items[static_cast<std::size_t>(index)].action);
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    if (!target) {
        return;
    }
    for (const Item& item : m_items) {
        if (item.style == TBBS_SEPARATOR || item.id == 0) {
            continue;
        }
        CCmdUI ui;
        ui.m_nID = item.id;
        ui.m_pAction = item.action;
        // Routing comes first; a command that nobody updates is then enabled just when the target
        // has a handler for it. Handlers must not change the bar's buttons, as the loop still
        // refers into m_items.
        if (!target->OnCmdMsg(item.id, CN_UPDATE_COMMAND_UI, &ui) && disableIfNoHandler) {
            ui.Enable(target->HasCommandHandler(item.id));
        }
    }
}
