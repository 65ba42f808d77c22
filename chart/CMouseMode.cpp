#include "CMouseMode.h"

#include "CQuorv.h"

#include <QCursor>
#include <QWidget>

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
    // The chart's cursor: a cross for pointing at objects.
    if (main && main->GetWidget()) {
        main->GetWidget()->setCursor(QCursor(Qt::CrossCursor));
    }
}
