// The child window of the chart view that hosts one chart control, sends
// the program's statements to it and receives its events, which it passes
// to the chart view of the main frame.
#pragma once

#include "CQuorv.h"
#include "CWnd.h"

#include <memory>

class CChartPane : public CWnd, public CQuorvEventSink {
public:
    CChartPane();
    ~CChartPane() override;

    // The pane over rect of the parent with the id, and the control over the
    // pane; FALSE (no window) when the control cannot be made.
    BOOL CreatePane(CWnd* parent, const RECT& rect, UINT id);
    CString SendCommand(const char* statement);
    CQuorv* GetControl() const { return m_control.get(); }
    // Moves the control over the pane's new size.
    void OnSize(int cx, int cy);
    void SetMode(int mode, int parameter);

    // The control's events.
    void OnObjectPicked(const std::string& path) override;
    void OnChartUpdated() override;
    void OnOperationEnded() override;
    void OnViewMoved() override;
    void OnMouseMove(int button, int shift, int x, int y) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool FromMainControl() const;
    std::unique_ptr<CQuorv> m_control;
};
