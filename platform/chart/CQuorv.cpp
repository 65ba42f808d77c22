#include "CQuorv.h"

#include "CQuorvWidget.h"
#include "CQuorvane.h"
#include "MessageBox.h"
#include "Messages.h"
#include "StringTable.h"

#include <QVBoxLayout>

#include <string>

namespace {

// The control's own message: the standard plug-ins of its engine that did
// not load are told once the program's window is up.
constexpr UINT UM_QUORV_PLUGINS_MISSING = WM_USER + 0x7A1;

constexpr UINT IDS_QUORV_PLUGINS_MISSING = 40850;

const StringTableEntry kStrings[] = {
    {IDS_QUORV_PLUGINS_MISSING,
     "星図のﾌﾟﾗｸﾞｲﾝが読み込めません。次のものは表示されません。\r\n%s\r\nﾌﾟﾗｸﾞｲﾝのﾌｫﾙﾀﾞ：%s"},
};
const CStringTableRegistration kStringRegistration(kStrings);

// What each standard plug-in draws, as the message names it.
const char* PluginContent(const std::string& file)
{
    if (file == "libombsky.so") {
        return "昼や薄明の空の色";
    }
    if (file == "libombsat.so") {
        return "人工衛星";
    }
    return "";
}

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
    if (auto* ours = dynamic_cast<CQuorvane*>(m_engine.get()); ours && !ours->Plugins().StandardNotLoaded().empty()) {
        PostMessage(UM_QUORV_PLUGINS_MISSING);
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
    if (message == UM_QUORV_PLUGINS_MISSING) {
        TellMissingPlugins();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CQuorv::TellMissingPlugins()
{
    auto* ours = dynamic_cast<CQuorvane*>(m_engine.get());
    if (!ours) {
        return;
    }
    const COmbPluginHost& host = ours->Plugins();
    std::string list;
    for (const std::string& file : host.StandardNotLoaded()) {
        list += std::string(list.empty() ? "" : "\r\n") + "  " + PluginContent(file) + " (" + file + ")";
    }
    if (list.empty()) {
        return;
    }
    CString text;
    text.Format(IDS_QUORV_PLUGINS_MISSING, list.c_str(), host.StandardFolder().c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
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
