#include "CMouseMode.h"

#include "CQuorv.h"
#include "ChartResource.h"

#include <optional>

// The cursor lives as long as the table of cursor resources: loading it
// here makes it once for the program.
CMouseMode::CMouseMode() : m_cursor(LoadCursor(IDC_CHART_CURSOR)) {}

CMouseMode::~CMouseMode() = default;

void CMouseMode::Update(CQuorv* main, CQuorv* second)
{
    if (m_sent != m_mode) {
        if (main) {
            main->Execute("Operation.ClickData = TRUE");
            main->Execute("Measure.Visible = FALSE");
        }
        if (second) {
            second->Execute("Operation.ClickData = TRUE");
            second->Execute("Operation.ClickZoom = FALSE");
            second->Execute("Measure.Visible = FALSE");
        }
        m_sent = m_mode;
    }
    // The chart covers the view: its control's window takes the cursor.
    std::optional<CCursorTarget> target;
    if (main && main->GetWidget()) {
        target.emplace(main->GetWidget());
    }
    ShowDefaultCursor();
}

void CMouseMode::ShowDefaultCursor()
{
    if (!m_cursor) {
        m_cursor = LoadCursor(IDC_CHART_CURSOR);
    }
    if (m_cursor) {
        SetCursor(m_cursor);
    }
}
