// The chart program's control: a window that hosts one chart engine and
// talks to it only in text. Which engine it makes is a setting, the class
// identifier (our engine by default; the recording double in the chart
// program's tests). The engine's events reach the event sink after the
// Execute that raised them has returned: the engine wakes the control with
// a posted message, and the control delivers them when that message comes.
// When our engine could not load a standard plug-in, the control says so
// in a message box once the program's loop runs.
#pragma once

#include "CQuorvEngine.h"
#include "CWnd.h"

#include <cstdint>
#include <memory>

struct tagORBIT;
using tagOmbOrbit = tagORBIT;

class CQuorvWidget;

class CQuorv : public CWnd {
public:
    // The control's own message that delivers the engine's events.
    static constexpr UINT UM_QUORV_EVENTS = WM_USER + 0x7A0;
    // The message the control sends its parent window with the engine's
    // progress (wParam the code, lParam the value; CQuorvEngine::
    // ReportProgress): the number of the host's progress message.
    static constexpr UINT UM_QUORV_PROGRESS = WM_USER + 112;

    CQuorv();
    ~CQuorv() override;

    // Makes the engine that the class identifier names and the control's
    // window with the given name, style, rectangle, parent and child id; the
    // class name and the creation context are not used. FALSE when no
    // engine has that identifier or the window cannot be made.
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context);
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id) override
    {
        return Create(className, windowName, style, rect, parent, id, nullptr);
    }

    // The chart paints afresh with the engine's present state (the chart
    // widget over the window paints the chart, so it is updated too).
    void Invalidate(BOOL erase = TRUE);

    // Property 1: false while a chart is set up, true before its last redraw.
    void SetDrawEnabled(bool enabled);
    // The command channel: the statements of the text in order, and the
    // reply ("" without an engine).
    CString Execute(LPCTSTR statement);

    void SetEventSink(CQuorvEventSink* sink);
    // The engine's element set at an address it gave, or null (see
    // CQuorvEngine::LookUpElement).
    const tagOmbOrbit* LookUpElement(std::uintptr_t address) const;
    CQuorvEngine* GetEngine() const { return m_engine.get(); }
    // The chart widget that draws our engine's chart; null for another
    // engine or while no window exists.
    CQuorvWidget* GetChartWidget() const { return m_chart; }

    // The class identifier setting, used by every later Create.
    static void SetClassId(const char* classId);
    static CString GetClassId();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    // Says which standard plug-ins our engine could not load (a message
    // box), when there are any.
    void TellMissingPlugins();

    std::unique_ptr<CQuorvEngine> m_engine;
    CQuorvEventSink* m_sink = nullptr;
    CQuorvWidget* m_chart = nullptr;
};
