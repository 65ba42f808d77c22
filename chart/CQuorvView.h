// The one view of the chart program: it owns the chart pane with the chart
// control and the two scroll bars, sets the engine up for the open project
// (SetUpChart), keeps the scroll bars at the view centre and turns their
// use and the arrow keys into centre statements, answers the control's
// events and shows the sky place under the mouse and the clicked objects.
#pragma once

#include "CChartPane.h"
#include "CMouseMode.h"
#include "CScrollBar.h"
#include "CView.h"

#include <string>

class CMainFrame;
class CTarrowDoc;

class CQuorvView : public CView {
public:
    CQuorvView();
    ~CQuorvView() override;

    BOOL Create(CFrameWnd* frame, CDocument* document, UINT id = AFX_IDW_PANE_FIRST,
                CWnd* parent = nullptr) override;
    void OnInitialUpdate() override;
    void OnSize(UINT type, int cx, int cy) override;
    // Over the client area: the mouse mode's cursor, unless the frame shows
    // the wait cursor; TRUE.
    BOOL OnSetCursor(UINT hitTest, UINT message) override;
    CMouseMode& GetMouseMode() { return m_mouseMode; }

    CTarrowDoc* GetChartDocument() const;
    CChartPane* GetCurrentPane() const { return m_pCurrentPane; }
    CChartPane& GetMainPane() { return m_wndMain; }
    CString Send(const char* statement);

    void ApplyDefaultSettings();
    void SetUpChart();

    // The tables of the scroll bars.
    struct Ranges {
        int hMin, hMax, vMin, vMax;
    };
    static Ranges ScrollRanges(const std::string& projection, const std::string& coordinate);
    // az, alt degrees; ra hours; dec degrees.
    static void ScrollPositions(const std::string& projection, const std::string& coordinate, double az, double alt,
                                double ra, double dec, int* h, int* v);
    void SetScrollRanges(const char* projection, const char* coordinate);
    void UpdateScrollPositions(const char* projection, const char* coordinate);
    CScrollBar& HorizontalBar() { return m_hBar; }
    CScrollBar& VerticalBar() { return m_vBar; }

    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void ScrollByCommand(UINT command);

    // The control's events.
    void OnChartUpdate();
    void OnViewMoved();
    void OnChartMouseMove(int button, int shift, int x, int y);
    void OnChartClick(int controlId, const char* text);

    // Clicked objects.
    bool HandleChartClick(int controlId);
    bool ShowClickedObjectInfo(const std::string& path);
    bool ShowDetectedObjectInfo(const std::string& path);
    bool ShowKnownObjectInfo(const std::string& path, char kind);
    // Shows the object-information dialog; tests replace it to read the text.
    std::function<void(const std::string& text, const std::string& caption)> m_showInfo;

    // "12h34m56.78s" and "+12°34'56.7"" of the cursor line.
    static std::string CoordFormatRA(double hours, int decimals);
    static std::string CoordFormatDecl(double degrees, int decimals);

private:
    CMainFrame* Frame() const;
    double QueryNumber(const char* query);
    bool QueryTrue(const char* query);
    void Scroll(bool horizontal, UINT code, UINT pos);
    void LayOut(int cx, int cy);
    // The object-information dialog, shown modally with the text.
    void ShowInfo(const std::string& text, const CString& caption);

    CChartPane m_wndMain;
    CChartPane* m_pCurrentPane = nullptr;
    CMouseMode m_mouseMode;
    CScrollBar m_hBar;
    CScrollBar m_vBar;
};
