#include "CProgressStatusBar.h"

#include "FrameDefs.h"
#include "Kernel.h"
#include "StringTable.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

std::vector<std::pair<int, int>> CProgressStatusBar::Blocks(int width, int percent)
{
    std::vector<std::pair<int, int>> blocks;
    const int p = std::clamp(percent, 0, 100);
    const int w = MulDiv(width, p, 100);
    for (int x = 0; x < w; x += 12) {
        blocks.emplace_back(x, std::min(x + 10, w));
    }
    return blocks;
}

void CProgressStatusBar::ClearBar()
{
    SetPanePixmap(1, nullptr);
}

void CProgressStatusBar::DrawPercent(int percent)
{
    RECT r{};
    GetItemRect(1, &r);
    const int width = std::max(0, static_cast<int>(r.right - r.left) - 2);
    const int height = std::max(1, static_cast<int>(r.bottom - r.top) - 2);
    QPixmap pixmap(std::max(1, width), height);
    pixmap.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&pixmap);
    for (const auto& [x0, x1] : Blocks(width, percent)) {
        painter.fillRect(x0, 0, x1 - x0, height, QColor(0, 0, 255));
    }
    painter.end();
    SetPanePixmap(1, &pixmap);
}

int CProgressStatusBar::Progress(WPARAM code, LPARAM value)
{
    if (m_active && (GetAsyncKeyState(VK_ESCAPE) & 0x8000)) {
        m_cancel = 1;
    }
    const char* text = reinterpret_cast<const char*>(value);
    switch (code) {
    case 0:
        m_lastPercent = 0;
        m_active = TRUE;
        m_cancel = 0;
        SetPaneText(0, text ? text : "");
        SetPaneText(1, "");
        DrawPercent(0);
        break;
    case 1: {
        const int p = std::clamp(static_cast<int>(value), 0, 100);
        if (p != m_lastPercent) {
            DrawPercent(p);
            m_lastPercent = p;
        }
        break;
    }
    case 2:
    case 3:
        ClearBar();
        m_active = FALSE;
        if (text) {
            SetPaneText(0, text);
        } else {
            char idle[128] = {};
            LoadString(AFX_IDS_IDLEMESSAGE, idle, sizeof idle);
            SetPaneText(0, idle);
        }
        break;
    case 4:
        SetPaneText(0, text ? text : "");
        break;
    default:
        break;
    }
    // The work that reports does not return to the message loop until it
    // ends: the bar is painted now.
    if (code <= 4 && GetWidget() && GetWidget()->isVisible()) {
        GetWidget()->repaint();
    }
    return m_cancel;
}
