#include "CStatusBar.h"

#include "CFrameWnd.h"
#include "StringTable.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>

namespace {

// A pane: its text, and a picture over it when one is set.
class PaneLabel : public QLabel {
public:
    void SetPixmap(const QPixmap* pixmap)
    {
        pixmap_ = pixmap ? *pixmap : QPixmap();
        update();
    }
    bool HasPixmap() const { return !pixmap_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!pixmap_.isNull()) {
            QPainter painter(this);
            painter.drawPixmap(0, 0, pixmap_);
        }
    }

private:
    QPixmap pixmap_;
};

int DefaultPaneWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() / 4 : 256;
}

}  // namespace

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar()
{
    DestroyWindow();
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    if (m_hWnd || !frame || !frame->GetMainWindowWidget() || !CanCreateWidgets()) {
        return FALSE;
    }
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(true);
    frame->GetMainWindowWidget()->setStatusBar(bar);
    m_dwBarStyle = style;
    AttachWidget(bar, frame, id, (style & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD);
    AttachToFrame(frame, bar, id);
    bar->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    auto* bar = qobject_cast<QStatusBar*>(GetWidget());
    if (!bar || (!ids && count > 0)) {
        return FALSE;
    }
    for (Pane& pane : m_panes) {
        bar->removeWidget(pane.label);
        delete pane.label;
    }
    m_panes.clear();
    bool stretched = false;
    for (int i = 0; i < count; ++i) {
        auto* label = new PaneLabel;
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        UINT style = SBPS_NORMAL;
        int width = DefaultPaneWidth();
        if (ids[i] == ID_SEPARATOR && !stretched) {
            style = SBPS_STRETCH | SBPS_NOBORDERS;
            stretched = true;
            label->setFrameStyle(QFrame::NoFrame);
            width = 0;
        } else if (ids[i] != ID_SEPARATOR) {
            const char* text = FindString(ids[i]);
            label->setText(QString::fromUtf8(text ? text : ""));
            width = label->sizeHint().width();
        }
        if (width > 0) {
            label->setFixedWidth(width);
        }
        bar->addWidget(label, (style & SBPS_STRETCH) ? 1 : 0);
        m_panes.push_back(Pane{ids[i], style, width, label});
    }
    return TRUE;
}

UINT CStatusBar::GetItemID(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_panes[static_cast<std::size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[static_cast<std::size_t>(i)].id == id) {
            return i;
        }
    }
    return -1;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    auto* bar = qobject_cast<QStatusBar*>(GetWidget());
    if (!bar || index < 0 || index >= GetCount()) {
        return;
    }
    Pane& pane = m_panes[static_cast<std::size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = width;
    pane.label->setFrameStyle((style & SBPS_NOBORDERS) ? QFrame::NoFrame : (QFrame::Panel | QFrame::Sunken));
    if (style & SBPS_STRETCH) {
        pane.label->setMinimumWidth(0);
        pane.label->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        pane.label->setFixedWidth(std::max(0, width));
    }
    bar->removeWidget(pane.label);
    bar->insertWidget(index, pane.label, (style & SBPS_STRETCH) ? 1 : 0);
    pane.label->show();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) {
        id = 0;
        style = 0;
        width = 0;
        return;
    }
    const Pane& pane = m_panes[static_cast<std::size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    if (index < 0 || index >= GetCount()) {
        return FALSE;
    }
    QLabel* label = m_panes[static_cast<std::size_t>(index)].label;
    label->setText(QString::fromUtf8(text ? text : ""));
    if (update && label->isVisible()) {
        label->repaint();
    }
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return CString();
    }
    return CString(m_panes[static_cast<std::size_t>(index)].label->text().toUtf8().toStdString());
}

void CStatusBar::GetItemRect(int index, RECT* rect) const
{
    if (!rect) {
        return;
    }
    *rect = RECT{0, 0, 0, 0};
    if (index < 0 || index >= GetCount()) {
        return;
    }
    const QRect r = m_panes[static_cast<std::size_t>(index)].label->geometry();
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CStatusBar::SetPanePixmap(int index, const QPixmap* pixmap)
{
    if (index >= 0 && index < GetCount()) {
        static_cast<PaneLabel*>(m_panes[static_cast<std::size_t>(index)].label)->SetPixmap(pixmap);
    }
}

BOOL CStatusBar::HasPanePixmap(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return FALSE;
    }
    return static_cast<PaneLabel*>(m_panes[static_cast<std::size_t>(index)].label)->HasPixmap() ? TRUE : FALSE;
}
