#include "CLevelBar.h"

#include "CCmdUI.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CWinApp.h"
#include "Messages.h"
#include "Resource.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <QHBoxLayout>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSliderWidth = 240;
constexpr int kRangeMax = 150;
constexpr int kBottom = 25;  // the position of the captured minimum
constexpr int kTop = 125;    // the position of the captured maximum

}  // namespace

CLevelBar::CLevelBar() = default;

CLevelBar::~CLevelBar() = default;

int CLevelBar::Create(CFrameWnd* frame)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
    if (!CreateEx(frame, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_WRAPABLE, style, CRect(1, 1, 1, 1), IDW_LEVELBAR) ||
        !LoadToolBar(IDR_LEVELBAR)) {
        return 0;
    }
    char title[128] = {};
    if (LoadString(IDS_LEVELBAR_TITLE, title, sizeof title) > 0) {
        SetWindowText(title);
    }
    return CreateSlider();
}

int CLevelBar::CreateSlider()
{
    const int index = CommandToIndex(ID_IMAGE_LEVEL_SLIDER);
    if (index < 0) {
        return 0;
    }
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    GetButtonInfo(index, id, style, width);
    if (!(style & TBBS_SEPARATOR) || width != kSliderWidth) {
        SetButtonInfo(index, ID_IMAGE_LEVEL_SLIDER, TBBS_SEPARATOR, kSliderWidth);
    }
    // As high as button 0 (the bar's geometry is not laid out yet, so the
    // button's own wish is asked).
    int height = 22;
    if (QToolBar* bar = GetToolBarWidget(); bar && !bar->actions().isEmpty()) {
        if (const QWidget* button = bar->widgetForAction(bar->actions().front())) {
            height = std::max(height, button->sizeHint().height());
        }
    }
    if (!m_wndSlider.GetSafeHwnd() &&
        !m_wndSlider.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, kSliderWidth, height), this, ID_IMAGE_LEVEL_SLIDER)) {
        return 0;
    }
    // The slider stands in the space the bar keeps for it, as high as a
    // button and centred in the bar's row by a layout, so it moves with the
    // bar; its messages still go to the bar.
    if (QToolBar* bar = GetToolBarWidget()) {
        const QList<QAction*> actions = bar->actions();
        QWidget* space = index < actions.size() ? bar->widgetForAction(actions[index]) : nullptr;
        if (space) {
            if (!space->layout()) {
                auto* layout = new QHBoxLayout(space);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
            }
            m_wndSlider.GetWidget()->setParent(space);
            m_wndSlider.GetWidget()->setFixedSize(kSliderWidth, height);
            static_cast<QHBoxLayout*>(space->layout())->addWidget(m_wndSlider.GetWidget(), 0, Qt::AlignVCenter);
        } else {
            CRect item;
            GetItemRect(index, &item);
            m_wndSlider.GetWidget()->setParent(bar);
            m_wndSlider.GetWidget()->setGeometry(item.left, item.top, kSliderWidth, height);
        }
        m_wndSlider.GetWidget()->show();
        // The slider's tip, as a button's: the second line of its string.
        if (const char* text = FindString(ID_IMAGE_LEVEL_SLIDER)) {
            const QString prompt = QString::fromUtf8(text);
            m_wndSlider.GetWidget()->setToolTip(prompt.mid(prompt.indexOf(QLatin1Char('\n')) + 1));
        }
    }
    CustomShowSliderScale(m_wndSlider.GetSafeHwnd(), TRUE, FALSE);
    CustomSetSliderScale(m_wndSlider.GetSafeHwnd(), 10, FALSE);
    CustomSetSliderRange(m_wndSlider.GetSafeHwnd(), 0, kRangeMax, FALSE);
    CustomSetSliderPos1(m_wndSlider.GetSafeHwnd(), m_nPos1, FALSE);
    CustomSetSliderPos2(m_wndSlider.GetSafeHwnd(), m_nPos2, FALSE);
    return 1;
}

int CLevelBar::LevelToPos(double a, double b, double value, int onRange)
{
    const double span = b - a;
    if (!(span != 0.0) || std::isnan(span) || std::isnan(value)) {
        // Nothing to divide by: the handle goes to the end its value lies
        // beyond, or to the given place.
        if (value < a) {
            return 0;
        }
        if (value > b) {
            return kRangeMax;
        }
        return onRange;
    }
    const double pos = kBottom + std::trunc(100.0 * (value - a) / span);
    if (!(pos > 0.0)) {
        return 0;
    }
    if (pos >= kRangeMax) {
        return kRangeMax;
    }
    return static_cast<int>(pos);
}

void CLevelBar::SetLevels(double imageMin, double imageMax, double levelMin, double levelMax)
{
    m_nPos1 = LevelToPos(imageMin, imageMax, levelMin, kBottom);
    m_nPos2 = LevelToPos(imageMin, imageMax, levelMax, kTop);
    if (HWND slider = m_wndSlider.GetSafeHwnd()) {
        CustomSetSliderRange(slider, 0, kRangeMax, FALSE);
        CustomSetSliderPos1(slider, m_nPos1, TRUE);
        CustomSetSliderPos2(slider, m_nPos2, TRUE);
    }
}

void CLevelBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CToolBar::OnUpdateCmdUI(target, disableIfNoHandler);
    if (!target || !m_wndSlider.GetSafeHwnd()) {
        return;
    }
    CCmdUI ui;
    ui.m_nID = ID_IMAGE_LEVEL_SLIDER;
    ui.m_pOther = &m_wndSlider;
    if (!target->OnCmdMsg(ID_IMAGE_LEVEL_SLIDER, CN_UPDATE_COMMAND_UI, &ui) && disableIfNoHandler) {
        ui.Enable(target->HasCommandHandler(ID_IMAGE_LEVEL_SLIDER));
    }
}

void CLevelBar::ForgetDocument(CDocument* document)
{
    if (m_pDocument == document) {
        m_pDocument = nullptr;
    }
}

LRESULT CLevelBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_SLIDER_POS1 || message == UM_SLIDER_POS2) {
        OnSliderPos(message == UM_SLIDER_POS1 ? 1 : 2, LOWORD(wParam));
        return 0;
    }
    return CToolBar::WindowProc(message, wParam, lParam);
}

void CLevelBar::OnSliderPos(int handle, int pos)
{
    if (handle == 1) {
        m_nPos1 = pos;
    } else {
        m_nPos2 = pos;
    }
    CWinApp* app = AfxGetApp();
    if (!m_pDocument || !app || app->GetDocTemplateCount() == 0) {
        return;
    }
    const std::vector<CDocument*>& open = app->GetDocTemplate(0)->GetDocuments();
    if (std::find(open.begin(), open.end(), m_pDocument) == open.end() || m_pDocument->GetViewCount() == 0) {
        m_pDocument = nullptr;
        return;
    }
    ::SendMessage(m_pDocument->GetView(0), UM_VIEW_LEVEL_SLIDE, handle == 1 ? 1 : 0, pos - kBottom);
}
