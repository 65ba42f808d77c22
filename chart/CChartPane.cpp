#include "CChartPane.h"

#include "CMainFrame.h"
#include "CQuorvView.h"
#include "ChartResource.h"
#include "MainMessages.h"

static_assert(CQuorv::UM_QUORV_PROGRESS == UM_MAIN_PROGRESS, "the control reports progress as the frame takes it");

CChartPane::CChartPane() : m_control(std::make_unique<CQuorv>()) {}

CChartPane::~CChartPane()
{
    if (m_control) {
        m_control->SetEventSink(nullptr);
    }
}

BOOL CChartPane::CreatePane(CWnd* parent, const RECT& rect, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id)) {
        return FALSE;
    }
    RECT client{};
    GetClientRect(&client);
    if (!m_control->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, id, nullptr)) {
        DestroyWindow();
        return FALSE;
    }
    m_control->SetEventSink(this);
    return TRUE;
}

CString CChartPane::SendCommand(const char* statement)
{
    return m_control ? m_control->Execute(statement) : CString();
}

void CChartPane::OnSize(int cx, int cy)
{
    if (m_control && m_control->GetSafeHwnd()) {
        m_control->MoveWindow(0, 0, cx, cy, TRUE);
    }
}

void CChartPane::SetMode(int, int)
{
    RECT client{};
    GetClientRect(&client);
    OnSize(client.right - client.left, client.bottom - client.top);
}

bool CChartPane::FromMainControl() const
{
    return m_control && m_control->GetDlgCtrlID() == static_cast<int>(IDC_MAIN_PANE);
}

void CChartPane::OnObjectPicked(const std::string& path)
{
    CMainFrame* frame = GetChartMainFrame();
    if (CQuorvView* view = frame && FromMainControl() ? frame->GetActiveChartView() : nullptr) {
        view->OnChartClick(m_control->GetDlgCtrlID(), path.c_str());
    }
}

void CChartPane::OnChartUpdated()
{
    CMainFrame* frame = GetChartMainFrame();
    if (!frame || !FromMainControl()) {
        return;
    }
    if (CQuorvView* view = frame->GetActiveChartView()) {
        view->OnChartUpdate();
    }
    frame->m_bWaitCursor = false;
}

void CChartPane::OnOperationEnded()
{
    CMainFrame* frame = GetChartMainFrame();
    if (!frame || !FromMainControl()) {
        return;
    }
    SendCommand("Operation.MoveView = TRUE");
    frame->m_bWaitCursor = false;
    frame->PollChartState();
}

void CChartPane::OnViewMoved()
{
    CMainFrame* frame = GetChartMainFrame();
    if (CQuorvView* view = frame && FromMainControl() ? frame->GetActiveChartView() : nullptr) {
        view->OnViewMoved();
    }
}

void CChartPane::OnMouseMove(int button, int shift, int x, int y)
{
    CMainFrame* frame = GetChartMainFrame();
    if (CQuorvView* view = frame && FromMainControl() ? frame->GetActiveChartView() : nullptr) {
        view->OnChartMouseMove(button, shift, x, y);
    }
}

LRESULT CChartPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_MAIN_PROGRESS) {
        CMainFrame* frame = GetChartMainFrame();
        return frame ? frame->GetStatusBar().Progress(wParam, lParam) : 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
