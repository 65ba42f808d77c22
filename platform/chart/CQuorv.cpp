#include "CQuorv.h"

#include "CQuorvWidget.h"
#include "Messages.h"

#include <QVBoxLayout>

#include <string>

namespace {

std::string& ClassIdSetting()
{
    static std::string id = CQuorvEngine::kDefaultClassId;
    return id;
}

}  // namespace

CQuorv::CQuorv() = default;

CQuorv::~CQuorv()
{
    DestroyWindow();
}

void CQuorv::SetClassId(const char* classId)
{
    ClassIdSetting() = classId ? classId : "";
}

CString CQuorv::GetClassId()
{
    return CString(ClassIdSetting());
}

BOOL CQuorv::Create(LPCTSTR, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*)
{
    if (m_hWnd) {
        return FALSE;
    }
    std::unique_ptr<CQuorvEngine> engine = CQuorvEngine::CreateByClass(ClassIdSetting());
    if (!engine) {
        return FALSE;
    }
    if (!CWnd::Create(nullptr, windowName, style, rect, parent, id)) {
        return FALSE;
    }
    m_engine = std::move(engine);
    if (auto* ours = dynamic_cast<CQuorvane*>(m_engine.get()); ours && GetWidget()) {
        // Our engine draws into a chart widget over the whole window.
        auto* layout = new QVBoxLayout(GetWidget());
        layout->setContentsMargins(0, 0, 0, 0);
        m_chart = new CQuorvWidget(*ours, GetWidget());
        layout->addWidget(m_chart);
    }
    m_engine->SetEventSink(m_sink);
    const HWND self = m_hWnd;
    m_engine->SetEventWakeup([self] { ::PostMessage(self, UM_QUORV_EVENTS, 0, 0); });
    // Progress goes to the parent at once: the work does not return to the
    // message loop until it ends.
    const HWND host = parent ? parent->GetSafeHwnd() : nullptr;
    m_engine->SetProgressSink([host](int code, std::intptr_t value) {
        return host ? static_cast<int>(::SendMessage(host, UM_QUORV_PROGRESS, static_cast<WPARAM>(code),
                                                     static_cast<LPARAM>(value)))
                    : 0;
    });
    return TRUE;
}

void CQuorv::Invalidate(BOOL erase)
{
    CWnd::Invalidate(erase);
    if (m_chart) {
        m_chart->update();
    }
}

void CQuorv::SetDrawEnabled(bool enabled)
{
    if (m_engine) {
        m_engine->SetDrawEnabled(enabled);
    }
}

CString CQuorv::Execute(LPCTSTR statement)
{
    if (!m_engine || !statement) {
        return CString();
    }
    return CString(m_engine->Execute(statement));
}

void CQuorv::SetEventSink(CQuorvEventSink* sink)
{
    m_sink = sink;
    if (m_engine) {
        m_engine->SetEventSink(sink);
    }
}

const tagOmbOrbit* CQuorv::LookUpElement(std::uintptr_t address) const
{
    return m_engine ? m_engine->LookUpElement(address) : nullptr;
}

LRESULT CQuorv::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_QUORV_EVENTS) {
        if (m_engine) {
            m_engine->DeliverEvents();
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CQuorv::OnDestroy()
{
    if (m_chart) {
        delete m_chart;  // it leaves the engine's surface before the engine goes
        m_chart = nullptr;
    }
    if (m_engine) {
        m_engine->SetEventWakeup(nullptr);
        m_engine->SetProgressSink(nullptr);
        m_engine->SetEventSink(nullptr);
    }
    CWnd::OnDestroy();
}
